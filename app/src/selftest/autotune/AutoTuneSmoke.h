#pragma once

// AutoTune as a tuner uses it, in one pass over the real views and
// controllers of the self-test project: authoring of the settings and the
// learning tables and their persistence across a reopen, the AutoTune page
// (cell edits, resistance presets), live tuning over the simulated ECU with
// live edits of limits and filters, pause and resume, the percentage change
// limit, the bytes that reach the ECU without a burn, undo, stale samples,
// the stop on disconnect, datalog replay with cancellation and undo conflict
// protection. Every line starts with "autotune: "; a failure prints
// "autotune: FAIL <reason>" and ends the scenario.
//
// The definition needs the table "veTableTbl" of at least 8 x 8 values and
// a VE Analyze map for it.

#include "selftest/SmokeScenario.h"

bool autotuneSmoke(SmokeContext &context);
