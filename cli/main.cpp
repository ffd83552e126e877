/*
 * Starts the command-line tool: the first word is looked up among the dump commands, then among
 * the agent commands, and the usage text with exit code 1 is what remains.
 */
#include "DumpCommands.h"
#include "Usage.h"
#include "agent/AgentCommands.h"

#include "base/Version.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-cli"));
    QCoreApplication::setApplicationVersion(vl::versionString());

    const QStringList arguments = QCoreApplication::arguments();
    const int count = int(arguments.size());
    if (count >= 2) {
        if (const auto *command = vl::cli::findDumpCommand(arguments.at(1), count))
            return command->run(arguments.mid(2));
    }
    // Tests presence, not value: a returned code of 0 also ends the program here.
    if (const auto code = vl::cli::runAgentCommand(arguments))
        return *code;
    vl::cli::printUsage();
    return 1;
}
