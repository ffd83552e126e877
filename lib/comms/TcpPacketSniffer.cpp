#include "comms/TcpPacketSniffer.h"

#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"
#include "comms/ReadRequests.h"
#include "comms/TrafficDecoder.h"

#include "base/Crc32.h"
#include "ini/IniFile.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>

namespace vl::comms {
namespace {

constexpr char kProbeBytes[] = "FSQV";
constexpr quint8 kStatusUnrecognized = 0x83;

bool isRawProbe(const QByteArray &chunk)
{
    return chunk.size() == 1 && chunk.at(0) != '\0' && std::strchr(kProbeBytes, chunk.at(0)) != nullptr;
}

QString noAnswerMessage()
{
    return QStringLiteral("No answer from the ECU — client disconnected to keep answers in order");
}

enum class FrameRead { Incomplete, Frame, NotAFrame };

// Reads the request frame at the front of bytes: a length of 1 up to the
// largest frame, the payload and its big-endian CRC-32. Anything else there
// (an unframed request, a made-up length, a wrong CRC) is not a frame.
FrameRead readRequestFrame(const QByteArray &bytes, qsizetype &frameSize)
{
    if (bytes.size() < 2)
        return FrameRead::Incomplete;
    const int length = (quint8(bytes[0]) << 8) | quint8(bytes[1]);
    if (length < 1 || length > kMaxDecodedFrameLength)
        return FrameRead::NotAFrame;
    if (bytes.size() < length + 6)
        return FrameRead::Incomplete;
    quint32 crc = 0;
    for (int i = 0; i < 4; ++i)
        crc = (crc << 8) | quint8(bytes[2 + length + i]);
    if (crc != crc32(bytes.constData() + 2, length))
        return FrameRead::NotAFrame;
    frameSize = length + 6;
    return FrameRead::Frame;
}

} // namespace

TcpPacketSniffer::TcpPacketSniffer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_server->setMaxPendingConnections(2);
    connect(m_server, &QTcpServer::newConnection, this, &TcpPacketSniffer::acceptClients);
    // Children, so that they follow the proxy onto the thread its owner
    // moves to.
    m_pumpTimer.setParent(this);
    m_flushTimer.setParent(this);
    m_pumpTimer.setInterval(1);
    m_pumpTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pumpTimer, &QTimer::timeout, this, &TcpPacketSniffer::pump);
    m_flushTimer.setInterval(100);
    connect(&m_flushTimer, &QTimer::timeout, this, &TcpPacketSniffer::flushPackets);
}

TcpPacketSniffer::~TcpPacketSniffer()
{
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
    }
}

bool TcpPacketSniffer::isListening() const
{
    return m_server->isListening();
}

quint16 TcpPacketSniffer::serverPort() const
{
    return m_server->isListening() ? m_server->serverPort() : 0;
}

void TcpPacketSniffer::setNextClientWaits(int quietMs, int longestMs, int owedSilenceMs)
{
    m_quietMs = quietMs;
    m_nextClientWaitMs = longestMs;
    m_owedSilenceMs = owedSilenceMs;
}

void TcpPacketSniffer::emitState(const QString &message)
{
    emit stateChanged(m_server->isListening(), m_client != nullptr, int(serverPort()), message);
}

bool TcpPacketSniffer::start(EcuConnection *connection, const ini::IniFile *definition, quint16 port, bool allowLan)
{
    if (m_server->isListening())
        return false;
    if (!connection || connection->status() != ConnectionStatus::Connected) {
        emitState(QStringLiteral("Connect to an ECU before starting the proxy."));
        return false;
    }
    const QHostAddress address = allowLan ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    if (!m_server->listen(address, port)) {
        emitState(QStringLiteral("Listen failed: ") + m_server->errorString());
        return false;
    }
    m_connection = connection;
    m_definition = definition;
    m_readRequests = ReadRequests(definition);
    m_txBytes = 0;
    m_rxBytes = 0;
    m_capturedBytes = 0;
    m_discarded = 0;
    m_packets.clear();
    m_clientToEcuBuffer.clear();
    m_ecuToClientBuffer.clear();
    m_rawProbeMode = false;
    endDiscarding();
    m_pumpTimer.start();
    m_flushTimer.start();
    emitState(QStringLiteral("Listening. Connect the client app to this TCP port."));
    return true;
}

