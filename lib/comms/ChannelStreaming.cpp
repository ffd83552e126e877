// Channel streaming: on transports that push frames by themselves, the ECU
// is told once which byte ranges of the output-channel block to send and at
// what rate ("j" range commands), and every poll then only copies the pushed
// frames into the realtime block. A bare "j" keeps the stream alive at least
// once a second and whenever other traffic has to pass. A refusal (status
// 0x83) or three failed starts or stalls in a row hand the link back to
// block reads until the next configure.

#include "comms/LiveDataService.h"

#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"

#include <QMutexLocker>

namespace vl::comms {
namespace {

constexpr char kStreamCommand = 'j';
constexpr quint8 kFlagFirstRange = 0x01;
constexpr quint8 kFlagLastRange = 0x02;
constexpr int kStreamCommandAttempts = 4;
constexpr int kStreamCommandTimeoutMs = 60;
constexpr quint8 kStatusOk = 0x00;
constexpr quint8 kStatusUnknownCommand = 0x83;
constexpr qint64 kKeepAliveIntervalMs = 999;
constexpr qint64 kConsoleIntervalMs = 199;
constexpr int kFrameWaitMs = 50;
constexpr qint64 kStallMs = 2000;
constexpr int kToleratedStreamFailures = 2;
constexpr int kWriteBudgetMs = 8;

// 6A, flags, rate, offset (big-endian), length.
QByteArray rangeCommand(const LiveDataService::StreamRange &range, quint8 flags, int rate)
{
    QByteArray payload;
    payload.append(kStreamCommand);
    payload.append(char(flags));
    payload.append(char(qBound(1, rate, 255)));
    payload.append(char((range.offset >> 8) & 0xFF));
    payload.append(char(range.offset & 0xFF));
    payload.append(char(qBound(1, range.length, 255)));
    return payload;
}

} // namespace

bool LiveDataService::sendStreamCommand(const QByteArray &payload)
{
    if (!m_commands)
        return false;
    for (int attempt = 0; attempt < kStreamCommandAttempts; ++attempt) {
        const EcuCommandResult result = m_commands->sendCommand(payload, 0, kStreamCommandTimeoutMs);
        if (result.success && result.status == kStatusOk)
            return true;
        if (result.status == kStatusUnknownCommand) {
            m_streamState = StreamUnavailable;
            return false;
        }
    }
    return false;
}

bool LiveDataService::startChannelStream()
{
    for (qsizetype i = 0; i < m_streamRanges.size(); ++i) {
        quint8 flags = 0;
        if (i == 0)
            flags |= kFlagFirstRange;
        if (i == m_streamRanges.size() - 1)
            flags |= kFlagLastRange;
        if (!sendStreamCommand(rangeCommand(m_streamRanges.at(i), flags, streamRate)))
            return false;
    }
    m_streamActive = true;
    restart(m_streamCommandTimer);
    restart(m_lastFrameTimer);
    return true;
}

bool LiveDataService::sendStreamKeepAlive()
{
    const bool ok = sendStreamCommand(QByteArray(1, kStreamCommand));
    restart(m_streamCommandTimer);
    return ok;
}

// Queued writes, text commands, a due console poll or a due keep-alive.
bool LiveDataService::streamTrafficMustPass() const
{
    bool queued = false;
    {
        QMutexLocker writeLock(&m_writeQueueLock);
        QMutexLocker textLock(&m_textQueueLock);
        queued = !m_writeQueue.isEmpty() || !m_textQueue.isEmpty();
    }
    if (queued)
        return true;
    if (m_consolePolling && (!m_consoleTimer.isValid() || elapsed(m_consoleTimer) > kConsoleIntervalMs))
        return true;
    return !m_streamCommandTimer.isValid() || elapsed(m_streamCommandTimer) > kKeepAliveIntervalMs;
}

// The keep-alive goes first so that the ECU does not drop the stream while
// the other traffic passes; the stream is not set up again afterwards.
void LiveDataService::serviceTrafficWhileStreaming()
{
    sendStreamKeepAlive();
    sendQueuedWrites(kWriteBudgetMs);
    sendQueuedTextCommands();
    pollConsole();
}

int LiveDataService::pollChannelStream(EcuConnection *connection)
{
    if (m_streamState == StreamActive && m_streamActive && streamTrafficMustPass())
        serviceTrafficWhileStreaming();

    if (!m_streamActive || m_streamState == StreamOff) {
        if (startChannelStream()) {
            m_streamState = StreamActive;
        } else {
            if (m_streamState != StreamUnavailable && ++m_streamFailures <= kToleratedStreamFailures)
                return 0;
            m_streamState = StreamUnavailable;
            m_streamActive = false;
            return 0;
        }
    }

    const QList<QByteArray> frames = connection ? connection->takeStreamFrames(kFrameWaitMs) : QList<QByteArray>();
    if (!frames.isEmpty())
        return applyStreamFrames(frames) ? int(PollNewData) : 0;
    if (m_lastFrameTimer.isValid() && elapsed(m_lastFrameTimer) > kStallMs)
        return noteStreamStall(connection);
    return 0;
}

// Copies every frame of the current range set into the realtime block and
// decodes it; frames of any other size are dropped. True when at least one
// frame was decoded.
bool LiveDataService::applyStreamFrames(const QList<QByteArray> &frames)
{
    bool decoded = false;
    for (const QByteArray &frame : frames) {
        if (frame.size() != qsizetype(m_streamBytes) + 1)
            continue;
        qsizetype at = 1; // the first byte is the transport's, not data
        for (const StreamRange &range : std::as_const(m_streamRanges)) {
            if (range.offset >= 0 && range.offset + range.length <= m_realtimeBlock.size())
                std::copy_n(frame.constData() + at, range.length, m_realtimeBlock.data() + range.offset);
            at += range.length;
        }
        m_missCount = 0;
        m_streamFailures = 0;
        restart(m_lastGoodData);
        restart(m_lastFrameTimer);
        processData();
        decoded = true;
    }
    return decoded;
}

// No frame for too long: the next poll sets the stream up again, unless
// this was the third stall in a row.
int LiveDataService::noteStreamStall(EcuConnection *connection)
{
    ++m_streamFailures;
    m_streamActive = false;
    if (m_streamFailures <= kToleratedStreamFailures)
        return 0;
    m_streamState = StreamUnavailable;
    return connection && connection->status() != ConnectionStatus::Connected ? int(PollLinkLost) : 0;
}

void LiveDataService::stopFastLink()
{
    if (m_streamState != StreamActive || !m_commands || !m_commands->isConnected())
        return;
    sendStreamKeepAlive();
    sendStreamCommand(QByteArray("\x6A\x03\x00", 3));
    m_streamActive = false;
    m_streamState = StreamOff;
}

} // namespace vl::comms
