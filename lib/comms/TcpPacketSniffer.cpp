#include "comms/TcpPacketSniffer.h"

#include "comms/CommandTemplate.h"
#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"
#include "comms/ReadRequests.h"
#include "comms/TrafficDecoder.h"

#include "base/Crc32.h"
#include "ini/IniFile.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vl::comms {
namespace {

constexpr char kProbeBytes[] = "FSQV";
constexpr quint8 kStatusUnrecognized = 0x83;
// The signature queries for a definition that names none of its own, in
// the order the program's own connect asks them.
constexpr char kDefaultSignatureQueries[] = "QS";
// Bytes a signature answer may carry after the signature.
constexpr int kAnswerTrail = 4;
// The shortest and the longest text that the proxy takes for another
// firmware's signature when it tells why a wait failed.
constexpr int kShortestSignature = 4;
constexpr int kLongestSignature = 64;
// The ECU's last bytes since the proxy's query that are kept to tell why a
// wait failed: room for the longest such answer framed.
constexpr int kSinceQueryKept = 512;
// Bytes kept before a possible plain answer, to tell whether it lies inside
// a reply frame (its two length bytes and its status).
constexpr int kFrameLead = 3;

bool isAnswerTrail(char byte)
{
    return byte == '\0' || byte == ' ' || byte == '\r' || byte == '\n';
}

bool isPrintable(char byte)
{
    return byte >= ' ' && byte <= '~';
}

// text without its terminating bytes when the rest is printable and of a
// signature's length; empty otherwise.
QByteArray signatureText(QByteArrayView text)
{
    while (!text.isEmpty() && isAnswerTrail(text.back()))
        text.chop(1);
    if (text.size() < kShortestSignature || text.size() > kLongestSignature
        || !std::all_of(text.begin(), text.end(), isPrintable))
        return {};
    return text.toByteArray();
}

// A plain request begins with a letter; a frame with its length, which for
// every frame up to 16 KiB is not one.
bool isAsciiLetter(char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

quint32 frameLengthAt(const QByteArray &bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 8) | quint8(bytes[at + 1]);
}

bool isRawProbe(const QByteArray &chunk)
{
    return chunk.size() == 1 && chunk.at(0) != '\0' && std::strchr(kProbeBytes, chunk.at(0)) != nullptr;
}

QString noAnswerMessage()
{
    return QStringLiteral("No answer from the ECU — client disconnected to keep answers in order");
}

QString stepWaitMessage(int waitMs)
{
    return QStringLiteral("Client connected. It waits until the ECU link is back in step: the proxy asks the ECU for "
                          "its signature before the client's first request passes and throws away what the ECU sends "
                          "up to that answer and for %1 s after it, for at most %2 s in all.")
        .arg(TcpPacketSniffer::kRepeatWaitMs / 1000.0)
        .arg(waitMs / 1000.0);
}

QString noAnswerToQueryMessage(int waitMs)
{
    return QStringLiteral("Client disconnected: the ECU did not answer the proxy's signature query within %1 s, so "
                          "what it sends would not answer the client's requests. Check the ECU, then connect again.")
        .arg(waitMs / 1000.0);
}

QString otherSignatureMessage(const QByteArray &answer, const QByteArray &expected)
{
    return QStringLiteral("Client disconnected: the ECU answered the proxy's signature query with \"%1\", not the "
                          "definition's \"%2\", so the proxy cannot tell when the ECU link is back in step. Open the "
                          "project with the definition of the ECU's firmware.")
        .arg(QString::fromLatin1(answer), QString::fromLatin1(expected));
}

QString noSignatureMessage()
{
    return QStringLiteral("Client disconnected: the definition gives no signature, so the proxy cannot know the "
                          "ECU's answer to its signature query and bring the link back in step after the last "
                          "client. Stop the proxy and start it again to serve another client.");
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
    resetStep();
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
        forgetLostQueries();
        m_clientWaits = m_outOfStep || settling();
        if (!m_clientWaits) {
            emitState(QStringLiteral("Client connected. Velmora polling is paused."));
            continue;
        }
        // A query under way (or its answer just come) bounds the wait from
        // now; otherwise the wait begins with the query, once the client
        // asks something.
        m_stepWait.invalidate();
        if (!m_queriesOwed.isEmpty() || settling())
            m_stepWait.start();
        emitState(stepWaitMessage(m_stepWaitMs));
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

// Follows the bytes written to the ECU, the clients' and the proxy's own,
// through its request frames, keeping those of a frame not yet whole. True
// when they end in bytes that are no frame (a plain request, a broken
// frame): where those end cannot be told from the bytes.
bool TcpPacketSniffer::followRequestsWritten(const QByteArray &written)
{
    m_ecuRequest += written;
    while (!m_ecuRequest.isEmpty()) {
        qsizetype frameSize = 0;
        const FrameRead read = isAsciiLetter(m_ecuRequest.at(0)) ? FrameRead::NotAFrame
                                                                  : readRequestFrame(m_ecuRequest, frameSize);
        if (read == FrameRead::Incomplete)
            return false;
        if (read == FrameRead::NotAFrame) {
            m_ecuRequest.clear();
            return true;
        }
        m_ecuRequest.remove(0, frameSize);
    }
    return false;
}

qsizetype TcpPacketSniffer::findSignatureAnswer(const QByteArray &bytes, const QByteArray &signature, bool framed,
                                                qsizetype *keepFrom)
{
    *keepFrom = bytes.size();
    if (signature.isEmpty())
        return -1;
    const qsizetype shortest = 1 + signature.size();
    const auto isFrameLength = [&](quint32 length) {
        return length >= quint32(shortest) && length <= quint32(shortest + kAnswerTrail);
    };
    const QByteArray framedAnswer = QByteArray(1, '\0') + signature;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!framed) {
            const qsizetype have = qMin(signature.size(), bytes.size() - i);
            if (QByteArrayView(bytes).sliced(i, have) != QByteArrayView(signature).first(have))
                continue;
            if (have < signature.size()) {
                *keepFrom = i;
                return -1;
            }
            // The same text as the payload of a reply frame answers
            // someone else's framed query.
            if (i >= kFrameLead && bytes.at(i - 1) == '\0' && isFrameLength(frameLengthAt(bytes, i - kFrameLead)))
                continue;
            qsizetype end = i + signature.size();
            while (end < bytes.size() && end < i + signature.size() + kAnswerTrail && isAnswerTrail(bytes.at(end)))
                ++end;
            return end;
        }
        if (bytes.size() - i < 2) {
            *keepFrom = i;
            return -1;
        }
        const quint32 length = frameLengthAt(bytes, i);
        if (!isFrameLength(length))
            continue;
        const QByteArrayView payload = QByteArrayView(bytes).sliced(i + 2, qMin<qsizetype>(length, bytes.size() - i - 2));
        const qsizetype compared = qMin(payload.size(), framedAnswer.size());
        if (payload.first(compared) != QByteArrayView(framedAnswer).first(compared))
            continue;
        if (!std::all_of(payload.begin() + compared, payload.end(), isAnswerTrail))
            continue;
        if (bytes.size() - i - 2 < qsizetype(length) + 4) {
            *keepFrom = i;
            return -1;
        }
        return i + 2 + qsizetype(length) + 4;
    }
    return -1;
}

