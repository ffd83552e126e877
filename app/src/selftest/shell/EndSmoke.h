#pragma once

// The end scenario, for trying how the program ends from outside (a
// signal, the display going away): VL_END_SMOKE names a folder. Where it
// holds no project yet, a project is created there working offline, one
// cell of its ignition table is set to 12 and left unsaved, and the line
// "end: ready <project file>" is written; the program then runs until it
// is ended. Where the folder holds the project already, the program starts
// as a normal start does and writes what that start tells ("end: told at
// start: <title> | <text>"), then ends.

#include "selftest/SmokeScenario.h"

bool endSmoke(SmokeContext &context);
