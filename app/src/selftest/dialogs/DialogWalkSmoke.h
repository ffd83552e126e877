#pragma once

// Every dialog of the definition opened in the main window, and in each
// every drop-down, check box, radio button and value field changed through
// the keyboard as a tuner changes it and changed back, first with the
// project offline and then connected to the simulated ECU. A change may
// rebuild the dialog that holds the control: the walk finds the control
// again by name for the change back and lets deferred deletions run after
// every key, so a view that touches a row after its own write, or a layout
// that keeps a row that is gone, shows at once. After the change back a
// drop-down, check box or radio button holds the value it held before and a
// field shows the text it showed. Ends with "dialog walk: every control
// changed and changed back, offline and connected, OK" after a line with
// the counts, or one "dialog walk: <reason>" line. VL_DIALOG_WALK_ONLY may
// name the dialogs to walk (comma-separated; empty: all). VL_DIALOG_WALK_SCALE sets
// the interface size (1.5 for 150 %), VL_SHOTS_THEME the theme; with
// VL_WALK_EVIDENCE_DIR set, the window (at 1280 x 800) is grabbed after each drop-down
// change of the dialogs VL_DIALOG_WALK_SHOTS lists (comma-separated);
// VL_DIALOG_WALK_TRACE prints the name of each dialog as it is walked.

#include "selftest/SmokeScenario.h"

bool dialogWalkSmoke(SmokeContext &context);
