#pragma once

// The generated pinout report as a tuner meets it, embedded in the main
// window and as a pop-out: it opens within a second building at most 79
// rows and drop-downs, each pin row a read-only drop-down of the assigned
// pin alone, a 50 Hz live-data stream neither starves the window nor
// rebuilds unchanged rows, tune edits relabel, hide and bring back a pin,
// and the report scrolls to its last pin without keeping offscreen rows.
// Two independent snapshots of the report notify only on a real change,
// and a snapshot of an unknown dialog is empty. Evidence into
// VL_LAYOUT_EVIDENCE_DIR when set. Every way out prints a line: the PASS
// line or "pinout report: FAIL <reason>".

#include "selftest/SmokeScenario.h"

struct HelperSet;

// The scenario's helper parameters: 200 ms waits in a nested event loop,
// lookups of visible items only, lines printed with "pinout report: FAIL ".
HelperSet pinoutReportHelpers();

bool pinoutReportSmoke(SmokeContext &context);
