#pragma once

// A definition gauge whose lower limit is above its upper limit: applied to
// a dashboard gauge it is stored with the limits swapped and the
// counter-clockwise flag set, the flag survives a reload of the layout, the
// needle stands mirrored against a plain gauge of the same sweep and value,
// a counter-clockwise bar fills from the right, and an ordinary definition
// gauge clears the flag again. Evidence into VL_WIDGET_EVIDENCE_DIR when
// set. Ends with "widget reversed: ... passed" or one
// "widget reversed: <reason>".

#include "selftest/SmokeScenario.h"

bool widgetReversedSmoke(SmokeContext &context);
