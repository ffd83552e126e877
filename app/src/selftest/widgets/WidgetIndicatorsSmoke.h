#pragma once

// Dashboard indicators and the colours dashboard widgets draw: text
// indicators default to black text; a gauge's default face follows the
// theme and a picked face does not; a button runs its click action on a
// click and its long-click action on a press-and-hold; the definition's
// indicator presets chosen through the widget menu; themed backgrounds and
// readable text over injected sync and shift states; a bit-string binding
// authored in the properties dialog and kept across save and reopen;
// unreadable legacy colours drawn readable; an indicator lamp; an unknown
// preset refused. Evidence into VL_WIDGET_EVIDENCE_DIR when set. Ends with
// "widget indicators: ... passed" or one "widget indicators: <reason>".

#include "selftest/SmokeScenario.h"

bool widgetIndicatorsSmoke(SmokeContext &context);
