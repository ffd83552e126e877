#pragma once

// The Lua editor's problem underlines as the views see them: an element of
// Velmora.App 1.0.

#include "lua/WaveUnderlineItem.h"

#include <QtQml/qqml.h>

struct WaveUnderlineElement {
    Q_GADGET
    QML_FOREIGN(WaveUnderlineItem)
    QML_NAMED_ELEMENT(WaveUnderlines)
};
