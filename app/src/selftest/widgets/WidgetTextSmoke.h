#pragma once

// Texts with live and tune values in them, wherever a tuner reads them: the
// default dashboard's sync indicator (text and background) while the sync
// state changes, the display-text rules (list lookups, prefixes, missing
// values, nested conditionals, string constants), a runtime indicator
// panel, a table axis label and readout units that follow tune values, the
// indicator's text across save and reopen, the migration of an indicator
// that carries the definition's raw labels, and the last-resort lookup in
// the definition's named lists. Ends with "widget text: ... passed" or one
// "dialog types: <reason>" line.

#include "selftest/SmokeScenario.h"

bool widgetTextSmoke(SmokeContext &context);
