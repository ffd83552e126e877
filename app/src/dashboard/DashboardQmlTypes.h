#pragma once

// The dashboard view's widget model as the views see it: an element of
// Velmora.App 1.0.

#include "dashboard/DashboardWidgetModel.h"

#include <QtQml/qqml.h>

struct DashboardWidgetModelElement {
    Q_GADGET
    QML_FOREIGN(DashboardWidgetModel)
    QML_NAMED_ELEMENT(DashboardWidgetModel)
};
