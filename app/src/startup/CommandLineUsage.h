#pragma once

// The graphical program's answers on its command line: the usage for
// --help, the version for --version and a refusal for an option it does not
// know, each printed before anything that needs a display, crash reporting
// or the data folder; and the arguments the toolkit is handed. A "--" ends
// the options: what follows it is no option of the program or the toolkit.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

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

// The index of the "--" that ends the options, or argc when there is none;
// a "--" that is the value of an option taking one ends nothing.
int endOfOptions(int argc, char **argv);

// The arguments the application object is made with: those before the end
// of options, the toolkit's options given as "--name=value" (or
// "-name=value") split into the name and the value, which is the only form
// the toolkit reads. Kept alive as long as the application object.
class ToolkitArguments
{
public:
    ToolkitArguments(int argc, char **argv);
    ToolkitArguments(const ToolkitArguments &) = delete;
    ToolkitArguments &operator=(const ToolkitArguments &) = delete;

    int &count() { return m_count; }
    char **values() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<char *> m_pointers;
    int m_count = 0;
};

// Prints the usage (standard output, code 0), the version (standard output,
// code 0) or an unknown option with the usage (standard error, code 2), and
// gives the exit code; none when the program starts.
std::optional<int> answerCommandLine(int argc, char **argv);
