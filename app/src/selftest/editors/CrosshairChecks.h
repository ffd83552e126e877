#pragma once

// Full run step 8: the table editor's live operating-point crosshair with
// synthetic trace values: exact tracking, interpolation between bins, the
// four axis orientations, non-finite and out-of-range input, a narrow
// scrolled view and the reset after a reload. The shared table editor
// shows "veTableTbl" in the text view with a 2 x 2 block selected.

#include "selftest/SmokeScenario.h"

bool crosshairChecks(SmokeContext &context);
