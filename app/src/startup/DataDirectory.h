#pragma once

// Where the graphical program keeps its files.

#include <QString>

// $APPDATA when set and not empty, else the user's generic configuration
// folder; then "Velmora" below it. The folder is not created here.
QString dataDirectory();

// VL_CRASH_DIR when set and not empty; else, in self-test mode,
// "velmora-crashes" in the temporary folder; else "crashes" in the data
// directory. The folder is not created here.
QString crashDirectory(bool selfTest);
