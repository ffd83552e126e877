// Log data, loading and tabs: the loader on the thread pool, the live log
// built from the recorder's batches, and the tab model.

#include "datalog/DatalogController.h"

#include "mlg/MlgFile.h"
#include "project/ProjectManager.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <bit>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

constexpr qint64 kImportLimit = 536870912;
constexpr qint64 kLiveValueBudget = 33554432;
constexpr qsizetype kLiveMinimumRecords = 1024;

std::shared_ptr<DatalogData> newLog(const QString &path)
{
    auto log = std::make_shared<DatalogData>();
    log->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    log->path = path;
    return log;
}

QString localPath(const QString &path)
{
    const QUrl url(path);
    if (url.isLocalFile())
        return url.toLocalFile();
    return path;
}

// Maps the pages of the room a list has just grown by, up to its first limit
// values, in one call. Page by page, first touches cost a fault each (tens of
// thousands for a large log); where the system cannot do this, the pages
// come in as they are touched.
void mapGrownRoom(QList<double> &list, qint64 limit)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const auto begin = (quintptr(list.data() + list.size()) + page - 1) & ~(page - 1);
    const auto end = quintptr(list.data() + qMin<qint64>(list.capacity(), limit)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(list);
    Q_UNUSED(limit);
#endif
}

// Puts each decoded record straight into the log's columns. Records are
// gathered in small blocks, column by column, and each block goes into the
// columns in one run per column: appending every record's value to hundreds
// of columns in turn would touch a new memory line of each column per record.
//
// The columns take room as records arrive, never more than the records the
// file can hold. A field that lies past the record reads 0 in every record,
// so its column is a constant: fields of the same constant share one
// column. The
// columns of a log whose fields lie in its records take less than
// kValueBytesPerFileByte bytes per byte of the file; a log whose header
// names so many more fields that its values would take more is refused.
class ColumnFiller : public vl::mlg::MlgRecordVisitor
{
public:
    ColumnFiller(DatalogData &log, qint64 fileSize) : m_log(log), m_fileSize(fileSize) {}

    void begin(const vl::mlg::MlgFile &header, qint64 recordCapacity) override
    {
        m_log.fields = header.fields;
        const qsizetype count = m_log.fields.size();
        m_log.values = QList<QList<double>>(count);
        m_capacity = recordCapacity;
        m_sourceColumn.resize(size_t(count));
        std::map<quint64, int> constantColumns; // by the constant's bits
        for (qsizetype i = 0; i < count; ++i) {
            const vl::mlg::MlgField &field = m_log.fields[i];
            int source = int(i);
            if (!vl::mlg::MlgRecordLayout::liesInside(field, header.recordLength))
                source = constantColumns.try_emplace(std::bit_cast<quint64>(field.userValue(0)), int(i)).first->second;
            m_sourceColumn[size_t(i)] = source;
            if (source == int(i)) {
                m_stored.push_back(int(i));
                m_scale.append(double(field.scale));
                m_transform.append(double(field.transform));
            }
        }
        for (qsizetype i = 0; i < count; ++i)
            m_log.extendRange(int(i), qQNaN());
        const qint64 recordBytes = qint64(m_stored.size() + 1) * qint64(sizeof(double));
        m_recordLimit = qint64(kValueBytesPerFileByte * double(m_fileSize)) / recordBytes;
        m_block.assign(m_stored.size() * size_t(kBlockRecords), 0.0);
    }

    void record(const vl::mlg::MlgRecord &record) override
    {
        if (!std::isfinite(record.time) || record.time < m_previous)
            throw std::runtime_error("Log timestamps run backwards; the file cannot be plotted reliably.");
        m_previous = record.time;
        if (m_log.times.size() == m_log.times.capacity())
            grow();
        m_log.times.append(record.time);
        const qsizetype count = qsizetype(m_stored.size());
        const qsizetype present = record.values.size();
        const double *raw = record.values.constData();
        const int *stored = m_stored.data();
        const double *scale = m_scale.constData();
        const double *transform = m_transform.constData();
        double *slot = m_block.data() + m_pending;
        for (qsizetype i = 0; i < count; ++i) {
            const int field = stored[i];
            slot[i * kBlockRecords] = ((field < present ? raw[field] : 0.0) + transform[i]) * scale[i];
        }
        if (++m_pending == kBlockRecords)
            flush();
    }

