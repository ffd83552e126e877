#pragma once

// The tuning views stay readable and usable, as a tuner meets them: the
// colour-map choice survives a reload of the settings; the throttle dialog
// "etbDialog", embedded and as a pop-out at 1280x720 and 1920x1080, has one
// scrolling owner, shows both feed-forward curves whole and scrolls to its
// last panel; its inline curve keeps the graph above the numbers and takes
// typing, undo, redo and arrow keys; a 32x32 VE table fits 1920x1080 with
// legible cells and a live cursor on whole device pixels, edits in place
// with edit marks and undo, follows the live cell in a small window; its
// 3-D surface edits, selects, rotates and follows the grid's orientation;
// and the curve edit survives save and reopen. Evidence into
// VL_LAYOUT_EVIDENCE_DIR, trace frames into VL_TRACE_FRAMES_DIR when set.
// Ends with the PASS line or "tuning readability: <reason>".

#include "selftest/SmokeScenario.h"

bool tuningReadabilitySmoke(SmokeContext &context);
