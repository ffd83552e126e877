#pragma once

// The live graph item as the views see it: an element of Velmora.App 1.0.

#include "datalog/LiveGraphPlot.h"

#include <QtQml/qqml.h>

struct LiveGraphPlotElement {
    Q_GADGET
    QML_FOREIGN(LiveGraphPlot)
    QML_NAMED_ELEMENT(LiveGraphPlot)
};
