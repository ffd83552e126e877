#pragma once

// The dashboard designer driven the way a user drives it: a click-through
// text overlay over an editable scalar list, edit mode from the background
// menu, selection by click and by marquee, copy through the widget menu and
// Ctrl+C, paste with Ctrl+V and from the background menu, position and size
// typed into the properties dialog without those keys reaching the
// designer, Delete, Backspace and the widget menu removing a whole
// selection, the four layer commands, narrow list rows, and geometry,
// layer order, lock and click-through over save, close and reopen. The
// system clipboard is put back when the run changed it. Evidence into
// VL_WIDGET_EVIDENCE_DIR when set. Ends with "widget designer: ... passed"
// or one "widget designer: <reason>".

#include "selftest/SmokeScenario.h"

bool widgetDesignerSmoke(SmokeContext &context);
