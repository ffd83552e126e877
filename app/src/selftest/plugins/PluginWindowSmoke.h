#pragma once

// The plug-in window scenario is an empty stub: it uses none of the
// program's objects and fails at once with "plugin window smoke: FAIL empty
// stub", so that a run selecting it never passes.

#include "selftest/SmokeScenario.h"

bool pluginWindowSmoke(SmokeContext &context);
