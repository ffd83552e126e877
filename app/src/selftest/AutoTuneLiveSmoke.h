#pragma once

// A bench run against an ECU behind a TCP bridge on 127.0.0.1:
// autotuneLiveSmoke runs AutoTune for VL_AUTOTUNE_SECONDS on the project
// in VL_AUTOTUNE_PROJECT (made from VL_AUTOTUNE_INI when there is none)
// and records the VE table before and after, a live.csv of the run and two
// grabs of the AutoTune page into VL_AUTOTUNE_OUT; it fails only when it
// cannot set up or when the run stops by itself. Failures print
// "autotune: FAIL <reason>".

#include "selftest/SmokeScenario.h"

bool autotuneLiveSmoke(SmokeContext &context);
