// Steady-state work on a synchronised connection: the live-data poll (plain
// or fast-link stream), pages the ECU asks to have re-read, queued tune
// writes, the burn with its page CRC check and the plug-in read-back check.

#include "session/CommsController.h"

#include "base/Crc32.h"
#include "comms/EcuConnection.h"
#include "comms/RfcConnection.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <stdexcept>

using vl::comms::ConnectionStatus;

namespace {

// Keeps a synchronised session running: pollTick takes samples from a plain poll or from the
// fast-link stream, passes them to m_sampleQueue and an open m_recorder, then re-reads flagged
// pages. Tune edits enter through queueChunkWrite, and applyChunkWrite copies acknowledged ones
// into m_pageCache, the image that checkPageCrc compares with the ECU. Burning and plug-in
// verification stop polling, flush the queued writes, use the link alone and then resume. Page
// numbers count from 1 in the cache, the refresh set and signals, while the comms calls take an
// index from 0.
const QString kError = QStringLiteral("Error");
constexpr qint64 kLoggingReportMs = 100;
constexpr int kRatioWindowMs = 1000;
constexpr int kAfterBurnPauseMs = 500;
// How long a flagged page waits for its refused writes before they count as
// failed for good.
constexpr qint64 kRefreshWaitMs = 5000;

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Samples are stamped with the wall clock, while notePoll gets its time from the comms clock; the
// two must not be mixed.
double steadySeconds()
{
    return double(vl::comms::CommsClock::system().nowMs()) / 1000.0;
}

QString crcText(std::optional<quint32> crc)
{
    return crc ? QString::number(*crc, 16) : QStringLiteral("no answer");
}

// What a read-back tells about a page whose CRC disagrees; empty when the
// read-back failed.
QString readBackDetail(const std::optional<QByteArray> &readBack, const QByteArray &local)
{
    if (!readBack)
        return {};
    // Just the common length is compared, so a short read-back does not count its missing tail as
    // different. For 10 20 30 against 10 21 31 the result is 2 bytes, first at offset 1.
    const qsizetype n = qMin(readBack->size(), local.size());
    qsizetype differing = 0;
    qsizetype first = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (readBack->at(i) != local.at(i)) {
            if (first < 0)
                first = i;
            ++differing;
        }
    }
    if (differing == 0)
        return QStringLiteral(" The page read back matches Velmora's copy, but the ECU's CRC answer disagrees.");
    return QStringLiteral(" ECU RAM differs from Velmora's copy in %1 byte(s), first at offset %2.")
        .arg(differing)
        .arg(first);
}

} // namespace

void CommsController::publishLiveSample()
{
    emit autoTuneSample(m_liveData.snapshot(), nowSeconds());
    emit dataTick();
}

void CommsController::requestPageRefresh(int pageNumber)
{
    // A page flagged twice before the next refresh is stored once. The read itself waits for
    // refreshFlaggedPages, so a caller does not start link traffic from here.
    m_pagesToRefresh.insert(pageNumber);
}

void CommsController::onCriticalErrorChanged(bool)
{
    checkConfigError();
}

