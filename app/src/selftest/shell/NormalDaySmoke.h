#pragma once

// A tuner's ordinary day in the main window: three projects on the three
// definitions of VL_NORMAL_DAY_DEFINITIONS, opened through File > Open (the
// file chooser), the welcome page's recent list and its Continue, the first
// on the built-in simulator, the second on the TCP simulator at
// VL_NORMAL_DAY_PORT with tables and dialogs in pop-out windows, the third
// offline. Each is closed from the menu with the dashboard, a table, the
// real-time display, Compare Tunes, the Lua editor, the console, the plug-in
// window, the custom channels and the datalog viewer open; the theme goes
// Light and Dark from Preferences on the welcome page, with the chooser
// open, with each project open, after each close and in the new-project
// wizard. Any warning the self-test counts fails the day. Ends with
// "normal day: ... passed" or "normal day: FAIL <reason>".

#include "selftest/SmokeScenario.h"

bool normalDaySmoke(SmokeContext &context);
