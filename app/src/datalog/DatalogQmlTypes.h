#pragma once

// The live graph item and the datalog graph's trace layer as the views see
// them: elements of Velmora.App 1.0.

#include "datalog/DatalogGraphPlot.h"
#include "datalog/LiveGraphPlot.h"

#include <QtQml/qqml.h>

struct LiveGraphPlotElement {
    Q_GADGET
    QML_FOREIGN(LiveGraphPlot)
    QML_NAMED_ELEMENT(LiveGraphPlot)
};

struct DatalogGraphPlotElement {
    Q_GADGET
    QML_FOREIGN(DatalogGraphPlot)
    QML_NAMED_ELEMENT(DatalogGraphPlot)
};