QByteArray TcpPacketSniffer::signatureQueryAnswer(const QByteArray &bytes, bool framed, int queries)
{
    // The answers that read as a signature, in the order they came.
    QList<QByteArray> answers;
    if (!framed) {
        // Plain answers are told apart only by the ends between them: the
        // last runs of printable text, each ended by its terminating bytes.
        qsizetype end = bytes.size();
        while (answers.size() < qMax(1, queries)) {
            qsizetype begin = end;
            while (begin > 0 && isAnswerTrail(bytes.at(begin - 1)))
                --begin;
            const bool ended = begin < end && std::any_of(bytes.begin() + begin, bytes.begin() + end,
                                                          [](char byte) { return !isPrintable(byte); });
            if (!answers.isEmpty() && !ended)
                break;
            end = begin;
            while (begin > 0 && isPrintable(bytes.at(begin - 1)))
                --begin;
            QByteArray text = signatureText(QByteArrayView(bytes).sliced(begin, end - begin));
            if (text.isEmpty())
                break;
            answers.prepend(std::move(text));
            end = begin;
        }
    } else {
        for (qsizetype i = 0; i + 3 <= bytes.size(); ++i) {
            const qsizetype length = frameLengthAt(bytes, i);
            if (length < 1 + kShortestSignature || length > 1 + kLongestSignature + kAnswerTrail
                || bytes.size() - i < length + 6 || bytes.at(i + 2) != '\0')
                continue;
            if (QByteArray text = signatureText(QByteArrayView(bytes).sliced(i + 3, length - 1)); !text.isEmpty())
                answers.append(std::move(text));
        }
    }
    if (answers.isEmpty())
        return {};
    // The queries were answered in the order they went out: with an answer
    // to each, the first query's is that many from the end; an ECU that
    // answered fewer of them with a signature gave its signature last.
    return answers.size() >= queries ? answers.at(answers.size() - qMax(1, queries)) : answers.last();
}