    // Markers go straight into the log's compact form.
    bool marker(const vl::mlg::MlgMarker &marker) override
    {
        m_log.markers.append(marker.time, marker.text);
        return true;
    }

    // Moves the gathered records into the columns, and gives each field that
    // shares a column that column; called once after the last record.
    void finish()
    {
        flush();
        for (qsizetype i = 0; i < m_log.values.size(); ++i) {
            const int source = m_sourceColumn[size_t(i)];
            if (source == int(i))
                continue;
            m_log.values[i] = m_log.values[source];
            m_log.minimum[i] = m_log.minimum[source];
            m_log.maximum[i] = m_log.maximum[source];
        }
    }

private:
    static constexpr qsizetype kBlockRecords = 64;
    static constexpr double kValueBytesPerFileByte = 8.0;

    // The first room takes at most the file's size in memory, which holds
    // every record of a log whose data takes more than an eighth of its
    // file, and nothing is reserved before a record arrives. A log with more
    // records than that gets room for all that the file can hold in one step.
    void grow()
    {
        const qint64 held = m_log.times.size();
        if (held >= m_recordLimit)
            throw std::runtime_error("The log names more fields than its records hold: their values would take "
                                     "more than 8 times the file's size in memory.");
        qint64 room = held == 0 ? qMin(m_recordLimit / 8, m_capacity) : qMax(m_capacity, 2 * held);
        room = qMin(qMax(room, held + kBlockRecords), m_recordLimit);
        m_log.times.reserve(room);
        mapGrownRoom(m_log.times, room);
        for (const int field : m_stored) {
            QList<double> &column = m_log.values[field];
            column.reserve(room);
            mapGrownRoom(column, room);
        }
    }

    void flush()
    {
        if (m_pending == 0)
            return;
        double *minimum = m_log.minimum.data();
        double *maximum = m_log.maximum.data();
        for (size_t i = 0; i < m_stored.size(); ++i) {
            const int field = m_stored[i];
            QList<double> &column = m_log.values[field];
            const double *from = m_block.data() + i * kBlockRecords;
            double low = minimum[field];
            double high = maximum[field];
            for (qsizetype k = 0; k < m_pending; ++k) {
                const double value = from[k];
                column.append(value);
                if (std::isfinite(value)) {
                    low = qMin(low, value);
                    high = qMax(high, value);
                }
            }
            minimum[field] = low;
            maximum[field] = high;
        }
        m_pending = 0;
    }

    DatalogData &m_log;
    qint64 m_fileSize = 0;
    qint64 m_capacity = 0;
    qint64 m_recordLimit = 0;
    std::vector<int> m_sourceColumn; // per field, the field whose column it reads
    std::vector<int> m_stored;       // the fields that keep a column of their own
    QList<double> m_scale;           // per stored field
    QList<double> m_transform;       // per stored field
    std::vector<double> m_block;     // kBlockRecords values per stored field, field by field
    qsizetype m_pending = 0;
    double m_previous = -1;
};

} // namespace

DatalogController::DatalogController(vl::project::ProjectManager *projects, QObject *parent)
    : QObject(parent), m_projects(projects)
{
    m_graphSlots.fill(-1);
    m_playbackTimer = new QTimer(this);
    m_playbackTimer->setInterval(33);
    connect(m_playbackTimer, &QTimer::timeout, this, &DatalogController::playbackStep);
}

DatalogController::~DatalogController() = default;

