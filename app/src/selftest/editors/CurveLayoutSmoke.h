#pragma once

// The curve editor as a tuner meets it inside a definition dialog: the
// priming-pulse dialog embedded in the main window and as a pop-out, each
// at two sizes (column labels, the grid inside its view, sixteen cells of
// one width and at least 27 px high), keyboard editing in the grid (typing,
// undo, redo, Escape, Shift selection, a value for the whole selection as
// one undo step, interpolation), the live-influence rows, the cranking
// dialog's four aligned scalar inputs and typing into one, and both values
// across save and reopen. Evidence into VL_LAYOUT_EVIDENCE_DIR when set.
// Ends with "curve layout: ... PASS" or one "curve layout: <reason>" line.

#include "selftest/SmokeScenario.h"

bool curveLayoutSmoke(SmokeContext &context);