void CommsController::pollTick()
{
    if (!linkConnected()) {
        stopPolling();
        return;
    }
    if (!m_fastLink || !m_fastLink->streaming()) {
        // The demand follows the recorder at each plain poll, so a recording that ended elsewhere,
        // by an error for example, stops asking for its channels here.
        m_liveData.setDemand(vl::comms::LiveDataService::DemandRecording, m_recorder.isOpen());
        const int result = m_liveData.poll(m_connection.get());
        // The result is a set of flags. New data is handled before a lost link, so a sample that
        // arrives together with the loss is still queued and recorded.
        if (result & vl::comms::LiveDataService::PollNewData) {
            const vl::comms::LiveDataService::ValueTable values = m_liveData.snapshot();
            m_sampleQueue.notePoll(steadySeconds());
            m_sampleQueue.push(values, nowSeconds());
            if (m_recorder.isOpen()) {
                try {
                    m_recorder.recordSample(values, -1, false);
                    const qint64 now = QDateTime::currentMSecsSinceEpoch();
                    // Progress is published at most once per kLoggingReportMs: with a sample every
                    // 20 ms, about every fifth one reports.
                    if (now - m_lastLoggingReportMs >= kLoggingReportMs) {
                        m_lastLoggingReportMs = now;
                        publishLoggingState({});
                    }
                } catch (const std::exception &error) {
                    try {
                        // Stopping may throw as well; that second exception is dropped so that the
                        // original error is the one published.
                        m_recorder.stop();
                    } catch (const std::exception &) {
                    }
                    publishLoggingState(QString::fromUtf8(error.what()));
                }
            }
        }
        if (result & vl::comms::LiveDataService::PollLinkLost) {
            stopPolling();
            dropConnection();
            setStatus(kError);
            return;
        }
    } else if (!pollStream()) {
        // A false result means that the stream fell back or the connection was dropped, so no page
        // may be read in this tick.
        return;
    }
    refreshFlaggedPages();
}

