/*
 * Checks what the views ask for, passes it on as request signals, and turns the answers into the
 * state behind the properties. A command or proxy request is only asked for here; its outcome
 * comes back later through commandResult or proxyState. Text for the transcript, the controller's
 * own refusals and failures included, goes through consoleReceived, which splits, filters and
 * bounds it. The running and pending flags together block commands and a second start, and
 * proxyState ends the pending phase.
 */
#include "diagnostics/DiagnosticsController.h"

#include "base/FileIo.h"

#include <QRegularExpression>

namespace {

// One Latin-1 line: no line breaks or NUL, and nothing lost in Latin-1.
bool isSingleLatin1Line(const QString &command)
{
    if (command.size() > DiagnosticsController::kCommandLimit)
        return false;
    if (command.contains(QLatin1Char('\n')) || command.contains(QLatin1Char('\r'))
        || command.contains(QChar(0)))
        return false;
    // A character outside Latin-1 does not survive the round trip, so "a → b" compares unequal and
    // is refused, while "set é" passes.
    return QString::fromLatin1(command.toLatin1()) == command;
}

} // namespace

DiagnosticsController::DiagnosticsController(QObject *parent)
    : QObject(parent), m_packets(new PacketLogModel(this))
{
}

QString DiagnosticsController::packetStats() const
{
    // The two counts cover different losses: 3 rows dropped by the model and 7 reported with the
    // batch show as 10. clearPackets resets the model's share only.
    const int discarded = m_packets->discardedCount() + m_proxyDiscarded;
    return QStringLiteral("%1 packets retained · TX %2 bytes · RX %3 bytes · %4 older/display packets discarded")
        .arg(m_packets->rowCount())
        .arg(m_txBytes)
        .arg(m_rxBytes)
        .arg(discarded);
}

void DiagnosticsController::consoleReceived(const QString &text)
{
    if (text.isEmpty())
        return;
    // A backtick ends a line just as a line break does, so the echo of "a`b" takes two lines.
    static const QRegularExpression breaks(QStringLiteral("`|\\r\\n|\\n|\\r"));
    QStringList lines;
    for (const QString &piece : text.split(breaks)) {
        const QString line = piece.trimmed();
        // "msg" must be the whole line, "wave_chart" only its start: "WAVE_CHART,1,2" is dropped,
        // "msg 5" stays.
        if (line.isEmpty() || line.compare(QLatin1String("msg"), Qt::CaseInsensitive) == 0
            || line.startsWith(QLatin1String("wave_chart"), Qt::CaseInsensitive))
            continue;
        lines.append(line);
    }
    if (lines.isEmpty())
        return;
    m_consoleText += lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Cutting well below the limit spares a cut on each further line. The cut counts characters,
    // so the oldest line kept may lack its start.
    if (m_consoleText.size() > kTranscriptLimit)
        m_consoleText = m_consoleText.right(kTranscriptKept);
    emit consoleChanged();
}

void DiagnosticsController::sendCommand(const QString &text)
{
    const QString command = text.trimmed();
    if (command.isEmpty())
        return;
    if (!isSingleLatin1Line(command)) {
        consoleReceived(QStringLiteral("Command must be a single Latin-1 line, at most 4096 characters."));
        return;
    }
    if (proxyReserved()) {
        consoleReceived(QStringLiteral("Stop the packet proxy before sending ECU commands."));
        return;
    }
    // Removing an equal entry first makes a repeated command move to the front instead of
    // appearing twice.
    m_commandHistory.removeAll(command);
    m_commandHistory.prepend(command);
    while (m_commandHistory.size() > kHistoryLimit)
        m_commandHistory.removeLast();
    emit historyChanged();
    // The echo comes before the request, so that output from a directly connected slot lands below
    // it.
    consoleReceived(QStringLiteral("> ") + command);
    emit commandRequested(command);
}

void DiagnosticsController::clearConsole()
{
    m_consoleText.clear();
    emit consoleChanged();
}

void DiagnosticsController::commandResult(const QString &command, bool ok, const QString &error)
{
    if (!ok)
        consoleReceived(QStringLiteral("Command failed [%1]: %2").arg(command, error));
}

void DiagnosticsController::startProxy(int port, bool allowLan)
{
    if (proxyReserved())
        return;
    if (port < 1 || port > 65535) {
        m_proxyStatus = QStringLiteral("Enter a TCP port from 1 to 65535.");
        emit proxyChanged();
        return;
    }
    // Set before the signals go out, so proxyReserved already holds for their receivers.
    // m_proxyPort keeps its value until proxyState reports a port.
    m_proxyPending = true;
    m_proxyStatus = QStringLiteral("Starting proxy…");
    emit proxyChanged();
    emit proxyStartRequested(port, allowLan);
}

void DiagnosticsController::stopProxy()
{
    if (!proxyReserved())
        return;
    // The status text stays as it is until the next report. A start that is still pending can be
    // stopped too.
    m_proxyPending = true;
    emit proxyChanged();
    emit proxyStopRequested();
}

void DiagnosticsController::proxyState(bool running, bool client, int port, const QString &message)
{
    m_proxyRunning = running;
    m_proxyClient = client;
    m_proxyPending = false;
    if (port > 0)
        m_proxyPort = port;
    if (!running)
        m_refusedPeer.clear();
    m_proxyStatus = message;
    emit proxyChanged();
}

void DiagnosticsController::appendPackets(const QVariantList &packets, qlonglong tx, qlonglong rx, int discarded)
{
    m_packets->append(packets);
    // These are running totals that replace the old values; adding them up would count earlier
    // batches again.
    m_txBytes = tx;
    m_rxBytes = rx;
    m_proxyDiscarded = discarded;
    emit packetStatsChanged();
}

void DiagnosticsController::clearPackets()
{
    m_packets->clear();
    emit packetStatsChanged();
}

bool DiagnosticsController::saveConsole(const QString &url)
{
    return saveBytes(url, m_consoleText.toUtf8());
}

bool DiagnosticsController::savePackets(const QString &url)
{
    return saveBytes(url, m_packets->captureJsonLines());
}

bool DiagnosticsController::saveBytes(const QString &url, const QByteArray &bytes)
{
    QString error;
    const QString path = vl::localPathOf(url);
    if (vl::writeFileAtomically(path, bytes, &error))
        return true;
    // The failure goes to the proxy status and the transcript, so a failed saveConsole lengthens
    // the very text it tried to save.
    m_proxyStatus = QStringLiteral("Save failed: %1: %2").arg(path, error);
    emit proxyChanged();
    consoleReceived(m_proxyStatus);
    return false;
}

void DiagnosticsController::peerRefused(const QString &address)
{
    m_refusedPeer = address;
    emit proxyChanged();
}

void DiagnosticsController::allowProxyPeer(const QString &address, bool allowChanges)
{
    if (address.isEmpty() || !m_proxyRunning)
        return;
    m_refusedPeer.clear();
    m_proxyStatus = allowChanges
                        ? QStringLiteral("%1 may connect and change the ECU until the proxy stops.").arg(address)
                        : QStringLiteral("%1 may connect and read until the proxy stops; every other request "
                                         "(writes, burns, console and controller commands) is refused.")
                              .arg(address);
    emit proxyChanged();
    emit proxyPeerAllowed(address, allowChanges);
}
