#pragma once

// Full run step 10: navigation in popouts-only mode, the menu builder's
// enable filter in its three modes, the dashboard's text-view area round
// trip, the search box and explorer filter, and one pass through every
// colour theme. No ECU is connected.

#include "selftest/SmokeScenario.h"

bool navigationChecks(SmokeContext &context);
