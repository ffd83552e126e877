#pragma once

// Dashboard widgets authored the way a user does, with clicks and key
// presses in the Add widget drop-down and the widget properties dialog:
// an Image widget with three threshold states, a styled Text widget in
// static and live mode, an animated picture played once and looped, alert
// limits and colours on a Readout and a Numeric widget, a Bar with artwork
// in every fill direction and a Gauge with artwork, alert zones and
// toggles; then save, reopen, the checks of what survived and the removal
// of a widget with its flash timer. Evidence into VL_WIDGET_EVIDENCE_DIR
// when set. Ends with "widget authoring: ... passed" or one
// "dialog types: <reason>".

#include "selftest/SmokeScenario.h"

bool widgetAuthoringSmoke(SmokeContext &context);
