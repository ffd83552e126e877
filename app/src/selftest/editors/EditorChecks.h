#pragma once

// The full run's editor checks: the table and curve data that dashboard
// widgets read; the table editor through a cell edit, a block set, a value
// typed into the selection, interpolation, undo and a table file round trip
// beside the project; the curve editor through a numeric edit, a drag and
// undo; every dialog of the definition built, the first twenty opened and
// timed; one dialog field written and read back. Prints "smoke: " lines.

#include "selftest/SmokeScenario.h"

bool editorChecks(SmokeContext &context);
