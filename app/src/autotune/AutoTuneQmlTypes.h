#pragma once

// The AutoTune page's learning grid as the views see it: an element of
// Velmora.App 1.0.

#include "autotune/LearningGridItem.h"

#include <QtQml/qqml.h>

struct LearningGridElement {
    Q_GADGET
    QML_FOREIGN(LearningGridItem)
    QML_NAMED_ELEMENT(AutoTuneLearningGrid)
};
