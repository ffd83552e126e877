#pragma once

// The built-in standard screens, each opened from its target as a pop-out
// window and driven through its controls and the application's
// standard-screen operations, the tune values read back from the project:
// throttle calibration, injection with its required-fuel box, squirts and
// calculator, the constants screen and its second page, the trigger wizard's
// offset steps and timing lock, and the real-time display with its "All
// channels" tab. Works offline with pop-outs only; screenshots into
// VL_TYPES_EVIDENCE_DIR when set. Ends with "std targets: PASS ..." or one
// "std targets: <reason>" line.

#include "selftest/SmokeScenario.h"

bool stdTargetsSmoke(SmokeContext &context);
