#pragma once

// Definition dialogs laid out through the real views, and the live graph:
// a card layout that picks one panel by the panels' conditions (its
// fallback to the first panel and the priority of the earlier panel, a
// hidden panel skipped); an index-card layout that moves its expansion on
// a click and on keyboard focus, saves the focus as a project value and
// keeps every card's curve editor and its undo history; the live graph's
// line metadata, autoscaling and bounded, time-limited history; a stream
// from the simulated ECU with a disconnection and the data gap after it; a
// card chosen by a live channel and a graph reached through a panel line.
// Evidence into VL_LAYOUT_EVIDENCE_DIR when set. Ends with "dialog layouts:
// ... PASS" or one "dialog layouts: <reason>".

#include "selftest/SmokeScenario.h"

bool dialogLayoutSmoke(SmokeContext &context);
