#pragma once

// The plug-in tune self-test (VL_PLUGIN_TUNE_SMOKE): the project "SDK M4" on
// the definition named by VL_PLUGIN_TUNE_INI and two example plug-ins, the
// calibration workbench and the fuel analysis (from the fixture folder,
// ready manifests or the signed test catalog). Default run, on the mock
// ECU: tune proposals sent for the workbench's session (validation,
// normalised previews, ownership, conflicts, atomic apply, undo and redo,
// staged chunks, an online apply read back from the ECU, a proposal dropped
// with the connection), then the workbench's panels and popout, shared
// editors, its dataset, prefab and persisted tab, the fuel plug-in's
// analysis of a datalog, save and reopen, a revoked generation and the
// drain. With VL_PLUGIN_TUNE_POSIX set the project talks to the outside
// ECU simulator on 127.0.0.1 (at the port VL_PLUGIN_TUNE_ECU_PORT names, else
// 29110) instead and does one change and its undo,
// each read back from ECU RAM. One line per check on standard error:
// "plugin tune: PASS|FAIL <check>"; evidence to VL_PLUGIN_TUNE_EVIDENCE.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

bool pluginTuneSmoke(SmokeContext &context);

// The scenario's helpers: 20 ms slices without a sleep or settle, clicks
// pressed and released at once, visible items only.
HelperSet pluginTuneHelpers();
