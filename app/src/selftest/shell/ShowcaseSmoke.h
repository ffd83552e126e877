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
// Without VL_SHOWCASE_STILLS it films the walk instead: 1296 frames of the
// main window under a caption band, 54 seconds at 24 frames a second, piped
// as raw BGRA into the encoder named by VL_SHOWCASE_FFMPEG, which writes the
// video at the VL_SHOWCASE_OUTPUT path (a path where nothing exists yet).
// Frames 5, 21 and 36 s into the film are also kept as showcase-<s>.png
// beside the video. Success prints "showcase: PASS, 1296 frames, 54
// seconds, isolated synthetic data".

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool showcaseSmoke(SmokeContext &context);

// The recording's helpers: 5/1 ms waits, no settle, visible items only,
// failure lines "showcase: <reason>".
HelperSet showcaseHelpers();
