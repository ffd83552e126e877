#pragma once

// The graphical program's answer to --help: its usage, printed before
// anything that needs a display, crash reporting or the data folder.

#include <QString>

// Whether the arguments after the program's name ask for the usage
// ("--help" or "-h").
bool asksForUsage(int argc, char **argv);

// The usage: what the program is, and each argument it takes.
QString usageText();