bool CommsController::pollStream()
{
    // The plain poll is not called while streaming, so the queues have to be serviced here or
    // waiting writes would not go out.
    m_liveData.serviceQueues();
    m_fastLink->pump(false);
    const QList<vl::comms::RfcStreamFrame> frames = m_fastLink->takeStreamFrames();
    for (const vl::comms::RfcStreamFrame &frame : frames)
        m_ratioPayloadBytes += frame.block.size();
    if (!frames.isEmpty())
        m_sampleQueue.notePoll(steadySeconds());
    // The ratio is the share of received link bytes that was stream payload: 6000 of 8000 bytes in
    // a window give 0.75. The first pass just sets the baseline. A byte counter that stood still
    // or went back yields no new ratio, which also avoids a division by zero.
    if (!m_ratioTimer.isValid() || m_ratioTimer.elapsed() >= kRatioWindowMs) {
        const qint64 linkBytes = m_fastLink->bytesReceived();
        if (m_ratioTimer.isValid() && linkBytes > m_ratioLinkBytes)
            m_fastLinkRatio.store(double(m_ratioPayloadBytes) / double(linkBytes - m_ratioLinkBytes));
        m_ratioTimer.restart();
        m_ratioPayloadBytes = 0;
        m_ratioLinkBytes = linkBytes;
    }
    const bool recording = m_recorder.isOpen();
    try {
        // A recording needs each frame; without one the newest is enough. Of 5 frames, first is 4
        // and the last is applied with a count of 5, standing for the whole batch. With no frames
        // first would be -1, qMax makes it 0 and the loop does not run.
        const qsizetype first = recording ? 0 : frames.size() - 1;
        for (qsizetype i = qMax<qsizetype>(0, first); i < frames.size(); ++i) {
            const vl::comms::RfcStreamFrame &frame = frames.at(i);
            m_liveData.applyStreamFrame(frame.block, recording ? 1 : int(frames.size()));
            const vl::comms::LiveDataService::ValueTable values = m_liveData.snapshot();
            m_sampleQueue.push(values, nowSeconds());
            if (recording) {
                // The marker is added before the sample, so it sits in the log where the gap is.
                if (frame.lost > 0)
                    m_recorder.addMarker(QStringLiteral("%1 stream frames lost").arg(frame.lost));
                m_recorder.recordSample(values, frame.timeUs, true);
            }
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (recording && !frames.isEmpty() && now - m_lastLoggingReportMs >= kLoggingReportMs) {
            m_lastLoggingReportMs = now;
            publishLoggingState({});
        }
    } catch (const std::exception &error) {
        try {
            m_recorder.stop();
        } catch (const std::exception &) {
        }
        publishLoggingState(QString::fromUtf8(error.what()));
    }
    // The link is tested after the frames are handled, so those that arrived before a loss are
    // kept. A stalled stream on a live link leads to the fallback instead of a disconnect.
    if (linkConnected()) {
        if (m_fastLink->streamStalled()) {
            fallBackFromFastLink();
            return false;
        }
        return true;
    }
    stopPolling();
    dropConnection();
    setStatus(kError);
    return false;
}

void CommsController::refreshFlaggedPages()
{
    if (m_pagesToRefresh.isEmpty() || !m_ini)
        return;
    // The set has no fixed order, so the pages are sorted to be read in ascending order. It is
    // cleared before the loop because unsettled pages are put back into it there.
    QList<int> pages = m_pagesToRefresh.values();
    std::sort(pages.begin(), pages.end());
    m_pagesToRefresh.clear();
    // Flushing first gives waiting edits a chance to be acknowledged, so that most pages need not
    // be put off.
    m_liveData.flushAllWrites();
    try {
        for (int pageNumber : pages) {
            if (!pageWritesSettled(pageNumber)) {
                m_pagesToRefresh.insert(pageNumber); // asked again at the next poll
                continue;
            }
            const std::optional<QByteArray> bytes = m_tuneComms.readPage(m_connection.get(), *m_ini, pageNumber - 1);
            if (!bytes)
                continue;
            // The cache is updated before the signal, so later writes and CRC checks start from
            // the same bytes the receiver gets.
            m_pageCache.insert(pageNumber, *bytes);
            emit ecuPageRefreshed(pageNumber, *bytes, m_generation);
        }
    } catch (const std::exception &error) {
        // Errors from a deliberately aborted operation are not shown to the user.
        if (!m_clock.aborted())
            emit ecuError(QStringLiteral("Page refresh failed"), QString::fromUtf8(error.what()));
    }
}

// Whether a flagged page may be read now. A page read while an edit to it
// still waits in the write queue would hand the project the ECU's old bytes
// over the user's edit, so the read waits until the page's writes are
// acknowledged. Writes the ECU keeps refusing for kRefreshWaitMs have failed
// for good: they leave the queue, so that they cannot land later over the
// ECU's copy that the project now takes, and the read goes ahead.
bool CommsController::pageWritesSettled(int pageNumber)
{
    if (!m_liveData.hasQueuedWrite(pageNumber - 1)) {
        // Forgetting the start time gives a later refused write the full wait again.
        m_refreshWaitingSince.remove(pageNumber);
        return true;
    }
    const qint64 now = m_clock.nowMs();
    auto waiting = m_refreshWaitingSince.find(pageNumber);
    if (waiting == m_refreshWaitingSince.end())
        waiting = m_refreshWaitingSince.insert(pageNumber, now);
    // The wait starts when the page is first found unsettled. If that was at 1000 ms, checks up to
    // 5999 ms put the read off, and one at 6000 ms drops the writes.
    if (now - *waiting < kRefreshWaitMs)
        return false;
    m_refreshWaitingSince.erase(waiting);
    const qsizetype dropped = m_liveData.takeChunkWrites(pageNumber - 1).size();
    emit ecuError(QStringLiteral("Tune write dropped"),
                  QStringLiteral("The ECU changed page %1 while it refused %2 queued write(s) to it. Those writes are "
                                 "no longer sent; the project takes the ECU's copy of the page.")
                      .arg(pageNumber)
                      .arg(dropped));
    return true;
}

void CommsController::queueChunkWrite(const QByteArray &wrappedCommand, int pageIndex, int offset,
                                      const QByteArray &data)
{
    if (proxyListening()) {
        // One warning per proxy run is enough, as edits may come in quick succession;
        // startPacketSniffer resets the flag.
        if (!m_writePausedWarningShown) {
            m_writePausedWarningShown = true;
            emit ecuError(QStringLiteral("ECU write paused"),
                          QStringLiteral("The packet proxy owns the ECU connection. Stop it and synchronize before "
                                         "sending tune edits."));
        }
        return;
    }
    // An edit sent while the link was down or not yet settled by the sync
    // would wait in the queue and land after a reconnect, even over the
    // ECU's tune the user chose. It stays in the project's tune instead,
    // where the next sync offers it.
    if (!linkConnected() || !m_synced) {
        if (!m_writeSkippedReported) {
            m_writeSkippedReported = true;
            emit ecuError(QStringLiteral("ECU write skipped"),
                          QStringLiteral("Not sent to the ECU: the connection is down; the change stays in the "
                                         "project."));
        }
        return;
    }
    m_liveData.queueChunkWrite(wrappedCommand, pageIndex, offset, data);
}

// The ECU acknowledged the write, so its RAM now differs from flash whether
// or not this object holds a copy of the page.
void CommsController::applyChunkWrite(int pageIndex, int offset, const QByteArray &data)
{
    auto image = m_pageCache.find(pageIndex + 1);
    // The sum is made in 64 bits so that it cannot overflow. A write outside the cached image
    // leaves the cache alone, but it still marks the burn as pending and is announced, because the
    // ECU has taken it.
    if (image != m_pageCache.end() && offset >= 0 && qint64(offset) + data.size() <= image->size())
        image->replace(offset, data.size(), data);
    setBurnPending(true);
    emit ecuBytesTaken(pageIndex + 1, offset, data, m_generation);
}

// Reported once per write; the write stays queued and is sent again.
void CommsController::reportChunkWriteFailure(const vl::comms::LiveDataService::ChunkWrite &write,
                                              const QString &error)
{
    if (write.failures != 1)
        return;
    emit ecuError(QStringLiteral("Tune write failed"),
                  QStringLiteral("The ECU did not acknowledge a write to page %1 at offset %2: %3\nThe write stays "
                                 "queued and is sent again.")
                      .arg(write.pageIndex + 1)
                      .arg(write.offset)
                      .arg(error));
}

void CommsController::requestBurn()
{
    if (proxyListening()) {
        emit burnFinished(false, QStringLiteral("Stop the packet proxy before burning."), m_generation);
        return;
    }
    if (!linkConnected() || !m_ini) {
        emit burnFinished(false, QStringLiteral("Not connected to ECU"), m_generation);
        return;
    }
    const bool wasPolling = m_polling;
    stopPolling();
    try {
        QString failure;
        // Burning copies the ECU's RAM to flash, so a change still in the queue would be missing
        // from the burned tune.
        if (!m_liveData.flushAllWrites())
            failure = QStringLiteral("Not every tune change reached the ECU; nothing was burned. Check the connection "
                                     "and burn again.");
        // The loop ends at the first failure, so later pages stay unburned. Pages without a burn
        // command are passed over and do not count as failures.
        for (int i = 0; failure.isEmpty() && i < m_ini->NPages; ++i) {
            if (i >= m_ini->BurnCommands.size() || m_ini->BurnCommands.at(i).isEmpty())
                continue;
            if (!m_tuneComms.burnPage(m_connection.get(), *m_ini, i))
                failure = QStringLiteral("Burn Page %1 failed.").arg(i + 1);
            else
                failure = checkPageCrc(i);
        }
        if (!failure.isEmpty()) {
            emit consoleText(failure);
            emit burnFinished(false, failure, m_generation);
        } else {
            // The pending mark is cleared after the last page has passed; a failure on any page
            // leaves it set, even if earlier pages were burned.
            setBurnPending(false);
            emit burnFinished(true, QStringLiteral("Burned All Data"), m_generation);
        }
    } catch (const std::exception &error) {
        emit burnFinished(false, QString::fromUtf8(error.what()), m_generation);
    }
    if (wasPolling && linkConnected()) {
        // The ECU gets a pause after the burn before it is asked again; the mock protocol needs
        // none.
        QThread::msleep(m_settings.protocol == QLatin1String("Mock") ? 0 : kAfterBurnPauseMs);
        checkConfigError();
        startPolling();
    }
}

QString CommsController::checkPageCrc(int pageIndex)
{
    const bool hasCheck = pageIndex < m_ini->Crc32CheckCommands.size()
                          && !m_ini->Crc32CheckCommands.at(pageIndex).isEmpty();
    const auto image = m_pageCache.constFind(pageIndex + 1);
    // An empty result lets the burn go on. It stands for a page that matched and also for one that
    // was not checked: verification off, no CRC command or no cached image.
    if (!m_settings.verifyOnBurn || !hasCheck || image == m_pageCache.constEnd())
        return {};
    const qsizetype declared = size_t(pageIndex) < m_ini->PageSizes.size() ? m_ini->PageSizes[size_t(pageIndex)] : 0;
    // The CRC covers no more than the declared page size: a cached image of 1030 bytes with 1024
    // declared is cut to 1024.
    const QByteArray local = image->left(qMin(image->size(), declared));
    const quint32 localCrc = vl::crc32(local);
    std::optional<quint32> ecuCrc = m_tuneComms.readPageCrc(m_connection.get(), *m_ini, pageIndex);
    if (ecuCrc && *ecuCrc == localCrc)
        return {};
    emit consoleText(QStringLiteral("Retrying CRC call to see if it agrees after read: page %1 ECU %2 local %3")
                         .arg(pageIndex + 1)
                         .arg(crcText(ecuCrc), crcText(localCrc)));
    // The page is read between two CRC requests, and the second answer decides. A failed read-back
    // just leaves the detail out of the message.
    std::optional<QByteArray> readBack;
    try {
        readBack = m_tuneComms.readPage(m_connection.get(), *m_ini, pageIndex);
    } catch (const std::exception &) {
        readBack.reset();
    }
    ecuCrc = m_tuneComms.readPageCrc(m_connection.get(), *m_ini, pageIndex);
    if (ecuCrc && *ecuCrc == localCrc)
        return {};
    return QStringLiteral("Burn Page %1 failed CRC Check.%2 Reconnect to compare and resync the tune.")
        .arg(pageIndex + 1)
        .arg(readBackDetail(readBack, local));
}

void CommsController::verifyPluginTune(quint64 token, const QMap<int, QByteArray> &expected)
{
    if (proxyListening() || m_syncPending || !linkConnected() || !m_ini) {
        emit pluginTuneVerified(token, false, QStringLiteral("Readback unavailable; synchronize after reconnect"));
        return;
    }
    const bool wasPolling = m_polling;
    stopPolling();
    bool matches = true;
    QString detail = QStringLiteral("ECU RAM readback matches");
    try {
        // Queued edits are sent first, so the pages read below can already contain what the
        // plug-in expects.
        m_liveData.flushAllWrites();
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            const std::optional<QByteArray> page = m_tuneComms.readPage(m_connection.get(), *m_ini, it.key() - 1);
            // The whole page must be equal, its length included. The first mismatch ends the
            // check, since the answer cannot change after it.
            if (!page || *page != it.value()) {
                matches = false;
                detail = QStringLiteral("ECU RAM differs or read failed; use normal tune synchronization");
                break;
            }
        }
    } catch (const std::exception &error) {
        matches = false;
        detail = QString::fromUtf8(error.what());
    }
    if (wasPolling && linkConnected())
        startPolling();
    emit pluginTuneVerified(token, matches, detail);
}

void CommsController::publishLoggingState(const QString &error)
{
    // Recorded rows waiting in the recorder are taken and sent before the state, so a receiver has
    // them when it learns that a recording ended. An empty path means there is no batch to send.
    const DatalogStreamBatch batch = m_recorder.takeBatch();
    if (!batch.path.isEmpty())
        emit loggedBatch(batch);
    // The time is passed in seconds: 2500000 microseconds become 2.5. An empty error means that
    // nothing failed.
    emit loggingChanged(m_recorder.isOpen(), m_recorder.path(), m_recorder.sampleCount(),
                        double(m_recorder.lastSampleUs()) / 1000000.0, error);
}
