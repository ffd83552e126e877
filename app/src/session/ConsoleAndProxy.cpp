// The ECU's text console, the definition's named controller commands and
// the TCP packet proxy through which another tuning program shares the
// link while this session steps aside.

#include "session/CommsController.h"

#include "comms/RfcConnection.h"
#include "comms/TcpPacketSniffer.h"

#include <QHostAddress>
#include <QTimer>

namespace {

// Sends console text and named commands through m_commands, and hands the connection to
// m_packetProxy and back. Slots that would send first ask proxyListening(), because the proxy then
// owns the link. startPacketSniffer winds down the session's own traffic around the proxy's start.
// stopPacketSniffer drops the link instead of resuming it, so that the tune is compared again
// after a reconnect.
constexpr int kConsolePollTimeoutMs = 500;
constexpr int kConsoleCommandTimeoutMs = 1000;
constexpr int kNamedCommandTimeoutMs = 1000;

} // namespace

void CommsController::setConsoleOpen(bool open)
{
    if (open)
        m_consoleTimer->start();
    else
        m_consoleTimer->stop();
}

void CommsController::consoleTick()
{
    if (m_workOffline || !m_commands.isConnected() || proxyListening())
        return;
    const vl::comms::EcuCommandResult result =
        m_commands.sendCommand(QByteArrayLiteral("G"), 0, kConsolePollTimeoutMs);
    if (result.success && !result.data.isEmpty())
        emit consoleText(QString::fromLatin1(result.data));
}

void CommsController::sendConsoleCommand(const QString &command)
{
    if (m_workOffline || !m_commands.isConnected() || proxyListening()) {
        emit consoleCommandResult(command, false, QStringLiteral("ECU unavailable or reserved by the packet proxy."));
        return;
    }
    // The letter E goes in front of the typed text, so "help" is sent as "Ehelp". The signal below
    // carries the outcome and, on failure, the error; reply data is not passed on.
    const vl::comms::EcuCommandResult result =
        m_commands.sendCommand(QByteArrayLiteral("E") + command.toLatin1(), 0, kConsoleCommandTimeoutMs);
    emit consoleCommandResult(command, result.success, result.success ? QString() : result.errorMessage);
}

void CommsController::queueTextCommand(const QString &command)
{
    if (proxyListening()) {
        emit consoleText(QStringLiteral("Command not sent while packet proxy is running: ") + command);
        return;
    }
    m_liveData.queueTextCommand(command);
}

void CommsController::setConsolePollEnabled(bool enabled)
{
    m_liveData.setConsolePolling(enabled);
}

void CommsController::requestSendCommand(const QString &commandName)
{
    const QString title = QStringLiteral("Command failed");
    if (proxyListening()) {
        emit consoleText(QStringLiteral("Stop the packet proxy before sending commands."));
        return;
    }
    if (!linkConnected() || !m_ini) {
        emit ecuError(title, QStringLiteral("Not connected to ECU"));
        return;
    }
    const QString *text = m_ini->Commands.find(commandName);
    if (!text) {
        emit ecuError(title, QStringLiteral("Command '%1' not found in INI file").arg(commandName));
        return;
    }
    // The definition's text is decoded to raw bytes before it is sent. A success ends silently,
    // while a failure without a message of its own gets a generic one.
    const vl::comms::EcuCommandResult result =
        m_commands.sendCommand(vl::comms::TuneCommsService::decodeCommand(*text, 0), 0, kNamedCommandTimeoutMs);
    if (result.success)
        return;
    emit ecuError(title, result.errorMessage.isEmpty() ? QStringLiteral("Command '%1' failed").arg(commandName)
                                                      : result.errorMessage);
}

void CommsController::startPacketSniffer(int port, bool allowLan)
{
    if (proxyListening())
        return;
    // The port range is checked before the cast to quint16 below, which would turn 65537 into 1.
    if (port < 1 || port > 65535 || m_workOffline || !m_synced || m_canScanIndex >= 0
        || !m_commands.isConnected()) {
        emit packetSnifferState(false, false, port,
                                QStringLiteral("Connect and finish tune synchronization before starting the proxy."));
        return;
    }
    // The fast link is closed before the proxy is given m_connection. If the start then fails, the
    // session cannot go on over the closed link, so the connection is dropped; without a fast link
    // a failed start leaves the session as it was.
    const bool hadFastLink = m_fastLink != nullptr;
    if (hadFastLink) {
        stopPolling();
        m_fastLink->closeLink();
    }
    if (!m_packetProxy->start(m_connection.get(), m_ini, quint16(port), allowLan)) {
        if (hadFastLink)
            dropConnection();
        return;
    }
    m_writePausedWarningShown = false;
    stopLogging();
    stopToothCapture();
    // Waiting tune edits are flushed before polling stops, and leftover input is drained last,
    // once polling can no longer add to it.
    m_liveData.flushAllWrites();
    stopPolling();
    m_commands.drainInput();
}

void CommsController::stopPacketSniffer()
{
    if (!proxyListening())
        return;
    dropConnection();
    setStatus(QStringLiteral("Disconnected"));
    emit packetSnifferState(false, false, 0, QStringLiteral("Proxy stopped — reconnecting and comparing ECU tune"));
}

// The user let a refused peer from another host in: it may connect from now
// until the proxy stops, and, when allowChanges is set, burn and use the
// console through the proxy.
void CommsController::allowProxyPeer(const QString &address, bool allowChanges)
{
    const QHostAddress peer(address);
    if (peer.isNull())
        return;
    // The list is read, extended and set as a whole, so earlier peers stay allowed and a repeated
    // address is not added twice. The change permission is passed without an address, so the
    // latest call's value is the one set.
    QList<QHostAddress> peers = m_packetProxy->allowedPeers();
    if (!peers.contains(peer))
        peers.append(peer);
    m_packetProxy->setAllowedPeers(peers);
    m_packetProxy->setAllowRemoteEcuChanges(allowChanges);
}
