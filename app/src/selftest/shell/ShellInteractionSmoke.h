#pragma once

// The application shell as a user meets it: the grouped "&3D Tables" and
// "&Curves" menus, the File menu's Alt mnemonic, a tall menu clamped below
// the menu bar, the pop-out preference and two table dialogs as independent
// pop-outs, "Edit Layout" from the dashboard background, and menu
// shortcuts bound through the capture dialog. Full run step 3.

#include "selftest/SmokeScenario.h"

bool shellInteractionSmoke(SmokeContext &context);
