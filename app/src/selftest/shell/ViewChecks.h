#pragma once

// Full run steps 1 and 6: the default dashboard's readouts take the
// definition's precision; a tour of the main views and of the first
// tables, curves and dialogs, the routing of definition screens into the
// text view, the VE dialog's composition and the width of a dialog's fields
// at two window sizes.

#include "selftest/SmokeScenario.h"

bool readoutPrecisionCheck(SmokeContext &context);
bool viewTourChecks(SmokeContext &context);