bool TcpPacketSniffer::peerAllowed(const QTcpSocket *socket) const
{
    const QHostAddress peer = socket->peerAddress();
    if (!isRemotePeer(peer))
        return true;
    for (const QHostAddress &allowed : m_allowedPeers) {
        if (allowed.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

bool TcpPacketSniffer::isRemotePeer(const QHostAddress &peer) const
{
    return !peer.isLoopback();
}

void TcpPacketSniffer::acceptClients()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (m_client) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (!peerAllowed(socket)) {
            const QString peer = socket->peerAddress().toString();
            socket->abort();
            socket->deleteLater();
            emit peerRefused(peer);
            emitState(QStringLiteral("Refused %1: not allowed in this session.").arg(peer));
            continue;
        }
        m_client = socket;
        m_clientIsRemote = isRemotePeer(socket->peerAddress());
        clearGate();
        m_clientReachedEcu = false;
        socket->setReadBufferSize(kClientReadBuffer);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_toEcu.clear();
        m_clientToEcuBuffer.clear();
        m_ecuToClientBuffer.clear();
        m_rawProbeMode = false;
        connect(socket, &QTcpSocket::disconnected, this, &TcpPacketSniffer::onClientDisconnected);
        connect(socket, &QTcpSocket::readyRead, this, &TcpPacketSniffer::pump);
        m_clientWaits = nextClientWaits();
        if (m_clientWaits && m_owed.count > 0) {
            emitState(QStringLiteral("Client connected. It waits until the ECU has sent the %1 the last client is "
                                     "still owed, or has been silent for %2 s.")
                          .arg(m_owed.count == 1 ? QStringLiteral("answer") : QStringLiteral("%1 answers").arg(m_owed.count))
                          .arg(m_owedSilenceMs / 1000.0));
        } else if (m_clientWaits) {
            emitState(QStringLiteral("Client connected. It waits while the ECU finishes answering the last client "
                                     "(at most %1 s).")
                          .arg(m_nextClientWaitMs / 1000.0));
        } else {
            emitState(servedMessage());
        }
    }
}

void TcpPacketSniffer::onClientDisconnected()
{
    if (sender() != m_client)
        return;
    dropClient(QStringLiteral("Client disconnected. Waiting for another client."));
}

bool TcpPacketSniffer::screensRequests() const
{
    return m_clientIsRemote && !m_allowRemoteEcuChanges;
}

// Moves the remote peer's screened bytes to the ECU queue. While the peer
// may not change the ECU its stream is read frame by frame across reads: a
// whole frame with a good CRC passes when its payload is one of the reads,
// and any other is answered locally as an unknown command; an unfinished
// frame waits for the rest; bytes that are no frame are dropped with
// everything held after them, as no frame boundary in them can be trusted.
// So the ECU only ever sees whole frames that read. A refusal goes out only
// once every frame passed before it is answered; until then it stays at the
// front of the gate, and the frames behind it wait with it.
QByteArray TcpPacketSniffer::screenRemoteRequests()
{
    QByteArray passed;
    if (!screensRequests()) {
        passed.swap(m_remoteGate);
        m_refusalWaiting = false;
        return passed;
    }
    bool waiting = false;
    for (;;) {
        qsizetype frameSize = 0;
        const FrameRead read = readRequestFrame(m_remoteGate, frameSize);
        if (read == FrameRead::Incomplete)
            break;
        if (read == FrameRead::NotAFrame) {
            recordBlocked(m_remoteGate, QStringLiteral("unframed bytes or an invalid frame (%1 bytes)")
                                            .arg(m_remoteGate.size()));
            m_remoteGate.clear();
            break;
        }
        const QByteArray frame = m_remoteGate.left(frameSize);
        if (m_readRequests.allows(frame.mid(2, frameSize - 6))) {
            m_remoteGate.remove(0, frameSize);
            passed += frame;
            m_unsentFrames.append(frameSize);
            ++m_answers.count;
            continue;
        }
        if (m_answers.count > 0) {
            waiting = true;
            break;
        }
        m_remoteGate.remove(0, frameSize);
        recordBlocked(frame, decodeFrame(frame, false, m_definition).value(QStringLiteral("summary")).toString());
        if (m_client)
            m_client->write(EcuCommandService::frameCommand(QByteArray(1, char(kStatusUnrecognized))));
    }
    if (waiting && !m_refusalWaiting)
        m_answerWait.start();
    m_refusalWaiting = waiting;
    return passed;
}

// Follows the ECU's bytes through the reply frames of the answers due: each
// is a 2-byte length of at least 1, that many bytes and a 4-byte CRC (whose
// convention does not matter here). Bytes while no answer is due are not
// followed. Gives how many bytes belong to the answers due; when the bytes
// are no reply frame the answers can no longer be told apart: they are
// then lost, and the count ends where that frame began.
qsizetype TcpPacketSniffer::followAnswers(AnswersDue &answers, const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && answers.count > 0) {
        if (answers.left > 0) {
            const qint64 taken = qMin<qint64>(answers.left, bytes.size() - i);
            answers.left -= taken;
            i += taken;
            if (answers.left == 0)
                --answers.count;
            continue;
        }
        answers.header += bytes.at(i++);
        if (answers.header.size() < 2)
            continue;
        const int length = (quint8(answers.header[0]) << 8) | quint8(answers.header[1]);
        answers.header.clear();
        if (length < 1) {
            answers.lost = true;
            return qMax<qsizetype>(0, i - 2);
        }
        answers.left = length + 4;
    }
    return i;
}

