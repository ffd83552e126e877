#pragma once

// A bench run against an ECU behind a TCP bridge on 127.0.0.1:
// autotuneLiveSmoke runs AutoTune for VL_AUTOTUNE_SECONDS on the project
// in VL_AUTOTUNE_PROJECT (made from VL_AUTOTUNE_INI when there is none)
// and records the VE table before and after, a live.csv of the run and two
// grabs of the AutoTune page into VL_AUTOTUNE_OUT; it fails only when it
// cannot set up or when the run stops by itself. Failures print
// "autotune: FAIL <reason>".
//
// streamRateSmoke connects through the bridge at VL_STREAM_PORT with the fast
// streaming link, in a temporary project made from VL_STREAM_INI, and
// prints the live message rate ("streamrate: ...") at the unlimited request
// rate, then at 100 Hz and 25 Hz; a fixed rate must come within 20 %, the
// unlimited one reach 1000 messages a second.

#include "selftest/SmokeScenario.h"

bool autotuneLiveSmoke(SmokeContext &context);
bool streamRateSmoke(SmokeContext &context);