DatalogController::LoadResult DatalogController::loadLog(const QString &path)
{
    LoadResult result;
    result.log = newLog(path);
    DatalogData &log = *result.log;
    try {
        const qint64 size = QFileInfo(path).size();
        if (size > kImportLimit)
            throw std::runtime_error("Log exceeds the 512 MB import limit.");
        ColumnFiller filler(log, size);
        const vl::mlg::MlgFile file = vl::mlg::MlgFile::load(path, filler);
        filler.finish();
        if (log.fields.isEmpty() || log.times.isEmpty())
            throw std::runtime_error("The log contains no samples.");
        result.note = file.truncationNote();
    } catch (const std::exception &error) {
        log.error = QString::fromUtf8(error.what());
    }
    return result;
}

QVariantList DatalogController::fields() const
{
    QVariantList list;
    if (!m_log)
        return list;
    for (qsizetype i = 0; i < m_log->fields.size(); ++i) {
        const vl::mlg::MlgField &field = m_log->fields[i];
        list.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("name"), field.name},
                                {QStringLiteral("units"), field.units},
                                {QStringLiteral("category"), field.category},
                                {QStringLiteral("key"), QStringLiteral("f%1").arg(i)}});
    }
    return list;
}

QVariantList DatalogController::markers() const
{
    QVariantList list;
    if (m_log) {
        const DatalogMarkers &markers = m_log->markers;
        list.reserve(markers.size());
        for (qsizetype i = 0; i < markers.size(); ++i)
            list.append(markers.map(i));
    }
    return list;
}

double DatalogController::firstTime() const
{
    return hasLog() ? m_log->times.first() : 0;
}

double DatalogController::lastTime() const
{
    return hasLog() ? m_log->times.last() : 0;
}

QVariantList DatalogController::tabs() const
{
    QVariantList list;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const DatalogTab &tab = m_tabs[i];
        const QString path = tab.log ? tab.log->path : QString();
        list.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("name"), QFileInfo(path).fileName()},
                                {QStringLiteral("live"), tab.log && tab.log == m_liveData && m_recording}});
    }
    return list;
}

QList<std::shared_ptr<DatalogData>> DatalogController::openLogs() const
{
    QList<std::shared_ptr<DatalogData>> logs;
    for (const DatalogTab &tab : m_tabs) {
        if (tab.log)
            logs.append(tab.log);
    }
    return logs;
}

void DatalogController::setError(const QString &text)
{
    m_error = text;
    emit errorChanged();
}

int DatalogController::recordIndexAt(double seconds) const
{
    if (!m_log || m_log->times.isEmpty())
        return -1;
    const QList<double> &times = m_log->times;
    const auto found = std::lower_bound(times.cbegin(), times.cend(), seconds);
    const qsizetype index = found - times.cbegin();
    if (index >= times.size())
        return int(times.size() - 1);
    if (index == 0)
        return 0;
    return seconds - times[index - 1] <= times[index] - seconds ? int(index - 1) : int(index);
}

void DatalogController::dropPendingJobs()
{
    ++m_generation;
    m_busy = false;
}

void DatalogController::openLog(QString path)
{
    if (m_busy)
        return;
    path = localPath(path);
    if (m_recording && QFileInfo(path).absoluteFilePath() == QFileInfo(m_recordingPath).absoluteFilePath()) {
        setError(QStringLiteral("Stop recording before opening this log."));
        return;
    }
    setPlaying(false);
    setError(QString());
    m_busy = true;
    emit dataChanged();
    const int generation = ++m_generation;
    auto *watcher = new QFutureWatcher<LoadResult>(this);
    connect(watcher, &QFutureWatcher<LoadResult>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        loadFinished(generation, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&DatalogController::loadLog, path));
}

void DatalogController::loadFinished(int generation, const LoadResult &result)
{
    if (generation != m_generation)
        return;
    m_busy = false;
    if (result.log->error.isEmpty()) {
        installLog(result.log, false);
        // A recording cut short keeps its complete records; the note says so.
        if (!result.note.isEmpty())
            setError(result.note);
    } else {
        setError(result.log->error);
        emit dataChanged();
    }
}

