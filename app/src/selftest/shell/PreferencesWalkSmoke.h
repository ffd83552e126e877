#pragma once

// Every control of Preferences changed and changed back as a tuner does it,
// on a project of the definition VL_PREFERENCES_WALK_INI connected to the
// TCP simulator at VL_PREFERENCES_WALK_PORT, with the main window at
// 1280 x 800 on a table: each check box clicked twice, each drop-down and
// slider stepped with the arrow keys and back, each accent swatch clicked
// and the one before clicked again, the text field typed into and cleared.
// After every step the control shows what its setting holds, no other
// control of the window moved, every control of the tab lies within the
// window and no warning the self-test counts was printed; at the end the
// whole window shows what it showed at the start, the tune holds the bytes
// it held, and at the window's smallest size each tab and control still lies
// within it. Grabs each tab into
// VL_LAYOUT_EVIDENCE_DIR when set. Ends with "preferences walk: ... passed"
// or "preferences walk: FAIL <reason>".

#include "selftest/SmokeScenario.h"

bool preferencesWalkSmoke(SmokeContext &context);
