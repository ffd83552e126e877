#pragma once

// The agent commands of velmora-cli: one command per process, options in a
// small fixed grammar, one result printed as JSON or text, exit code 0 or 1.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::cli {

struct AgentOptions {
    QHash<QString, QString> values; // option name without dashes -> value text
    bool offline = false;
    // --overwrite-changed: a save writes over what another program changed
    // in the project's files since this command read them.
    bool overwriteChanged = false;
};

using AgentHandler = int (*)(const AgentOptions &);

struct AgentCommand {
    const char *name;
    AgentHandler handler;
    QStringList requiredOptions;
};

// The rows of every agent command, in their fixed order.
const std::vector<AgentCommand> &agentCommandTable();

// Runs an agent command for the whole argument list (entry 0 the program).
// Returns nothing when the word is no agent command.
std::optional<int> runAgentCommand(const QStringList &arguments);

// The option read as a base-10 integer; 0 when it is no number, the fallback
// when it is absent.
int optionInt(const AgentOptions &options, const QString &name, int fallback);

// The option read as a base-10 integer; throws "Option '--name' must be a
// whole number" when present and no number, the fallback when absent.
int requireInt(const AgentOptions &options, const QString &name, int fallback);

// The option read as a decimal number; throws when it is no finite number.
double requireNumber(const AgentOptions &options, const QString &name);

// Handlers, grouped by the file that holds them.
int createProjectCommand(const AgentOptions &options);
int openProjectCommand(const AgentOptions &options);
int saveProjectCommand(const AgentOptions &options);
int listTables(const AgentOptions &options);
int listCurves(const AgentOptions &options);
int listScalars(const AgentOptions &options);
int listFields(const AgentOptions &options);
int listChannels(const AgentOptions &options);
int listCommands(const AgentOptions &options);
int getTable(const AgentOptions &options);
int getCurve(const AgentOptions &options);
int getScalar(const AgentOptions &options);
int getField(const AgentOptions &options);
int setScalar(const AgentOptions &options);
int setField(const AgentOptions &options);
int setBits(const AgentOptions &options);
int setTable(const AgentOptions &options);
int setTableCell(const AgentOptions &options);
int setCurve(const AgentOptions &options);
int setCurvePoint(const AgentOptions &options);
int connectCommand(const AgentOptions &options);
int getSignature(const AgentOptions &options);
int getFirmware(const AgentOptions &options);
int getConfigError(const AgentOptions &options);
int sendConsole(const AgentOptions &options);
int sendIniCommand(const AgentOptions &options);
int burnTune(const AgentOptions &options);
int syncTune(const AgentOptions &options);
int readTune(const AgentOptions &options);
int readChannels(const AgentOptions &options);
int recordDatalog(const AgentOptions &options);

} // namespace vl::cli
