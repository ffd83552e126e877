#pragma once

// The ends from outside (ProgramEnds) wired to the application controller
// as the program runs them: the cause and the save go to the controller,
// and a flash under way holds the end until it is over.

#include "startup/ProgramEnds.h"

#include <functional>
#include <memory>

class AppController;

// endProcess ends the process after a display loss met on another thread;
// empty: exit(1).
std::unique_ptr<ProgramEnds> wireProgramEnds(AppController &app, std::function<void()> endProcess = {});
