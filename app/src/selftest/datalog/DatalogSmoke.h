#pragma once

// The datalog features as a tuner uses them, in one pass: the datalog
// controller on a generated log (decimation, whole-log extrema, cursors,
// zoom and pan, channel slots, math channels, manual axes), the datalog view
// (channel pickers, plot pointer, timeline scroll bar), files (a missing
// file, a reference log against its CSV dump, slow playback, tabs), the log
// values that reach the dashboard while offline, the viewer's table panel;
// then a live-graph dashboard widget, log review on the main page with the
// simulated ECU connected, and recording (markers, sample count, time
// order, refusal to overwrite, the end of a recording on close and on going
// offline).
//
// Needs "Reference/velmora/Resources/Test.mlg" and its CSV dump
// "golden/mlg/test.csv" below the working folder. Every line starts with
// "datalog: "; the first failure ends the scenario.

#include "selftest/SmokeScenario.h"

bool datalogSmoke(SmokeContext &context);
