#pragma once

// The showcase recording (VL_SHOWCASE_OUTPUT): a throw-away demo project on
// the definition given after --smoke, filled with a generated tune and a
// generated datalog, connected to the built-in simulated ECU and walked
// through the table editor, its 3-D view, a tuning view, a dashboard and
// the datalog viewer. With VL_SHOWCASE_STILLS set it saves PNG stills into
// the VL_SHOWCASE_OUTPUT folder and prints "showcase: stills saved to
// <folder>"; every failure is one line "showcase: <reason>". Everything but
// the recording lives in a temporary folder removed on return.
//
// The video mode (VL_SHOWCASE_FFMPEG) is not built yet: it fails with its
// own line.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool showcaseSmoke(SmokeContext &context);

// The recording's helpers: 5/1 ms waits, no settle, visible items only,
// failure lines "showcase: <reason>".
HelperSet showcaseHelpers();
