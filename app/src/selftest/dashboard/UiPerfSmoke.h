#pragma once

// The UI performance probe: how the main window copes with live data. Two
// idle screens before connecting (they should hardly render), then,
// connected to the simulated ECU (or a TCP bridge from VL_UI_PERF_HOST),
// the dashboard, the pinout report shown and scrolled, two trigger dialogs
// and a dialog of six live graphs with full histories; or, with
// VL_UI_PERF_DASH_PAGE, a dashboard page before and after a VE table edit
// and its frame capacity. Every phase prints its figures ("uiperf: ...");
// each failed check prints "uiperf: FAIL <label>: <reason>" and the probe
// goes on measuring. No pass line: a run without "uiperf: FAIL" passed.
// VL_UI_PERF_PROJECT opens a copy of that project; the VE edit runs only
// on the simulated ECU. VL_UI_PERF_MS (default 2000; 0 or less is the
// default) sets the phase length, VL_UI_PERF_SHOT a final screenshot.

#include "selftest/SmokeScenario.h"

bool uiPerfSmoke(SmokeContext &context);
