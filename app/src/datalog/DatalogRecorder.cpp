/*
 * Turns samples with mixed time sources into log records on one rising time base and keeps a
 * second copy of them for display. start() opens the file, writes the header and resets all
 * counters; recordSample() then fixes the elapsed time, applies the rate limit and the gap check,
 * and appends the row to both the writer's buffer and the pending batch. flushWriter() moves the
 * buffer to the device, while takeBatch() empties the batch independently of it. A set m_writer
 * marks a running recording, and without one the sample, marker, flush and stop calls do nothing.
 */
#include "datalog/DatalogRecorder.h"

#include "comms/DatalogColumns.h"

#include "mlg/MlgFile.h"
#include "mlg/MlgWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr qint64 kGapLimitUs = 300000;
constexpr qint64 kFlushIntervalUs = 100000;
constexpr qsizetype kFlushBytes = 256 * 1024;
constexpr int kMarkerFileText = 50;
constexpr int kMarkerBatchText = 49;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

bool supportedRate(int rate)
{
    // 0 stands for no limit: every sample is kept. The others divide 1000000 without a remainder,
    // so the sampling interval is exact.
    for (const int r : {0, 10, 25, 50, 100, 250, 500}) {
        if (rate == r)
            return true;
    }
    return false;
}

std::unique_ptr<QIODevice> openNewFile(const QString &path)
{
    // A new file only; a link, also one that leads nowhere, is no new file.
    if (QFileInfo(path).isSymLink())
        fail(QStringLiteral("Cannot record to %1: it is a symbolic link").arg(path));
    auto file = std::make_unique<QFile>(path);
    // NewOnly makes the open itself fail on an existing file, so one that appears after the
    // caller's own check is not overwritten either.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("Cannot record to %1: %2").arg(path, file->errorString()));
    return file;
}

} // namespace

DatalogRecorder::DatalogRecorder() : openDevice(openNewFile) {}

DatalogRecorder::~DatalogRecorder() = default;

void DatalogRecorder::start(const QString &path, const vl::ini::IniFile &definition,
                            vl::expr::ExpressionEvaluator &evaluator, const Values &values, int rate,
                            const QStringList &requestedChannels)
{
    if (m_writer)
        fail(QStringLiteral("A recording is already running."));
    if (!supportedRate(rate))
        fail(QStringLiteral("Choose a supported recording rate."));
    if (requestedChannels.size() > 4)
        fail(QStringLiteral("A widget can record at most four channels."));

    // Columns are worked out before the device is opened, so a failure here leaves no empty file
    // behind.
    vl::comms::DatalogColumns columns = vl::comms::datalogColumns(definition, evaluator, values, requestedChannels);
    m_channels = std::move(columns.channels);
    m_fields = std::move(columns.fields);

    std::unique_ptr<QIODevice> device = openDevice(path);
    m_path = path;
    m_file = std::move(device);
    m_writer = std::make_unique<vl::mlg::MlgWriter>(m_fields, 2);
    m_writer->writeHeader(quint32(QDateTime::currentSecsSinceEpoch()), QStringLiteral("Velmora Datalog"));
    m_fields = m_writer->fields;

    m_pending = DatalogStreamBatch();
    m_pending.path = m_path;
    m_pending.fields = m_fields;
    m_pending.channels = m_channels;
    // One list per field; recordSample() appends by index, so the outer size must stay equal to
    // the field count.
    m_pending.values = QList<QList<double>>(m_fields.size());

    m_rate = rate;
    m_lastSampleUs = 0;
    m_lastFlushUs = 0;
    m_recordCount = 0;
    m_nextDueUs = 0;
    m_streamAnchored = false;
    m_streamOffsetUs = 0;
    m_lastStreamUs = 0;
    m_lastElapsedUs = 0;
    // An invalid clock makes the first sample, not this call, the zero of the time base.
    m_clock.invalidate();
    flushWriter();
}

