#pragma once

// Where the graphical program keeps its files.

#include <QString>

// $APPDATA when set and not empty, else the user's generic configuration
// folder; then "Velmora" below it. The folder is not created here.
QString dataDirectory();

// VL_CRASH_DIR when set and not empty; else, in self-test mode,
// "velmora-crashes" in the temporary folder, created for this user alone and
// used only when it is a folder of this user's with no access for others (else
// a new private "velmora-crashes-XXXXXX" beside it); else "crashes" in the data
// directory. Only the self-test folder is created here.
QString crashDirectory(bool selfTest);
