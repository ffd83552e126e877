#pragma once

// The views a tuner opens beside the tables, read at 75 % and 150 % in Dark
// and Light in a 1280 x 800 main window: Compare Tunes (its header's texts
// and buttons no narrower or lower than their text, none over another),
// the datalog viewer with two graphs of a log (each keeps its labels and a
// plot strip that grows with the size), the VE table generator (its texts
// grow with the size, and a preview on breakpoints that do not rise says
// why), the plug-in window and the dashboard's lists (their values whole
// and no smaller than the interface's small text). Everywhere no text is
// elided without its whole text in a tooltip, none runs past its box, and
// none outside a part that scrolls lies past the window's edge. Grabs
// into VL_WIDGET_EVIDENCE_DIR when it is set. Ends with "reads whole: ...
// passed" or one line per finding, "reads whole: <size> % <theme>: ...".

#include "selftest/SmokeScenario.h"

bool readsWholeSmoke(SmokeContext &context);
