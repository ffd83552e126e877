#pragma once

// The update framework's start-up step. An installer hook as the first
// argument (with at least one more argument after it) means the installer
// runs the program only to let it react; the answer false tells main to
// return 0 at once. Runs before any Qt object exists.
bool handleVelopackStartup(int argc, char **argv);

// Whether the argument is one of the framework's installer hooks.
bool isInstallerHook(const char *argument);
