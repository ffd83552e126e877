#pragma once

// The full run's checks against the simulated ECU: it connects and data
// flows; a custom math channel is evaluated live as soon as it is added,
// edited or removed, without a reconnect; the Burn button is not in its
// danger colour with nothing to burn; the tune sync after a reconnect
// offers local changes, pushes them when the project's values are kept and
// pulls the ECU's when those are taken. Prints "smoke: " lines; leaves the
// project connected with the test field back at its first value.

#include "selftest/SmokeScenario.h"

bool simEcuChecks(SmokeContext &context);
