#pragma once

// The plug-in SDK's release acceptance (VL_PLUGIN_M7_SMOKE). On a project
// "SDK release" made from the SDK's synthetic definition
// (VL_PLUGIN_M7_SDK/examples/calibration-workbench/synthetic.ini) and
// connected to the mock ECU, it installs the seven SDK examples from the
// signed test catalog (VL_PLUGIN_SIGNED_CATALOG) as a user would, waits for
// their workers and menus, and opens the fault-injection example's panel in
// the main window. Then it has that example misbehave in every way it
// knows: an exception out of a callback, a host call from a foreign thread,
// a forged panel handle, an orphan node, a tune write for a stale project
// generation, a log flood, a slow live-data consumer, a native crash from
// its panel and a hang. Each must be contained by the host with the
// documented answer, without a tune byte changing, the main window closing
// or the ECU connection dropping, and a restarted worker must start clean.
// It ends by draining every worker and closing the project.
//
// One line per check on standard error: "plugin M7: PASS|FAIL <check>"; a
// command without the answer it should have adds
// "command <text> result=<n> state=<n> error=<text>". A window grab of the
// fault panel goes to VL_PLUGIN_M7_EVIDENCE/fault-injection.png when that
// variable names a folder.

#include "selftest/SmokeScenario.h"

bool pluginReleaseSmoke(SmokeContext &context);
