#pragma once

// The default self-test: a throw-away project "SmokeProject" made from the
// definition in a temporary folder, then either the one scenario that a
// selector variable chooses, or the fixed sequence of checks with its stop
// switches, ending in the final close and the verdict "smoke: PASS". Every
// line starts with "smoke: "; the first failure ends the run with exit code 1.
// The project is closed, ending its ECU session, before its folder is
// removed, on every way out.

#include "selftest/SmokeScenario.h"

#include <vector>

struct FullRunStep {
    int number = 0;
    Scenario check;      // empty while the step is not built yet
    QString failureLine; // printed when the check fails; empty when it prints its own
    QString stopSwitch;  // when set, the run ends after this step
};

const std::vector<Selector> &fullRunSelectors();
const std::vector<FullRunStep> &fullRunSteps();

int runSmoke(SmokeContext &context);
int runSmoke(SmokeContext &context, const std::vector<Selector> &selectors, const std::vector<FullRunStep> &steps);
