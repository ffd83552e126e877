#pragma once

// The table and curve editors that live inside dashboard widgets: four
// widgets on one page ("Editor widgets"), two tables and two curves on the
// same tune arrays. Each widget must own its editor controller; a drag
// selection, a typed value, undo and redo act on one widget while the tune
// they edit is shared; a curve with unevenly spaced x values is dragged at
// the right point; titles follow live values; the editors take no input in
// design mode; the edits survive saving and reopening; removing a widget
// frees its controller. Evidence "standalone-editors.png" into
// VL_WIDGET_EVIDENCE_DIR when set. Ends with "widget editors: ... passed"
// or one "widget editors: <reason>" line.

#include "selftest/SmokeScenario.h"

bool widgetEditorsSmoke(SmokeContext &context);
