#pragma once

// The dashboard editor's pointer handling on both dashboard views: marquee
// selection over a locked widget, a group move with its preview, additive
// clicks, a move clamped at the canvas edge, persistence, the resize corner,
// empty-canvas clicks, a reversed marquee and the reset when edit mode
// ends; on the tuning view also the widget properties dialog's channel
// field and the predefined gauge templates. Full run step 5.

#include "selftest/SmokeScenario.h"

bool dashboardSelectionSmoke(SmokeContext &context);