// Counts off the passed frames that the written bytes finish.
void TcpPacketSniffer::takePassedFramesSent(qint64 written)
{
    while (written > 0 && !m_unsentFrames.isEmpty()) {
        qsizetype &front = m_unsentFrames.first();
        const qint64 taken = qMin<qint64>(front, written);
        front -= taken;
        written -= taken;
        m_unsentFrontBegun = front > 0;
        if (front == 0)
            m_unsentFrames.removeFirst();
    }
}

// Counts the request frames an unscreened peer's written bytes finish, so
// that its answers can be followed; once it sent anything that is no whole
// frame with a good CRC (a raw probe, a broken frame), they cannot be.
void TcpPacketSniffer::countRequestsSent(const QByteArray &sent)
{
    if (screensRequests() || m_answers.lost)
        return;
    m_requestSent += sent;
    for (;;) {
        qsizetype frameSize = 0;
        const FrameRead read = readRequestFrame(m_requestSent, frameSize);
        if (read == FrameRead::Incomplete)
            return;
        if (read == FrameRead::NotAFrame) {
            m_answers.lost = true;
            m_requestSent.clear();
            return;
        }
        m_requestSent.remove(0, frameSize);
        ++m_answers.count;
    }
}

// The client goes: what the ECU still owes it must not reach the next one.
// It is owed the answers to its frames that reached the ECU, whole or in
// part, when they could be followed; a peer is only served with nothing
// owed, so no count is ever carried from one peer to the next. Any client
// but a read-only peer that sent the ECU anything, and a read-only peer
// whose answers could not be followed, may also be owed anything else. A
// client that sent the ECU nothing is owed nothing.
void TcpPacketSniffer::keepAnswersOwed()
{
    if (!m_clientReachedEcu)
        return;
    if (!screensRequests() || m_answers.lost)
        m_discardUntilQuiet = true;
    if (!m_answers.lost) {
        const qint64 unsent = screensRequests() ? m_unsentFrames.size() - (m_unsentFrontBegun ? 1 : 0) : 0;
        const qint64 owed = m_answers.count - unsent;
        if (owed > 0) {
            m_owed = m_answers;
            m_owed.count = owed;
        }
    }
    m_ecuQuiet.start();
    m_sincePeerWent.start();
}

// The ECU's bytes without the answers owed to peers that went, which are
// counted off as they come. When they can no longer be followed, lost is
// set and what follows is given back as it stands.
QByteArray TcpPacketSniffer::takeOwedOff(const QByteArray &bytes, bool *lost)
{
    *lost = false;
    if (m_owed.count == 0)
        return bytes;
    const qsizetype owed = followAnswers(m_owed, bytes);
    if (m_owed.lost) {
        *lost = true;
        m_owed = {};
    }
    return bytes.mid(owed);
}

// Reads and drops what the ECU sends while no client is served. Bytes that
// are no reply frame while answers are owed leave them uncounted: the
// wait then lasts until the ECU is quiet.
void TcpPacketSniffer::discardEcuBytes()
{
    const qint64 available = m_connection->bytesAvailable();
    if (available <= 0)
        return;
    const QByteArray bytes = m_connection->read(qMin<qint64>(available, kEcuChunk));
    if (bytes.isEmpty())
        return;
    m_ecuQuiet.start();
    bool lost = false;
    takeOwedOff(bytes, &lost);
    if (lost)
        m_discardUntilQuiet = true;
}