QByteArray TcpPacketSniffer::failingRest(const QByteArray &begun)
{
    if (begun.isEmpty())
        return {};
    QByteArray frame = begun;
    if (frame.size() == 1)
        frame.append(char(frame.at(0) == '\0' ? 1 : 0));
    const qsizetype length = frameLengthAt(frame, 0);
    const qsizetype whole = length + 6;
    if (frame.size() < whole)
        frame.append(QByteArray(whole - frame.size(), '\0'));
    const quint32 crc = crc32(frame.constData() + 2, length);
    // Every CRC byte still to come differs from the right one, and at least
    // one is still to come. No byte added is a letter: an ECU that gave up
    // the frame already would read them as requests of their own.
    for (int k = 0; k < 4; ++k) {
        const qsizetype at = 2 + length + k;
        if (at >= begun.size())
            frame[at] = char(quint8(crc >> (24 - 8 * k)) == 0 ? 0xFF : 0x00);
    }
    return frame.mid(begun.size());
}

void TcpPacketSniffer::markOutOfStep()
{
    if (m_outOfStep)
        return;
    m_outOfStep = true;
    m_thrownAway = 0;
    m_inStepSince.invalidate();
}

// Whether the waiting client's first request is a frame; nothing until it
// asked something.
std::optional<bool> TcpPacketSniffer::firstRequestFramed() const
{
    const QByteArray head = m_client->peek(kClientChunk);
    if (head.isEmpty())
        return std::nullopt;
    if (isAsciiLetter(head.at(0)))
        return false;
    qsizetype frameSize = 0;
    switch (readRequestFrame(head, frameSize)) {
    case FrameRead::Frame: return true;
    case FrameRead::NotAFrame: return false;
    case FrameRead::Incomplete: break;
    }
    return head.size() >= kClientChunk ? std::optional<bool>(true) : std::nullopt;
}

// The definition's own signature query; without one, those the program's
// own connect asks, either of which the ECU may answer with its signature.
QList<QByteArray> TcpPacketSniffer::signatureQueries() const
{
    const QByteArray query = m_definition ? decodeCommand(m_definition->QueryCommand, 0) : QByteArray();
    if (!query.isEmpty())
        return {query};
    QList<QByteArray> queries;
    for (const char letter : std::string_view(kDefaultSignatureQueries))
        queries.append(QByteArray(1, letter));
    return queries;
}

QByteArray TcpPacketSniffer::expectedSignature() const
{
    return m_definition ? m_definition->Signature.trimmed().toLatin1() : QByteArray();
}

// Queues the signature query, after the bytes that make an unfinished
// request frame at the ECU fail.
void TcpPacketSniffer::queueSignatureQuery(bool framed)
{
    if (const QByteArray rest = failingRest(m_ecuRequest); !rest.isEmpty()) {
        m_proxyToEcu.append(rest);
        recordProxyBytes(rest, QStringLiteral("End of an unfinished request, with a CRC that fails (%1 bytes)")
                                   .arg(rest.size()));
    }
    // One signature among the answers to them answers the proxy; what the
    // ECU answers to a query after that one comes right after it.
    for (const QByteArray &query : signatureQueries()) {
        const QByteArray bytes = framed ? EcuCommandService::frameCommand(query) : query;
        m_proxyToEcu.append(bytes);
        recordProxyBytes(bytes, QStringLiteral("Signature query of the proxy, to bring the ECU link back in step"));
    }
    m_queriesOwed.append(framed);
    m_lastQueryFramed = framed;
    m_sinceQuery.clear();
    m_ecuSilence.start();
}

