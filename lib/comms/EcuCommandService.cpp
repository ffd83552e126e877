#include "comms/EcuCommandService.h"

#include "comms/EcuConnection.h"

#include "base/Crc32.h"

#include <algorithm>

namespace vl::comms {
namespace {

constexpr int kReadChunk = 4096;
constexpr qint64 kPurgeLimit = 32767;
constexpr int kDrainReads = 10;
constexpr int kDrainPauseMs = 50;
constexpr int kResyncSettleMs = 200;
constexpr int kResyncPauseMs = 50;
constexpr int kResyncWaitMs = 2000;
constexpr int kResyncCollect = 256;
constexpr int kConsoleChunk = 256;
constexpr int kConsoleSettleMs = 20;
constexpr int kMaxCanId = 14;

constexpr quint8 kStatusOk = 0x00;
constexpr quint8 kStatusBurnOk = 0x04;
constexpr quint8 kStatusUnknownCommand = 0x83;
constexpr quint8 kStatusCrcMismatch = 0x82;
constexpr quint8 kStatusLocal = 0xFF;

EcuCommandResult failure(const QString &message, quint8 status = kStatusLocal)
{
    EcuCommandResult result;
    result.status = status;
    result.errorMessage = message;
    return result;
}

QString statusMessage(quint8 status)
{
    switch (status) {
    case 0x80: return QStringLiteral("TS_RESPONSE_UNDERRUN");
    case 0x81: return QStringLiteral("TS_RESPONSE_OVERRUN");
    case 0x82: return QStringLiteral("TS_RESPONSE_CRC_FAILURE");
    case 0x84: return QStringLiteral("TS_RESPONSE_OUT_OF_RANGE");
    case 0x8D: return QStringLiteral("TS_RESPONSE_FRAMING_ERROR");
    default:
        return QStringLiteral("Unknown error 0x") + QString::number(status, 16).rightJustified(2, u'0').toUpper();
    }
}

bool isSuccessStatus(quint8 status)
{
    return status == kStatusOk || status == kStatusBurnOk || status == kStatusUnknownCommand;
}

quint32 bigEndian32(QByteArrayView bytes)
{
    return (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
        | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
}

quint32 littleEndian32(QByteArrayView bytes)
{
    return (quint32(quint8(bytes[3])) << 24) | (quint32(quint8(bytes[2])) << 16)
        | (quint32(quint8(bytes[1])) << 8) | quint32(quint8(bytes[0]));
}

// CRC of a reply under one convention: 1 payload, 2 payload without the
// status byte, 3 length bytes then payload, 4 length bytes then payload
// without the status byte. 2 and 4 expect 0 for a payload under 2 bytes.
quint32 replyCrc(int mode, QByteArrayView header, QByteArrayView payload)
{
    const bool skipStatus = mode == 2 || mode == 4;
    if (skipStatus && payload.size() < 2)
        return 0;
    const QByteArrayView covered = skipStatus ? payload.sliced(1) : payload;
    if (mode == 1 || mode == 2)
        return crc32(covered.data(), covered.size());
    quint32 reg = 0xFFFFFFFFU;
    crc32Update(reg, header.constData(), header.size());
    crc32Update(reg, covered.constData(), covered.size());
    return ~reg;
}

QString timeoutMessage(int timeoutMs)
{
    return QStringLiteral("Response timeout after %1ms").arg(timeoutMs);
}

// Console text: bytes below 0x80 as characters, others as "?".
void appendConsoleBytes(QString &text, const QByteArray &bytes)
{
    for (const char c : bytes)
        text.append(quint8(c) < 0x80 ? QChar(quint8(c)) : QChar(u'?'));
}

} // namespace

class EcuCommandService::BusyGuard
{
public:
    explicit BusyGuard(bool &busy) : m_busy(busy) { m_busy = true; }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &m_busy;
};

EcuCommandService::EcuCommandService(EcuConnection *connection, CommsClock *clock)
    : m_connection(connection), m_clock(clock ? clock : &CommsClock::system())
{
}

void EcuCommandService::setConnection(EcuConnection *connection)
{
    m_connection = connection;
    m_crcMode = 0;
    m_crcLittleEndian = false;
}

bool EcuCommandService::isConnected() const
{
    return m_connection && m_connection->status() == ConnectionStatus::Connected;
}

int EcuCommandService::scaleTimeout(int bytes, int baseMs, int minimumMs)
{
    return qMax(baseMs + bytes / 8, minimumMs);
}

QByteArray EcuCommandService::frameCommand(const QByteArray &payload)
{
    const qint64 length = payload.size();
    const quint32 crc = crc32(payload);
    QByteArray frame;
    frame.reserve(length + 6);
    frame.append(char((length >> 8) & 0xFF));
    frame.append(char(length & 0xFF));
    frame.append(payload);
    frame.append(char(crc >> 24));
    frame.append(char((crc >> 16) & 0xFF));
    frame.append(char((crc >> 8) & 0xFF));
    frame.append(char(crc & 0xFF));
    return frame;
}

EcuCommandResult EcuCommandService::sendCommand(const QByteArray &payload, int expectedLength, int timeoutMs)
{
    // A longer payload cannot be described by the 2-byte length field; sending
    // it would put a wrong length on the wire.
    if (payload.size() > kMaxRequestPayload)
        return failure(QStringLiteral("Command too long: %1 bytes").arg(payload.size()));
    return sendFramed(frameCommand(payload), expectedLength, timeoutMs);
}

EcuCommandResult EcuCommandService::sendFramed(const QByteArray &frame, int expectedLength, int timeoutMs)
{
    Q_UNUSED(expectedLength);
    if (!isConnected())
        return failure(QStringLiteral("Not connected"));
    if (m_busy)
        return failure(QStringLiteral("Command lock timeout"));
    BusyGuard guard(m_busy);
    purgeStaleInput();
    if (m_connection->write(frame) != frame.size())
        return failure(QStringLiteral("Command write failed"));
    const EcuCommandResult result = readResponse(timeoutMs);
    if (!result.success)
        drainAfterError();
    return result;
}

EcuCommandResult EcuCommandService::readResponse(int timeoutMs)
{
    const RawReply reply = readRawReply(timeoutMs);
    if (!reply.error.isEmpty())
        return failure(reply.error);

    const QByteArrayView payload = QByteArrayView(reply.body).chopped(4);
    if (!checkReplyCrc(reply.header, payload, QByteArrayView(reply.body).last(4)))
        return failure(QStringLiteral("CRC mismatch"), kStatusCrcMismatch);

    const quint8 status = quint8(payload.at(0));
    if (!isSuccessStatus(status))
        return failure(statusMessage(status), status);
    EcuCommandResult result;
    result.success = true;
    result.status = status;
    result.data = payload.sliced(1).toByteArray();
    return result;
}

// Header and body of one reply against one deadline for the whole reply.
EcuCommandService::RawReply EcuCommandService::readRawReply(int timeoutMs)
{
    RawReply reply;
    const qint64 budget = qint64(timeoutMs) * qMax(1, m_connection->timeoutMultiplier());
    const CommsDeadline deadline(*m_clock, budget);
    const ExactRead header = readExact(2, deadline);
    if (header.timedOut) {
        reply.timedOut = true;
        reply.error = timeoutMessage(timeoutMs);
        return reply;
    }
    if (header.bytes.size() != 2) {
        reply.error = QStringLiteral("Failed to read response header (timeout)");
        return reply;
    }
    reply.header = header.bytes;
    const int length = (quint8(header.bytes[0]) << 8) | quint8(header.bytes[1]);
    if (length == 0 || length > kMaxReplyPayload) {
        reply.error = QStringLiteral("Invalid payload size: %1").arg(length);
        return reply;
    }
    const ExactRead body = readExact(length + 4, deadline);
    if (body.timedOut) {
        reply.timedOut = true;
        reply.error = timeoutMessage(timeoutMs);
        return reply;
    }
    if (body.bytes.size() != length + 4) {
        reply.error = QStringLiteral("Incomplete response: got %1, expected %2").arg(body.bytes.size()).arg(length + 4);
        return reply;
    }
    reply.body = body.bytes;
    return reply;
}

bool EcuCommandService::checkReplyCrc(QByteArrayView header, QByteArrayView payload, QByteArrayView crcField)
{
    const quint32 big = bigEndian32(crcField);
    const quint32 little = littleEndian32(crcField);
    if (m_crcMode != 0) {
        const quint32 expected = replyCrc(m_crcMode, header, payload);
        return (m_crcLittleEndian ? little : big) == expected;
    }
    for (int mode = 1; mode <= 4; ++mode) {
        const quint32 expected = replyCrc(mode, header, payload);
        if (big == expected || little == expected) {
            m_crcMode = mode;
            m_crcLittleEndian = big != expected;
            return true;
        }
    }
    return false;
}

int EcuCommandService::sendToBuffer(const QByteArray &frame, QByteArray &out, int offset, int maxLength,
                                    int timeoutMs)
{
    if (!isConnected() || m_busy)
        return -1;
    BusyGuard guard(m_busy);
    purgeStaleInput();
    if (m_connection->write(frame) != frame.size())
        return -1;

    const RawReply reply = readRawReply(timeoutMs);
    if (reply.timedOut)
        return -1;
    if (!reply.error.isEmpty()) {
        drainAfterError();
        return -1;
    }
    const QByteArrayView payload = QByteArrayView(reply.body).chopped(4);
    const quint8 status = quint8(payload.at(0));
    if (!checkReplyCrc(reply.header, payload, QByteArrayView(reply.body).last(4))
        || (status != kStatusOk && status != kStatusBurnOk)) {
        drainAfterError();
        return -1;
    }
    // Never write outside out, whatever the caller passed.
    if (offset < 0 || offset > out.size())
        return 0;
    const qint64 count = qMin<qint64>(qMin<qint64>(payload.size() - 1, qMax(0, maxLength)), out.size() - offset);
    if (count > 0)
        std::copy_n(payload.data() + 1, count, out.data() + offset);
    return int(count);
}

void EcuCommandService::sendWithoutResponse(const QByteArray &payload)
{
    if (!isConnected() || m_busy || payload.size() > kMaxRequestPayload)
        return;
    BusyGuard guard(m_busy);
    purgeStaleInput();
    m_connection->write(frameCommand(payload));
}

void EcuCommandService::drainInput()
{
    if (!m_connection || m_busy)
        return;
    BusyGuard guard(m_busy);
    for (int i = 0; i < kDrainReads; ++i) {
        if (m_connection->read(kReadChunk).isEmpty())
            break;
    }
}

bool EcuCommandService::resynchronize()
{
    if (!m_connection || m_busy)
        return false;
    BusyGuard guard(m_busy);
    m_clock->sleepMs(kResyncSettleMs);
    drainAfterError();
    m_clock->sleepMs(kResyncPauseMs);
    if (m_connection->write(QByteArrayLiteral("F")) != 1)
        return false;
    m_clock->sleepMs(kResyncPauseMs);

    QByteArray collected;
    const CommsDeadline deadline(*m_clock, kResyncWaitMs);
    while (!deadline.hasExpired()) {
        const QByteArray chunk = m_connection->read(kResyncCollect - collected.size());
        if (chunk.isEmpty()) {
            m_clock->sleepMs(1);
            continue;
        }
        collected.append(chunk);
        m_clock->sleepMs(kResyncPauseMs);
        collected.append(m_connection->read(kResyncCollect - collected.size()));
        break;
    }
    if (collected.isEmpty())
        return false;
    m_clock->sleepMs(kResyncPauseMs);
    drainAfterError();
    return true;
}

std::optional<QString> EcuCommandService::sendTextCommand(const QString &text, int timeoutMs)
{
    if (!isConnected() || m_busy)
        return std::nullopt;
    BusyGuard guard(m_busy);
    purgeStaleInput();

    QByteArray request;
    request.reserve(text.size() + 1);
    for (const QChar c : text)
        request.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    request.append('\n');
    if (m_connection->write(request) != request.size())
        return std::nullopt;

    const qint64 budget = qint64(timeoutMs) * qMax(1, m_connection->timeoutMultiplier());
    QString answer = readConsoleText(CommsDeadline(*m_clock, budget));
    while (!answer.isEmpty()) {
        const QChar last = answer.back();
        if (last != QChar(u'\0') && last != QChar(u'\r') && last != QChar(u'\n'))
            break;
        answer.chop(1);
    }
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

// Collects console text until a line ends or a prompt (">") shows, then takes
// what follows within 20 ms; on expiry the text so far.
QString EcuCommandService::readConsoleText(const CommsDeadline &deadline)
{
    QString text;
    while (!deadline.hasExpired()) {
        const QByteArray chunk = m_connection->read(kConsoleChunk);
        if (chunk.isEmpty()) {
            m_clock->sleepMs(1);
            continue;
        }
        appendConsoleBytes(text, chunk);
        if (text.endsWith(QChar(u'\n')) || text.contains(QChar(u'>'))) {
            m_clock->sleepMs(kConsoleSettleMs);
            appendConsoleBytes(text, m_connection->read(kConsoleChunk));
            break;
        }
    }
    return text;
}

std::optional<QString> EcuCommandService::probeCanDevice(int canId, int timeoutMs)
{
    if (canId < 0 || canId > kMaxCanId)
        return std::nullopt;
    QByteArray payload = QByteArray::fromHex("72000F00000014");
    payload[1] = char(canId);
    const EcuCommandResult result = sendCommand(payload, 20, timeoutMs);
    if (!result.success)
        return std::nullopt;
    QByteArray name = result.data;
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    name = name.trimmed();
    if (name.size() < 4 || name.size() > 20)
        return std::nullopt;
    for (const char c : name) {
        if (quint8(c) < 0x20 || quint8(c) > 0x7E)
            return std::nullopt;
    }
    return QString::fromLatin1(name);
}

void EcuCommandService::purgeStaleInput()
{
    qint64 discarded = 0;
    while (m_connection->bytesAvailable() > 0) {
        const QByteArray chunk = m_connection->read(kReadChunk);
        if (chunk.isEmpty())
            break;
        discarded += chunk.size();
        if (discarded > kPurgeLimit)
            break;
    }
}

void EcuCommandService::drainAfterError()
{
    m_clock->sleepMs(kDrainPauseMs);
    for (int i = 0; i < kDrainReads; ++i) {
        if (m_connection->read(kReadChunk).isEmpty())
            break;
    }
}

EcuCommandService::ExactRead EcuCommandService::readExact(qint64 count, const CommsDeadline &deadline)
{
    ExactRead result;
    while (result.bytes.size() < count) {
        const QByteArray chunk = m_connection->read(count - result.bytes.size());
        if (!chunk.isEmpty()) {
            result.bytes.append(chunk);
            continue;
        }
        if (deadline.hasExpired()) {
            result.timedOut = true;
            break;
        }
        m_clock->sleepMs(1);
    }
    return result;
}

} // namespace vl::comms
