#pragma once

// The update scenario (VL_UPDATE_SMOKE_FEED): one stage of the self-update
// path per run, named by VL_UPDATE_SMOKE_STAGE; an outside driver installs
// the older package, serves the feed and starts the stages in turn. The
// scenario prints nothing: its findings go to the file named by
// VL_UPDATE_SMOKE_LOG, one line each, appended.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

#include <QString>

bool updateSmoke(SmokeContext &context);

// Appends the line to the log file (UTF-8, read from VL_UPDATE_SMOKE_LOG at
// every call); nothing when the variable is empty or the file cannot be
// opened.
void appendUpdateSmokeLog(const QString &line);

// The scenario's helpers: 30 ms slices with 5 ms sleeps, a 2500 ms settle.
HelperSet updateHelpers();
