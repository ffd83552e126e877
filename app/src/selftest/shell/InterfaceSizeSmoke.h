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
//
// interfaceReachSmoke: at 75 %, 100 % and 150 %, in Dark and Light, every
// top-level menu opens from its title within the window or, when the title
// does not fit, from the menu bar's overflow menu ("»"); every row of every
// menu and of the widget menu lies within the window with its label and
// shortcut text whole; the toolbar's tabs, Burn and the search box lie
// within the window; the controls of the properties dialog and of each tab
// of Preferences lie within their window or in a part that scrolls, their
// Apply, Cancel and Close within the window, and each drop-down of
// Preferences shows its chosen entry whole; so do the controls and
// drop-downs of every main view (Tuning, Datalog, AutoTune, Dyno, Dash,
// Notes, High Speed Loggers). Grabs of every menu, the
// properties dialog, each tab of Preferences and each main view into VL_WIDGET_EVIDENCE_DIR
// when it is set. Ends with "interface reach: ... passed" or one
// "interface reach: <reason>".

#include "selftest/SmokeScenario.h"

bool interfaceSizeAfterPropertiesSmoke(SmokeContext &context);
bool interfaceReachSmoke(SmokeContext &context);
