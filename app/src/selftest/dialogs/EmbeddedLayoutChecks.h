#pragma once

// Full run step 9: for two window sizes, two dashboard pages and three
// definition dialogs with embedded tables, the dialog stays inside the
// text-view area, keeps that area's bounds, lets its table be selected and
// edited without being rebuilt, and shows a 3-D surface of the right table.

#include "selftest/SmokeScenario.h"

bool embeddedLayoutChecks(SmokeContext &context);
