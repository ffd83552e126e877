#pragma once

// The composite lane of the high-speed loggers page as the views see it: an
// element of Velmora.App 1.0.

#include "toothlogger/ToothLanePlot.h"

#include <QtQml/qqml.h>

struct ToothLanePlotElement {
    Q_GADGET
    QML_FOREIGN(ToothLanePlot)
    QML_NAMED_ELEMENT(ToothLanePlot)
};
