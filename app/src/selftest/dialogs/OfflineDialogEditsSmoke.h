#pragma once

// Dialog edits made while the project works offline behave like edits of a
// connected project: a drop-down changed by the keyboard and through its
// pop-up list, a checkbox and a typed number reach the tune at once, show
// again after their panels were rebuilt, appear in pop-out windows opened
// twice, and survive save, close and reopen. Ends with the OK line or
// "offline dialog edits: <reason>".

#include "selftest/SmokeScenario.h"

struct HelperSet;

// The scenario's helper parameters: 20 ms slices with 5 ms sleeps, a 150 ms
// settle, keys pressed and released and followed by 150 ms, lookups of
// visible items, lines printed with "offline dialog edits: ".
HelperSet offlineDialogEditsHelpers();

bool offlineDialogEditsSmoke(SmokeContext &context);
