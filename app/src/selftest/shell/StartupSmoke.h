#pragma once

// The start-up scenario (VL_STARTUP_ONLY): the first-run setup and the
// defaults it offers, the welcome page with its recent projects, the
// new-project wizard's order and validation, an offline TCP project that is
// reopened, a project on the built-in simulator opened from the recent
// list, the tuning-view editor on that project, and an ECU identified over
// TCP whose definition comes first from the cache, then as a download from
// loopback fixtures. Lines "startup: FAIL <reason>" or its PASS line.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool startupSmoke(SmokeContext &context);

// The scenario's helpers: 20 ms slices with 3 ms sleeps, clicks followed by
// 100 ms, a settle of 150 ms that each evidence grab waits first (also
// without an evidence folder), lines "startup: FAIL %s".
HelperSet startupHelpers();