void DatalogController::storeTabState()
{
    if (m_currentTab < 0 || m_currentTab >= m_tabs.size())
        return;
    DatalogTab &tab = m_tabs[m_currentTab];
    tab.log = m_log;
    tab.graphSlots = m_graphSlots;
    tab.axisOptions = m_axisOptions;
    tab.viewStart = m_viewStart;
    tab.viewEnd = m_viewEnd;
    tab.cursorA = m_cursorA;
    tab.cursorB = m_cursorB;
    tab.followLive = m_followLive;
}

void DatalogController::emitAllViewSignals()
{
    emit tabsChanged();
    emit fieldsChanged();
    emit dataChanged();
    emit selectionChanged();
    emit rangeChanged();
    emit cursorChanged();
}

void DatalogController::installLog(const std::shared_ptr<DatalogData> &log, bool live)
{
    storeTabState();
    stopPlayback();
    int target = -1;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].log && m_tabs[i].log->path == log->path) {
            target = int(i);
            break;
        }
    }
    if (target < 0) {
        m_tabs.append(DatalogTab());
        target = int(m_tabs.size() - 1);
    }
    m_tabs[target].log = log;
    m_currentTab = target;
    m_log = log;
    restoreGraphLayout();
    m_reviewing = !live;
    m_followLive = live;
    if (hasLog()) {
        m_cursorA = firstTime();
        m_cursorB = lastTime();
        m_viewStart = firstTime();
    } else {
        m_cursorA = m_cursorB = m_viewStart = 0;
    }
    if (live)
        m_viewEnd = 20;
    else
        m_viewEnd = qMax(qMin(firstTime() + 20, lastTime()), firstTime() + 0.001);
    m_playbackAnchor = m_cursorA;
    storeTabState();
    emitAllViewSignals();
}

void DatalogController::activateTab(int index, bool byUser)
{
    if (index < 0 || index >= m_tabs.size() || m_busy)
        return;
    storeTabState();
    stopPlayback();
    m_currentTab = index;
    const DatalogTab &tab = m_tabs[index];
    m_log = tab.log;
    m_graphSlots = tab.graphSlots;
    m_axisOptions = tab.axisOptions;
    m_viewStart = tab.viewStart;
    m_viewEnd = tab.viewEnd;
    m_cursorA = tab.cursorA;
    m_cursorB = tab.cursorB;
    m_playbackAnchor = m_cursorA;
    if (tab.followLive && tab.log && tab.log == m_liveData) {
        m_followLive = m_recording;
        m_reviewing = byUser && !m_recording;
        if (m_recording && hasLog())
            setFollowLive(true);
    } else {
        m_followLive = false;
        m_reviewing = byUser;
    }
    emitAllViewSignals();
}

void DatalogController::selectTab(int index)
{
    activateTab(index, true);
}

void DatalogController::closeTab(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    if (m_tabs[index].log && m_tabs[index].log == m_liveData)
        emit stopRequested();
    if (index == m_currentTab) {
        dropPendingJobs();
        m_reviewing = false;
        storeTabState();
        stopPlayback();
        m_tabs.removeAt(index);
        m_currentTab = -1;
        if (!m_tabs.isEmpty()) {
            activateTab(index > 0 ? index - 1 : 0, false);
        } else {
            m_log.reset();
            clearGraphSlots();
            m_viewStart = 0;
            m_viewEnd = 20;
            m_cursorA = m_cursorB = 0;
            emit fieldsChanged();
            emit dataChanged();
            emit selectionChanged();
            emit rangeChanged();
            emit cursorChanged();
        }
    } else {
        storeTabState();
        m_tabs.removeAt(index);
        if (m_currentTab > index)
            --m_currentTab;
    }
    emit tabsChanged();
}

