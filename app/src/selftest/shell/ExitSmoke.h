#pragma once

// The exit scenario: a project connected to the built-in simulated ECU,
// the firmware and Lua editor windows opened and closed again, then File →
// Exit. The scenario leaves the end of the program to the Exit itself: the
// test that starts the program judges whether the process ends after the
// line "exit: File → Exit chosen". With VL_EXIT_SMOKE_PLUGIN naming a
// plug-in manifest (and --plugin-development), that plug-in is loaded and
// running when Exit is chosen.

#include "selftest/SmokeScenario.h"

bool exitSmoke(SmokeContext &context);
