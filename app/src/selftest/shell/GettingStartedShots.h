#pragma once

// The getting-started screenshot tour (VL_GETTING_STARTED_SHOTS): closes the
// self-test project, starts the application's start-up flow again and walks
// a new user's first steps through the real views — first start, welcome
// page, the new-project wizard identifying an ECU over TCP on the local host
// with a definition chosen by hand, the project's first connection and the
// communication settings — saving a numbered picture of each stage
// ("<folder>/NN-<stage>.png"). VL_GETTING_STARTED_INI names the definition,
// VL_GETTING_STARTED_PORT the ECU's port (default 29001).
//
// Prints "getting-started: PASS <n> screenshots in <folder>" when done, else
// "getting-started: FAIL <reason>" at the first stage that does not go on.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool gettingStartedShots(SmokeContext &context);

// The tour's helpers: 20/3 ms waits, no settle, visible items only, clicks
// pressed and released at once and followed by 60 ms, failure lines
// "getting-started: FAIL <reason>".
HelperSet gettingStartedHelpers();