// Writes the proxy's own bytes, ahead of any client's, one piece a step so
// that the end of an unfinished frame and the query reach the ECU apart;
// false when the ECU connection failed.
bool TcpPacketSniffer::writeProxyBytes()
{
    if (m_proxyToEcu.isEmpty())
        return true;
    QByteArray &piece = m_proxyToEcu.first();
    const qint64 written = m_connection->write(piece);
    if (written <= 0 || written > piece.size()) {
        // What did not go out is never answered.
        m_proxyToEcu.clear();
        m_queriesOwed.clear();
        dropClient(QStringLiteral("ECU write failed"));
        return false;
    }
    followRequestsWritten(piece.left(written));
    piece.remove(0, written);
    if (piece.isEmpty())
        m_proxyToEcu.removeFirst();
    return true;
}

// Reads and throws away what the ECU sends while no client is served,
// searching it for the answers to the proxy's queries: once the last one
// has come the link is in step, and what came with it is thrown away too,
// as it answers nothing the next client asked. Bytes the ECU sends unasked
// put the link out of step.
void TcpPacketSniffer::readEcuWhileOutOfStep()
{
    const qint64 available = m_connection->bytesAvailable();
    if (available <= 0)
        return;
    const QByteArray bytes = m_connection->read(qMin<qint64>(available, kEcuChunk));
    if (bytes.isEmpty())
        return;
    m_ecuSilence.start();
    m_plainUnanswered = false;
    if (m_queriesOwed.isEmpty()) {
        // Right after its answer the ECU may send an answer again: until
        // the waiting client is served, what comes is thrown away and
        // leaves the link in step.
        if (!(m_clientWaits && m_inStepSince.isValid()))
            markOutOfStep();
        m_thrownAway += bytes.size();
        return;
    }
    m_thrownAway += bytes.size();
    m_sinceQuery = (m_sinceQuery + bytes).right(kSinceQueryKept);
    m_stepBuffer += bytes;
    const QByteArray signature = expectedSignature();
    while (!m_queriesOwed.isEmpty()) {
        qsizetype keepFrom = 0;
        const qsizetype end = findSignatureAnswer(m_stepBuffer, signature, m_queriesOwed.first(), &keepFrom);
        if (end < 0) {
            m_stepBuffer.remove(0, qMax<qsizetype>(0, keepFrom - kFrameLead));
            return;
        }
        m_stepBuffer.remove(0, end);
        m_queriesOwed.removeFirst();
    }
    // The ECU answered the query: it holds no request begun before.
    m_stepBuffer.clear();
    m_ecuRequest.clear();
    m_outOfStep = false;
    m_inStepSince.start();
}

// A query the ECU has left unanswered while it sent nothing for so long is
// lost; the next wait sends another.
void TcpPacketSniffer::forgetLostQueries()
{
    if (!m_queriesOwed.isEmpty() && m_ecuSilence.hasExpired(kQueryLostMs))
        m_queriesOwed.clear();
}

// The ECU answered the query so recently that it may still send an answer
// again.
bool TcpPacketSniffer::settling() const
{
    return m_inStepSince.isValid() && !m_inStepSince.hasExpired(kRepeatWaitMs);
}

// Why the link did not come back in step within the wait.
QString TcpPacketSniffer::stepFailure() const
{
    const QByteArray answer =
        signatureQueryAnswer(m_sinceQuery, m_lastQueryFramed, int(signatureQueries().size()));
    const QByteArray expected = expectedSignature();
    if (!answer.isEmpty() && answer != expected)
        return otherSignatureMessage(answer, expected);
    return noAnswerToQueryMessage(m_stepWaitMs);
}

