#pragma once

// The graphical program's answers on its command line: the usage for
// --help, the version for --version and a refusal for an option it does not
// know, each printed before anything that needs a display, crash reporting
// or the data folder.

#include <QString>

#include <optional>

// Whether the arguments after the program's name ask for the usage
// ("--help" or "-h").
bool asksForUsage(int argc, char **argv);

// The usage: what the program is, and each argument it takes.
QString usageText();

// The first argument that is no option of the program, of its installer
// hooks or of the toolkit (those of one dash, or their two-dash forms), or
// empty when there is none. The value after "--smoke" or
// "--plugin-manifest" is that option's; the arguments after an installer
// hook are the hook's.
QString unknownOption(int argc, char **argv);

// Prints the usage (standard output, code 0), the version (standard output,
// code 0) or an unknown option with the usage (standard error, code 2), and
// gives the exit code; none when the program starts.
std::optional<int> answerCommandLine(int argc, char **argv);
