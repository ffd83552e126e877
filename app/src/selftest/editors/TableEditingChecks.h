#pragma once

// Full run step 7, on the shared table editor shown in the text view: the
// table selection scenario, the project explorer's state across a tune
// edit, Subtract through the operation prompt, keyboard increments, revert,
// paste special, fill, colour, undo/redo and the names the status line
// gives a cell and an axis point as each drawing of the tables draws
// them. Leaves every value restored and the block (1, 1)-(2, 2) selected.

#include "selftest/SmokeScenario.h"

bool tableEditingChecks(SmokeContext &context);
