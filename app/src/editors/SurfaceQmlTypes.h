#pragma once

// The natively painted 3-D surface and its live crosshair as the views see
// them: elements of Velmora.App 1.0.

#include "editors/SurfaceCrosshair.h"
#include "editors/SurfacePlot.h"

#include <QtQml/qqml.h>

struct SurfacePlotElement {
    Q_GADGET
    QML_FOREIGN(SurfacePlot)
    QML_NAMED_ELEMENT(SurfacePlot)
};

struct SurfaceCrosshairElement {
    Q_GADGET
    QML_FOREIGN(SurfaceCrosshair)
    QML_NAMED_ELEMENT(SurfaceCrosshair)
};
