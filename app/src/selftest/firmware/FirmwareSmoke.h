#pragma once

// The firmware scenario (VL_FIRMWARE_ONLY): on the full run's project,
// connected through the simulated ECU, the firmware window opens from its
// command, the USB access command writes the expected udev rule (into a file
// of the test's own), a tune-only backup writes its five files, a flash
// through a simulated connection is refused, a failed flash leaves the
// definition alone, and a complete flash on an in-memory DFU device installs
// the definition of the flashed build, which survives reopening the project.
// VL_FIRMWARE_FEED_TEST adds the online catalog and a bundle download.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool firmwareSmoke(SmokeContext &context);

// The scenario's helpers: 20/3 ms waits, 50 ms settle, failure lines
// "firmware: FAIL <reason>".
HelperSet firmwareHelpers();