void DatalogController::closeLog()
{
    if (m_currentTab >= 0) {
        closeTab(m_currentTab);
        return;
    }
    resumeRealtime();
    dropPendingJobs();
    stopPlayback();
    m_log.reset();
    clearGraphSlots();
    m_viewStart = 0;
    m_viewEnd = 1;
    m_cursorA = m_cursorB = 0;
    setError(QString());
    emit dataChanged();
    emit fieldsChanged();
    emit selectionChanged();
    emit rangeChanged();
    emit cursorChanged();
}

void DatalogController::resetLiveTab()
{
    dropPendingJobs();
    stopPlayback();
    m_tabs.clear();
    m_currentTab = -1;
    m_liveData.reset();
    m_reviewing = false;
    m_log = newLog(QString());
    m_followLive = false;
    m_viewStart = 0;
    m_viewEnd = 20;
    m_cursorA = m_cursorB = 0;
    if (const vl::ini::IniFile *ini = definition()) {
        for (const vl::ini::IniDatalogEntry &entry : ini->DatalogEntries) {
            if (m_log->channels.contains(entry.ChannelName))
                continue;
            vl::mlg::MlgField field;
            field.name = entry.Label;
            const auto *channel = ini->OutputChannels.find(entry.ChannelName);
            field.units = channel ? channel->Units : QString();
            field.category = entry.Category;
            field.digits = 2;
            m_log->fields.append(field);
            m_log->channels.append(entry.ChannelName);
            m_log->values.append(QList<double>());
        }
    }
    restoreGraphLayout();
    emit fieldsChanged();
    emit tabsChanged();
    emit dataChanged();
    emit selectionChanged();
    emit rangeChanged();
    emit cursorChanged();
    // Another project: another last recording.
    emit recordingChanged();
}

void DatalogController::appendLiveBatch(const DatalogStreamBatch &batch)
{
    if (batch.path.isEmpty() || batch.fields.isEmpty())
        return;
    if (!m_liveData || m_liveData->path != batch.path) {
        dropPendingJobs();
        auto log = newLog(batch.path);
        log->fields = batch.fields;
        log->channels = batch.channels;
        log->values = QList<QList<double>>(batch.fields.size());
        m_liveData = log;
        installLog(log, true);
    }
    if (batch.times.isEmpty() && batch.markers.isEmpty())
        return;
    DatalogData &log = *m_liveData;
    const qsizetype added = batch.times.size();
    log.times.append(batch.times);
    const double nan = qQNaN();
    for (qsizetype f = 0; f < log.values.size(); ++f) {
        QList<double> &list = log.values[f];
        const QList<double> incoming = f < batch.values.size() ? batch.values[f] : QList<double>();
        // A batch without a value for a field pads it with NaN, so that
        // every list keeps one value per record.
        for (qsizetype i = 0; i < added; ++i) {
            const double value = i < incoming.size() ? incoming[i] : nan;
            list.append(value);
            log.extendRange(int(f), value);
        }
    }
    for (const QVariantMap &marker : batch.markers)
        log.markers.append(marker.value(QStringLiteral("time")).toDouble(),
                           marker.value(QStringLiteral("text")).toString());

    const qsizetype fieldCount = qMax<qsizetype>(1, log.fields.size());
    const qsizetype keep = qMax<qsizetype>(kLiveMinimumRecords, kLiveValueBudget / fieldCount);
    if (log.times.size() > keep) {
        const qsizetype drop = log.times.size() - keep;
        log.times.remove(0, drop);
        for (QList<double> &list : log.values)
            list.remove(0, qMin(drop, list.size()));
    }

    if (m_log != m_liveData)
        return;
    emit dataChanged();
    if (m_followLive)
        setFollowLive(true);
    else if (firstTime() > m_viewStart)
        setRange(firstTime(), m_viewEnd + firstTime() - m_viewStart);
}

const vl::ini::IniFile *DatalogController::definition() const
{
    return m_projects ? m_projects->definition.get() : nullptr;
}