// Whether the next client still waits for answers owed to the peer that
// went: while counted ones are due, until the ECU has been silent long
// enough to give them up; while uncounted ones may come, until the ECU is
// quiet or the longest wait is over.
bool TcpPacketSniffer::nextClientWaits()
{
    if (m_owed.count > 0 && m_ecuQuiet.hasExpired(m_owedSilenceMs)) {
        m_givenUp = m_owed.count;
        m_owed = {};
    }
    if (m_discardUntilQuiet && m_ecuQuiet.hasExpired(m_quietMs))
        m_discardUntilQuiet = false;
    if (m_owed.count > 0)
        return true;
    return m_discardUntilQuiet && !m_sincePeerWent.hasExpired(m_nextClientWaitMs);
}

// The client that waited is served: the state says how its wait ended.
void TcpPacketSniffer::endNextClientWait()
{
    m_clientWaits = false;
    if (m_discardUntilQuiet && m_givenUp == 0) {
        m_discardUntilQuiet = false;
        emitState(QStringLiteral("Client served after %1 s: the ECU kept sending after the last client left, and "
                                 "what it still sends reaches this client.")
                      .arg(m_nextClientWaitMs / 1000.0));
        return;
    }
    m_discardUntilQuiet = false;
    emitState(servedMessage());
}

// The state of a client served now; once, it tells of answers given up.
QString TcpPacketSniffer::servedMessage()
{
    if (m_givenUp == 0)
        return QStringLiteral("Client connected. Velmora polling is paused.");
    const QString answers = m_givenUp == 1 ? QStringLiteral("1 answer") : QStringLiteral("%1 answers").arg(m_givenUp);
    m_givenUp = 0;
    return QStringLiteral("Client served: the ECU was silent for %1 s and never sent %2 the last client was owed; "
                          "they are given up.")
        .arg(m_owedSilenceMs / 1000.0)
        .arg(answers);
}

void TcpPacketSniffer::endDiscarding()
{
    m_owed = {};
    m_givenUp = 0;
    m_discardUntilQuiet = false;
    m_clientWaits = false;
}

void TcpPacketSniffer::clearGate()
{
    m_remoteGate.clear();
    m_requestSent.clear();
    m_answers = {};
    m_unsentFrames.clear();
    m_unsentFrontBegun = false;
    m_refusalWaiting = false;
}

void TcpPacketSniffer::recordBlocked(const QByteArray &bytes, const QString &what)
{
    QVariantMap record = decodeFrame(bytes, false, m_definition);
    record.insert(QStringLiteral("name"), QStringLiteral("Blocked"));
    record.insert(QStringLiteral("summary"), QStringLiteral("Refused for a peer on another host: ") + what);
    capturePacket(record);
}

void TcpPacketSniffer::pump()
{
    if (m_pumping)
        return;
    m_pumping = true;
    const auto done = qScopeGuard([this] { m_pumping = false; });

    if (!m_connection || m_connection->status() != ConnectionStatus::Connected) {
        stop();
        emitState(QStringLiteral("ECU disconnected — proxy stopped"));
        return;
    }
    // A client taken while the last one's answers still come waits, its
    // bytes in its socket.
    if (!m_client || nextClientWaits()) {
        discardEcuBytes();
        return;
    }
    if (m_clientWaits)
        endNextClientWait();
    if (m_client->bytesToWrite() > kMaxClientBacklog) {
        dropClient(QStringLiteral("Client too slow — disconnected to bound buffering"));
        return;
    }
    if (m_refusalWaiting && m_answerWait.hasExpired(kAnswerWaitMs)) {
        dropClient(noAnswerMessage());
        return;
    }
    // While a refusal waits the peer's further bytes stay in its socket.
    if (m_toEcu.isEmpty() && !m_refusalWaiting && m_client->bytesAvailable() > 0) {
        const QByteArray bytes = m_client->read(kClientChunk);
        if (m_clientIsRemote) {
            m_remoteGate += bytes;
            m_toEcu = screenRemoteRequests();
        } else {
            m_toEcu = bytes;
        }
    }
    if (!m_toEcu.isEmpty()) {
        const qint64 written = m_connection->write(m_toEcu);
        if (written <= 0 || written > m_toEcu.size()) {
            dropClient(QStringLiteral("ECU write failed"));
            return;
        }
        const QByteArray sent = m_toEcu.left(written);
        m_toEcu.remove(0, written);
        m_txBytes += written;
        m_clientReachedEcu = true;
        takePassedFramesSent(written);
        countRequestsSent(sent);
        captureChunk(sent, false);
    }
    const qint64 available = m_connection->bytesAvailable();
    if (available > 0 && m_client) {
        const QByteArray read = m_connection->read(qMin<qint64>(available, kEcuChunk));
        if (read.isEmpty())
            return;
        if (m_answers.count > 0 && screensRequests())
            m_answerWait.start();
        bool lost = false;
        const QByteArray bytes = takeOwedOff(read, &lost);
        // Answers owed to a peer that went could no longer be told from
        // this peer's: a read-only peer's could then not be kept in order.
        if (lost && screensRequests() && m_answers.count > 0) {
            m_answers.lost = true;
            dropClient(noAnswerMessage());
            return;
        }
        if (bytes.isEmpty())
            return;
        if (m_client->write(bytes) != bytes.size()) {
            dropClient(QStringLiteral("Client write failed"));
            return;
        }
        m_rxBytes += bytes.size();
        captureChunk(bytes, true);
        if (m_answers.count > 0 && !m_answers.lost) {
            followAnswers(m_answers, bytes);
            // An unscreened peer's answers are only followed for the next
            // one's sake: once they cannot be, it is served on as before.
            if (m_answers.lost && screensRequests()) {
                dropClient(noAnswerMessage());
                return;
            }
            // The answers before a waiting refusal are out: it follows them.
            if (m_refusalWaiting && m_answers.count == 0)
                m_toEcu += screenRemoteRequests();
        }
    }
}

