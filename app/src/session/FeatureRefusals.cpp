// The console, named commands, packet proxy, controller clock and Lua upload
// are not part of this version of the session: each request is answered
// with its one result signal, refusing it.

#include "session/CommsController.h"

#include <QTimer>

namespace {

QString unavailable(const QString &feature)
{
    return QStringLiteral("%1 is not available in this version of Velmora.").arg(feature);
}

} // namespace

void CommsController::uploadLuaScript(int, int, const QByteArray &)
{
    emit luaTransferFinished(false, unavailable(QStringLiteral("Lua upload")));
}

void CommsController::setConsoleOpen(bool open)
{
    if (open)
        emit consoleText(unavailable(QStringLiteral("The ECU console")));
}

void CommsController::sendConsoleCommand(const QString &command)
{
    emit consoleCommandResult(command, false, unavailable(QStringLiteral("The ECU console")));
}

void CommsController::startPacketSniffer(int port, bool)
{
    emit packetSnifferState(false, false, port, unavailable(QStringLiteral("The packet proxy")));
}

// The proxy never listens here, so there is nothing to stop.
void CommsController::stopPacketSniffer() {}

void CommsController::requestSendCommand(const QString &)
{
    emit ecuError(QStringLiteral("Command failed"), unavailable(QStringLiteral("Sending controller commands")));
}

void CommsController::requestRtcRead()
{
    emit rtcRead(false, QDateTime(), unavailable(QStringLiteral("The controller clock")));
}

void CommsController::requestRtcSet(const QDateTime &)
{
    emit rtcSetDone(false, unavailable(QStringLiteral("The controller clock")));
}

void CommsController::queueTextCommand(const QString &command)
{
    emit consoleText(QStringLiteral("Command not sent: %1 %2").arg(unavailable(QStringLiteral("The ECU console")), command));
}

void CommsController::setConsolePollEnabled(bool) {}

void CommsController::consoleTick() {}
