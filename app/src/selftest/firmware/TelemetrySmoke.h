#pragma once

// The telemetry scenario (VL_TELEMETRY_SMOKE): the usage-data and Discord
// part of the preferences window, and, with VL_TELEMETRY_SMOKE_URL, the
// delivery of one usage session event to that endpoint. No project is open.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool telemetrySmoke(SmokeContext &context);

// The scenario's helpers: lookups by name alone, clicks pressed and
// released at once and followed by 30 ms, failure lines
// "telemetry smoke: FAIL <reason>".
HelperSet telemetryHelpers();
