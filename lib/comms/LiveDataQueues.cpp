// What reaches the ECU between polls: queued tune chunk writes, queued
// console text commands, and the console text poll.

#include "comms/LiveDataService.h"

#include "comms/EcuCommandService.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

namespace vl::comms {
namespace {

constexpr int kWriteTimeoutMs = 1000;
constexpr int kWriteBudgetMs = 8;
constexpr int kTextTimeoutMs = 1000;
constexpr int kTextBudgetMs = 7;
constexpr int kConsoleTimeoutMs = 500;
constexpr qint64 kConsoleIntervalMs = 199;

bool isMsgLine(const QString &text)
{
    return text.trimmed().compare(QStringLiteral("msg"), Qt::CaseInsensitive) == 0;
}

// Prefers the command layer's own message. Otherwise the status is shown as at least two hex
// digits, so 5 reads as 0x05.
QString failureText(const EcuCommandResult &result)
{
    if (!result.errorMessage.isEmpty())
        return result.errorMessage;
    return QStringLiteral("Chunk write rejected (status 0x%1)").arg(result.status, 2, 16, QLatin1Char('0'));
}

} // namespace

void LiveDataService::queueChunkWrite(const QByteArray &wrappedCommand, int pageIndex, int offset,
                                      const QByteArray &data)
{
    QMutexLocker lock(&m_writeQueueLock);
    // The final 0 is the failure count. It stays with the entry when sendQueuedWrites puts it
    // back, so it adds up over repeated attempts.
    m_writeQueue.append({wrappedCommand, pageIndex, offset, data, 0});
}

void LiveDataService::queueTextCommand(const QString &command)
{
    QMutexLocker lock(&m_textQueueLock);
    m_textQueue.append(command);
}

int LiveDataService::pendingWriteCount() const
{
    QMutexLocker lock(&m_writeQueueLock);
    return int(m_writeQueue.size());
}

bool LiveDataService::hasQueuedWrite(int pageIndex) const
{
    QMutexLocker lock(&m_writeQueueLock);
    return std::any_of(m_writeQueue.cbegin(), m_writeQueue.cend(),
                       [pageIndex](const ChunkWrite &write) { return write.pageIndex == pageIndex; });
}

QList<LiveDataService::ChunkWrite> LiveDataService::takeChunkWrites()
{
    QList<ChunkWrite> taken;
    QMutexLocker lock(&m_writeQueueLock);
    taken.swap(m_writeQueue);
    return taken;
}

// Splits the queue under one lock, so no write can slip in between. Both the taken and the kept
// writes stay in their queued order.
QList<LiveDataService::ChunkWrite> LiveDataService::takeChunkWrites(int pageIndex)
{
    QList<ChunkWrite> taken;
    QList<ChunkWrite> kept;
    QMutexLocker lock(&m_writeQueueLock);
    for (ChunkWrite &write : m_writeQueue)
        (write.pageIndex == pageIndex ? taken : kept).append(std::move(write));
    m_writeQueue.swap(kept);
    return taken;
}

// Writes go first, then text commands, then the console poll. A failed write does not hold back
// the other two.
void LiveDataService::serviceQueues()
{
    if (!m_definition || !m_commands || !m_commands->isConnected())
        return;
    sendQueuedWrites(kWriteBudgetMs);
    sendQueuedTextCommands();
    pollConsole();
}

bool LiveDataService::flushAllWrites()
{
    return sendQueuedWrites(-1);
}

// Sends queued writes in order until the budget is spent (a negative budget
// means none). A write the ECU does not acknowledge goes back to the head of
// the queue, is reported, and ends this round so that later writes never
// overtake it. True when the queue is empty afterwards.
bool LiveDataService::sendQueuedWrites(int budgetMs)
{
    const qint64 start = nowMs();
    for (;;) {
        ChunkWrite write;
        {
            QMutexLocker lock(&m_writeQueueLock);
            if (m_writeQueue.isEmpty())
                return true;
            // Taken out under the lock but sent without it, so queueing a write never waits for
            // the ECU. While it is being sent, the write is not in pendingWriteCount or
            // hasQueuedWrite.
            write = m_writeQueue.takeFirst();
        }
        const EcuCommandResult result = m_commands
            ? m_commands->sendFramed(write.wrappedCommand, 0, kWriteTimeoutMs)
            : EcuCommandResult{false, 0xFF, {}, QStringLiteral("Not connected")};
        // Status 0x83 counts as success for the command layer, but for a
        // write it means the ECU did not take the bytes.
        if (!result.carriedOut()) {
            ++write.failures;
            {
                QMutexLocker lock(&m_writeQueueLock);
                m_writeQueue.prepend(write);
            }
            // Called after the lock is released, so the handler may use the queue methods without
            // deadlock.
            if (onChunkWriteFailed)
                onChunkWriteFailed(write, failureText(result));
            return false;
        }
        // A write with a negative page index is sent like the others, but its success is not
        // reported.
        if (write.pageIndex >= 0 && onChunkWritten)
            onChunkWritten(write.pageIndex, write.offset, write.data);
        // Tested after a write, so each round sends at least one if any is queued. With a budget
        // of 8 and writes of 3 ms, the third ends the round at 9 ms.
        if (budgetMs >= 0 && nowMs() - start >= budgetMs) {
            QMutexLocker lock(&m_writeQueueLock);
            return m_writeQueue.isEmpty();
        }
    }
}

void LiveDataService::sendQueuedTextCommands()
{
    const qint64 start = nowMs();
    for (;;) {
        QString command;
        {
            QMutexLocker lock(&m_textQueueLock);
            if (m_textQueue.isEmpty())
                return;
            command = m_textQueue.takeFirst();
        }
        // Unlike a chunk write, a text command is tried once: the result is not examined and the
        // command does not return to the queue.
        if (m_commands)
            m_commands->sendCommand(QByteArrayLiteral("E") + command.toLatin1(), 0, kTextTimeoutMs);
        if (nowMs() - start > kTextBudgetMs)
            return;
    }
}

void LiveDataService::setConsolePolling(bool on)
{
    m_consolePolling = on;
    if (on) {
        // Switching on asks for one drain of old input before the first poll, and the invalid
        // timer lets that poll run without waiting for the interval.
        m_drainPending = true;
        m_consoleTimer.invalidate();
    }
}

void LiveDataService::pollConsole()
{
    if (!m_consolePolling || !m_commands)
        return;
    if (m_drainPending) {
        m_drainPending = false;
        m_commands->drainInput();
    }
    if (m_consoleTimer.isValid() && elapsed(m_consoleTimer) <= kConsoleIntervalMs)
        return;
    // Restarted before the request, so the interval runs from poll to poll, and a poll that fails
    // or times out also waits its turn.
    restart(m_consoleTimer);
    const EcuCommandResult result = m_commands->sendCommand(QByteArrayLiteral("G"), 0, kConsoleTimeoutMs);
    if (!result.success || result.data.isEmpty())
        return;
    const QString text = QString::fromLatin1(result.data);
    if (!text.isEmpty())
        processConsoleText(text);
}

void LiveDataService::processConsoleText(const QString &text)
{
    if (isMsgLine(text))
        return;
    // The two-character line ends come before the single ones, so that a pair is matched as one
    // break.
    static const QRegularExpression separators(QStringLiteral("`|\\r\\n|\\n\\r|\\n|\\r"));
    QStringList kept;
    for (const QString &part : text.split(separators)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty() || isMsgLine(trimmed)
            || trimmed.startsWith(QStringLiteral("wave_chart"), Qt::CaseInsensitive))
            continue;
        // Keeps the untrimmed part, so indentation survives. The text "a`msg", a line break and "
        // b" come out as "a" and "  b" on two lines.
        kept << part;
    }
    const QString joined = kept.join(u'\n');
    if (!joined.trimmed().isEmpty() && onConsoleText)
        onConsoleText(joined);
}

} // namespace vl::comms
