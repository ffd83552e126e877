#pragma once

// Times, working offline on the real main window, how long opening a
// definition dialog and each of a series of writes of one tune field take:
// the call itself and the longest stall of the GUI thread in the seconds
// after it. Ends with a SHA-1 digest of every tune page, so that the bytes a
// series of edits leaves can be compared between runs and builds. Figure
// lines "editperf: ..."; no pass line. Fails only when the project named by
// VL_EDIT_PERF_PROJECT does not open; that project is opened as an offline
// copy in a temporary folder, never in place.
//
// VL_EDIT_PERF_DIALOG (default "engineChars"), VL_EDIT_PERF_FIELD
// ("cylindersCount") and VL_EDIT_PERF_VALUES ("6,4,6", split at every comma,
// empty parts kept) steer it; a variable set but empty is used as it is.

#include "selftest/SmokeScenario.h"

#include <QtGlobal>

bool editPerfSmoke(SmokeContext &context);

// The longest gap between ticks of a 5 ms timer while the event loop runs
// for ms, the time after the last tick included.
qint64 longestStallDuring(int ms);
