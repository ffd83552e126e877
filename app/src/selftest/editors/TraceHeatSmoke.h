#pragma once

// The live operating point of a 4 x 4 table ("pwm_duties_Tbl_a") drawn as a
// bilinear heat over the one, two or four cells around it, with exact
// weights in all eight table orientations, on non-uniform and descending
// bins and clamped at the axis ends; the edit selection left alone while
// smart tuning is off; smart tuning shared by two editors of the table,
// following the engine and weighting additions by the heat; the trail that
// shows, fades, stays away at length 0 and is capped at 10 s; an invalid
// sample keeping the last heat; a reload clearing it. Ends with "trace heat:
// ... passed" or one "widget lists: <reason>". Evidence into
// VL_WIDGET_EVIDENCE_DIR when set.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool traceHeatSmoke(SmokeContext &context);

// The widget list family's helpers: 20/5 ms waits, no settle, visible items
// only, failure lines "widget lists: <reason>".
HelperSet widgetListHelpers();
