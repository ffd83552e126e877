#pragma once

// The two list widgets of the dashboard authored through the real list
// selector: a channel list with channel, table and curve rows (row
// properties, order, removal, cancel, the decimal-places limit, warning
// colours, bilinear and linear lookups over nonuniform, clamped,
// descending and broken breakpoints, refresh after a tune edit) and a
// scalar list with a number, a bit field and a string edited on the
// dashboard; then save, close, reopen and the checks of what survived.
// Evidence into VL_WIDGET_EVIDENCE_DIR when set. Ends with
// "widget lists: ... passed" or one "widget lists: <reason>".

#include "selftest/SmokeScenario.h"

bool widgetListsSmoke(SmokeContext &context);