// One step of a client's wait for the link; true once it is served.
bool TcpPacketSniffer::bringInStep()
{
    // An ECU silent that long since the query lost it; one that sent
    // anything may still answer it, before it answers another. Once the
    // wait began, it is bounded by that query: none goes out again.
    if (!m_stepWait.isValid())
        forgetLostQueries();
    // After a plain request that may be unfinished the ECU could take a
    // query for part of it: the query waits for the ECU to answer, and
    // without an answer the client is served without one.
    if (m_outOfStep && m_queriesOwed.isEmpty() && m_proxyToEcu.isEmpty() && m_plainUnanswered) {
        readEcuWhileOutOfStep();
        if (m_plainUnanswered && !m_plainWritten.hasExpired(kAnswerWaitMs))
            return false;
        if (m_plainUnanswered) {
            m_plainUnanswered = false;
            m_outOfStep = false;
            m_clientWaits = false;
            emitState(QStringLiteral("Client served without the proxy's signature query: the ECU did not answer "
                                     "the last client's last plain request within %1 s and might take a query for "
                                     "part of it. Velmora polling is paused.")
                          .arg(kAnswerWaitMs / 1000.0));
            return true;
        }
    }
    if (m_outOfStep && m_queriesOwed.isEmpty() && m_proxyToEcu.isEmpty()) {
        if (expectedSignature().isEmpty()) {
            dropClient(noSignatureMessage());
            return false;
        }
        const std::optional<bool> framed = firstRequestFramed();
        if (!framed) {
            readEcuWhileOutOfStep();
            return false;
        }
        queueSignatureQuery(*framed);
        m_stepWait.start();
    }
    if (!writeProxyBytes())
        return false;
    readEcuWhileOutOfStep();
    const bool waitOver = m_stepWait.isValid() && m_stepWait.hasExpired(m_stepWaitMs);
    if (!m_outOfStep) {
        if (settling() && !waitOver)
            return false;
        m_clientWaits = false;
        m_inStepSince.invalidate();
        emitState(QStringLiteral("Client served: the ECU link is back in step, and the %1 bytes the ECU sent up to "
                                 "the answer to the proxy's signature query and up to %2 s after it were thrown away. "
                                 "Velmora polling is paused.")
                      .arg(m_thrownAway)
                      .arg(kRepeatWaitMs / 1000.0));
        m_thrownAway = 0;
        return true;
    }
    if (waitOver)
        dropClient(stepFailure());
    return false;
}

void TcpPacketSniffer::resetStep()
{
    m_outOfStep = false;
    m_queriesOwed.clear();
    m_proxyToEcu.clear();
    m_stepBuffer.clear();
    m_thrownAway = 0;
    m_ecuRequest.clear();
    m_plainUnanswered = false;
    m_clientWaits = false;
    m_stepWait.invalidate();
    m_inStepSince.invalidate();
    m_sinceQuery.clear();
}

void TcpPacketSniffer::clearGate()
{
    m_remoteGate.clear();
    m_answers = {};
    m_refusalWaiting = false;
}

void TcpPacketSniffer::recordProxyBytes(const QByteArray &bytes, const QString &summary)
{
    QVariantMap record = decodeFrame(bytes, false, m_definition);
    record.insert(QStringLiteral("name"), QStringLiteral("Proxy"));
    record.insert(QStringLiteral("summary"), summary);
    capturePacket(record);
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
    if (!writeProxyBytes())
        return;
    if (!m_client) {
        readEcuWhileOutOfStep();
        return;
    }
    // A client that waits for the link keeps its bytes in its socket.
    if (m_clientWaits && !bringInStep())
        return;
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
        // A plain request is known to be whole only when it is one read
        // whose length its command fixes.
        if (followRequestsWritten(sent) && !(m_toEcu.isEmpty() && m_readRequests.isWholeRead(sent))) {
            m_plainUnanswered = true;
            m_plainWritten.start();
        }
        captureChunk(sent, false);
    }
    const qint64 available = m_connection->bytesAvailable();
    if (available > 0 && m_client) {
        const QByteArray bytes = m_connection->read(qMin<qint64>(available, kEcuChunk));
        if (bytes.isEmpty())
            return;
        m_plainUnanswered = false;
        if (m_answers.count > 0 && screensRequests())
            m_answerWait.start();
        if (m_client->write(bytes) != bytes.size()) {
            dropClient(QStringLiteral("Client write failed"));
            return;
        }
        m_rxBytes += bytes.size();
        captureChunk(bytes, true);
        if (m_answers.count > 0 && !m_answers.lost && screensRequests()) {
            followAnswers(m_answers, bytes);
            if (m_answers.lost) {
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
        // What the ECU still sends for it must not reach the next client.
        if (m_clientReachedEcu)
            markOutOfStep();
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
    resetStep();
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
