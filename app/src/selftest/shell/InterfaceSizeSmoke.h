#pragma once

// The interface size as a user changes it, in a 1280 x 800 main window.
//
// interfaceSizeAfterPropertiesSmoke: the designer from the page's menu, a
// widget added through the properties dialog (Apply) and opened again from
// its own menu (Cancel), then Preferences' "Interface size" slider dragged
// to 150 %, 75 % and back to 100 %; each release changes the size once and
// the window draws again, with the designer still in place. Grabs of the
// main window at each size into VL_WIDGET_EVIDENCE_DIR when it is set. Ends
// with "interface size: ... passed" or one "interface size: <reason>".

#include "selftest/SmokeScenario.h"

bool interfaceSizeAfterPropertiesSmoke(SmokeContext &context);
