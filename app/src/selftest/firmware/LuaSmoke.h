#pragma once

// The Lua script editor over an online project on the simulated ECU of the
// "Mock" protocol: the editor window's layout, the script field's capacity
// and ASCII rule, completion (local symbols, the ECU API, standard library
// members, Ctrl+Space with Down and Tab, one undo step), live syntax
// problems and help from the language server beside the program,
// highlighting, export and import of a .lua file, a verified upload with
// the GUI thread kept responsive, clearing the ECU's script, applying to and
// reloading from the tune, a draft kept across closing the window,
// restarting the language server and an upload refused while offline.
// Window grabs go to VL_WIDGET_EVIDENCE_DIR when set. Ends with
// "lua: PASS ..." or one "lua: FAIL <reason>" line.

#include "selftest/SmokeScenario.h"

bool luaSmoke(SmokeContext &context);
