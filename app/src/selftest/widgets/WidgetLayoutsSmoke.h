#pragma once

// Dashboard pages and layouts driven through the real page tabs, page
// dialog and main view: a stored layout with percentage geometry turns into
// pixels once, pages are added, renamed (an empty name refused, Cancel
// discarding) and given a background in each sizing mode from a relative
// path, the hide-background flag, a dash-mode layout independent of the
// tuning layout (own widgets, reset and pages) that a load never
// overwrites, page deletion with confirmation and the last page kept, a
// tab strip that overflows without losing the active tab or the edit
// controls, and all of it over save, close and reopen. Evidence into
// VL_WIDGET_EVIDENCE_DIR when set. Ends with "widget layouts: ... passed"
// or one "widget layouts: <reason>".

#include "selftest/SmokeScenario.h"

bool widgetLayoutsSmoke(SmokeContext &context);
