// The ECU commands in a build without the communication library: each one
// reports that it cannot reach an ECU, and edits are saved without a push.

#if !__has_include("comms/EcuConnection.h")

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"

namespace vl::cli {

namespace {

// Built only when the connection header is absent at compile time. The handlers at the bottom each
// pass their command name to one helper, which fails inside runHandler, so the error leaves by the
// same route as in the working commands. pushEcuChanges differs: it hands its message back instead
// of failing, because an edit such as FieldEdit::write has saved the tune by then.
int unavailable(const char *command)
{
    // The return type is spelled out because the body has no return statement, from which void
    // would be deduced.
    return runHandler(QString::fromLatin1(command), []() -> std::optional<json::JsonValue> {
        fail(QStringLiteral("ECU communication is not available in this build"));
    });
}

} // namespace

QString CliProjectLoader::pushEcuChanges(const QString &)
{
    if (!manager.project)
        return {};
    const project::ConnectionSettings &connection = manager.project->connection;
    // An empty port means no ECU is set up only under "Serial"; with another protocol an empty
    // port still gets the skip message.
    if (connection.port.isEmpty() && connection.protocol == QLatin1String("Serial"))
        return {};
    const QString skipped = QStringLiteral("ECU sync skipped: ECU communication is not available in this build");
    writeLine(stderr, QStringLiteral("[CLI] ") + skipped);
    return skipped;
}

int connectCommand(const AgentOptions &) { return unavailable("connect"); }
int getSignature(const AgentOptions &) { return unavailable("get-signature"); }
int getFirmware(const AgentOptions &) { return unavailable("get-firmware"); }
int getConfigError(const AgentOptions &) { return unavailable("get-config-error"); }
int sendConsole(const AgentOptions &) { return unavailable("send-console"); }
int sendIniCommand(const AgentOptions &) { return unavailable("send-command"); }
int burnTune(const AgentOptions &) { return unavailable("burn"); }
int syncTune(const AgentOptions &) { return unavailable("sync"); }
int readTune(const AgentOptions &) { return unavailable("read-tune"); }
int readChannels(const AgentOptions &) { return unavailable("read-channels"); }
int recordDatalog(const AgentOptions &) { return unavailable("datalog"); }

} // namespace vl::cli

#endif