// Elapsed microseconds of a sample on the recording's one time base. A
// stream stamp is anchored to the clock at the first frame after start or
// after polling and whenever it falls behind the previous stamp; an anchor
// never lies before the previous sample, so the time base never falls.
qint64 DatalogRecorder::elapsedUs(qint64 timestampUs)
{
    qint64 clockUs = 0;
    if (!m_clock.isValid())
        m_clock.start(); // the first sample of a recording lies at 0
    else
        clockUs = m_clock.nsecsElapsed() / 1000;
    const qint64 floorUs = qMax(clockUs, m_lastElapsedUs);
    qint64 e = 0;
    if (timestampUs < 0) {
        m_streamAnchored = false;
        e = floorUs;
    } else {
        if (!m_streamAnchored || timestampUs < m_lastStreamUs) {
            // With floor 0, a first stamp of 5000000 gives offset -5000000, and stamp 5020000 then
            // lies at 20000. If the next stamp drops to 1000 while the floor is 30000, the offset
            // becomes 29000 and the sample lies at 30000.
            m_streamOffsetUs = floorUs - timestampUs;
            m_streamAnchored = true;
        }
        m_lastStreamUs = timestampUs;
        e = timestampUs + m_streamOffsetUs;
    }
    m_lastElapsedUs = e;
    return e;
}

void DatalogRecorder::recordSample(const Values &values, qint64 timestampUs, bool force)
{
    if (!m_writer)
        return;
    const qint64 e = elapsedUs(timestampUs);
    if (m_rate != 0 && !force) {
        if (e < m_nextDueUs)
            return;
        const qint64 interval = 1000000 / m_rate;
        // Moves the due time past e in whole intervals, so missed slots are skipped and the grid
        // holds. At rate 50, due 20000 and e 65000 give 20000 * (45000 / 20000 + 1) = 60000, so
        // the next is due at 80000.
        m_nextDueUs += interval * ((e - m_nextDueUs) / interval + 1);
    }
    if (m_recordCount > 0 && e - m_lastSampleUs > kGapLimitUs)
        fail(QStringLiteral("Recording stopped after a sample gap over 300 ms. The completed log was kept."));

    const double seconds = double(e) / 1000000.0;
    const QList<double> row = vl::comms::datalogRow(m_channels, values, seconds);
    // Counts 10 us ticks in 16 bits, which wrap every 655360 us; the 300 ms gap limit stays below
    // one wrap. At e = 655360 the result would be 0, which a later record replaces with 1.
    qint64 stamp = (e / 10) & 0xFFFF;
    if (stamp == 0 && m_recordCount > 0)
        stamp = 1;
    m_writer->appendRecord(stamp, row);

    ++m_recordCount;
    m_lastSampleUs = e;
    m_pending.times.append(seconds);
    for (qsizetype i = 0; i < row.size() && i < m_pending.values.size(); ++i)
        m_pending.values[i].append(row[i]);

    if (e - m_lastFlushUs >= kFlushIntervalUs || m_writer->bytes.size() > kFlushBytes) {
        flushWriter();
        m_lastFlushUs = e;
    }
}

void DatalogRecorder::addMarker(const QString &text)
{
    // A marker takes the time of the last sample, so it needs one.
    if (!m_writer || m_recordCount == 0)
        return;
    m_writer->appendMarker((m_lastSampleUs / 10) & 0xFFFF, text.left(kMarkerFileText));
    flushWriter();
    m_pending.markers.append(QVariantMap{{QStringLiteral("time"), double(m_lastSampleUs) / 1000000.0},
                                         {QStringLiteral("text"), text.left(kMarkerBatchText)}});
}

void DatalogRecorder::flushWriter()
{
    if (!m_writer)
        return;
    // The buffer is emptied before the write, so after a failure a later flush, such as the one in
    // stop(), does not write the same bytes twice.
    const QByteArray bytes = std::exchange(m_writer->bytes, QByteArray());
    if (bytes.isEmpty())
        return;
    const qint64 written = m_file->write(bytes);
    if (written != bytes.size())
        fail(m_file->errorString());
    if (auto *file = qobject_cast<QFileDevice *>(m_file.get()); file && !file->flush())
        fail(file->errorString());
}

DatalogStreamBatch DatalogRecorder::takeBatch()
{
    // Path, fields and channels stay in m_pending for the next batch. stop() does not clear it, so
    // the last samples can still be fetched afterwards.
    DatalogStreamBatch batch = m_pending;
    m_pending.times.clear();
    m_pending.markers.clear();
    for (QList<double> &list : m_pending.values)
        list.clear();
    return batch;
}

void DatalogRecorder::closeFile()
{
    m_writer.reset();
    if (m_file)
        m_file->close();
    m_file.reset();
}

void DatalogRecorder::stop()
{
    if (!m_writer)
        return;
    try {
        flushWriter();
    } catch (...) {
        // The file is closed and the recorder ends up stopped even when the last flush fails; the
        // error then goes on to the caller.
        closeFile();
        throw;
    }
    closeFile();
}