void TcpPacketSniffer::captureChunk(const QByteArray &chunk, bool fromEcu)
{
    const auto rawProbe = [&] {
        QVariantMap record = decodeFrame(chunk, fromEcu, m_definition);
        record.insert(QStringLiteral("name"), QStringLiteral("Raw probe"));
        record.insert(QStringLiteral("summary"), QString::fromLatin1(chunk));
        capturePacket(record);
    };
    if (!fromEcu) {
        if (m_clientToEcuBuffer.isEmpty() && isRawProbe(chunk)) {
            m_rawProbeMode = true;
            rawProbe();
            return;
        }
        m_rawProbeMode = false;
        for (const QVariantMap &record : decodeStream(m_clientToEcuBuffer, chunk, false, m_definition))
            capturePacket(record);
        return;
    }
    if (m_rawProbeMode) {
        rawProbe();
        return;
    }
    for (const QVariantMap &record : decodeStream(m_ecuToClientBuffer, chunk, true, m_definition))
        capturePacket(record);
}

void TcpPacketSniffer::capturePacket(const QVariantMap &record)
{
    m_capturedBytes += record.value(QStringLiteral("raw")).toByteArray().size();
    m_packets.append(record);
    while (m_packets.size() > kMaxPackets || m_capturedBytes > kMaxCapturedBytes) {
        m_capturedBytes -= m_packets.takeFirst().toMap().value(QStringLiteral("raw")).toByteArray().size();
        ++m_discarded;
    }
}

void TcpPacketSniffer::flushPartialFrames()
{
    for (const bool fromEcu : {false, true}) {
        QByteArray &buffer = fromEcu ? m_ecuToClientBuffer : m_clientToEcuBuffer;
        const QByteArray bytes = buffer;
        buffer.clear();
        if (bytes.isEmpty())
            continue;
        QVariantMap record = decodeFrame(bytes, fromEcu, m_definition);
        record.insert(QStringLiteral("name"), QStringLiteral("Incomplete / raw"));
        record.insert(QStringLiteral("summary"), QStringLiteral("Unframed or partial packet (%1 bytes)").arg(bytes.size()));
        capturePacket(record);
    }
}

void TcpPacketSniffer::dropClient(const QString &message)
{
    flushPartialFrames();
    if (QTcpSocket *client = m_client) {
        keepAnswersOwed();
        m_client = nullptr;
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
    m_toEcu.clear();
    clearGate();
    m_clientWaits = false;
    emitState(message);
}

void TcpPacketSniffer::stop()
{
    if (!m_server->isListening() && !m_connection)
        return;
    m_server->close();
    m_pumpTimer.stop();
    m_flushTimer.stop();
    dropClient(QStringLiteral("Proxy stopped"));
    endDiscarding();
    flushPackets();
    m_connection = nullptr;
    m_definition = nullptr;
    m_allowedPeers.clear();
}

void TcpPacketSniffer::flushPackets()
{
    emit packets(m_packets, m_txBytes, m_rxBytes, m_discarded);
    m_packets.clear();
    m_capturedBytes = 0;
}

} // namespace vl::comms
