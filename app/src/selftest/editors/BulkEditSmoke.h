#pragma once

// Whole-table edits stay fast and the program stays responsive while the
// ECU answers slowly: the largest table of the definition is set in one
// edit offline, then online against a simulated ECU that sleeps 80 ms on
// every chunk write. The GUI must keep its timers, frames and live data, the
// ECU session must answer other requests between the slow writes, the ECU
// must end with the project's bytes, and a burn asked for after further
// edits must land after them. Every line starts with "bulk-edit: ".

#include "selftest/SmokeScenario.h"

bool bulkEditSmoke(SmokeContext &context);
