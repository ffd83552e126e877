#pragma once

// The self-test of `velmora --smoke <ini path>`: main schedules
// dispatchSmoke once on the GUI thread after the main window has loaded. It
// runs the scenario that an environment variable selects, or else the full
// run, turns the outcome and the QML warnings into the exit code, stores it
// in main's result slot and ends the event loop with it, unless the passed
// scenario handed the end to the program itself.

#include "selftest/SmokeScenario.h"

#include <vector>

// The dispatcher's selectors, in their order; the full run follows them.
const std::vector<Selector> &dispatcherSelectors();

// One self-test: the first selected scenario, else the full run. A scenario
// that throws ends the self-test with one "smoke:" line and exit code 1.
int runSelfTest(SmokeContext &context, const std::vector<Selector> &selectors,
                const std::function<int(SmokeContext &)> &fullRun);

void dispatchSmoke(int &result, SmokeContext &context);
