// Graph slots, axis options, the stored layout, presets and the reduction of
// each trace to at most two points per pixel column.

#include "datalog/DatalogController.h"

#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr int kGraphs = 4;
// Fields of fewer records are reduced by reading every record: their block
// extremes would save next to nothing.
constexpr qsizetype kSummarizedRecords = 4096;
constexpr int kSlots = 4;
const char *const kSlotColors[kSlots] = {"#59C3FF", "#FFCB57", "#6BDD93", "#ED8DFC"};

bool validPlace(int graph, int slot)
{
    return graph >= 0 && graph < kGraphs && slot >= 0 && slot < kSlots;
}

double numberOr(const QVariant &value, double fallback, bool *ok = nullptr)
{
    if (!value.isValid()) {
        if (ok)
            *ok = true;
        return fallback;
    }
    bool converted = false;
    const double number = value.toDouble(&converted);
    if (ok)
        *ok = converted;
    return converted ? number : fallback;
}

QVariant rangeEntry(const QList<double> &list, int field)
{
    if (field >= list.size() || !std::isfinite(list[field]))
        return QVariant();
    return list[field];
}

// The pixel column of a record time in the window.
int cellOf(double time, double viewStart, double width, int cells)
{
    const double position = (time - viewStart) / width * cells;
    const double truncated = std::isfinite(position) ? std::trunc(position) : 0.0;
    return int(qBound(0.0, truncated, double(cells - 1)));
}

// Consecutive sampled records that fall into one pixel column.
struct CellRun {
    int cell = 0;
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The runs of the records first <= j < end. Times never fall, so a record's
// column never falls either, and each run ends where the column changes.
// The end is guessed from the mean record spacing, then found exactly by
// galloping from the guess and halving, with the very arithmetic that places
// a single record: a few reads per column instead of one per record.
std::vector<CellRun> cellRuns(const QList<double> &times, qsizetype first, qsizetype end, double viewStart,
                              double width, int cells)
{
    std::vector<CellRun> runs;
    runs.reserve(size_t(cells));
    const double *data = times.constData();
    const double spacing = end - first > 1 ? (data[end - 1] - data[first]) / double(end - 1 - first) : 0.0;
    qsizetype begin = first;
    while (begin < end) {
        const int cell = cellOf(data[begin], viewStart, width, cells);
        auto inRun = [&](qsizetype j) { return cellOf(data[j], viewStart, width, cells) <= cell; };
        qsizetype low = begin; // in the run
        qsizetype high = end;  // past the run, or the end
        if (end - begin > 1) {
            const double next = (viewStart + double(cell + 1) * width / cells - data[begin]) / spacing;
            const qsizetype guess =
                std::isfinite(next) && next > 0 ? qsizetype(qMin(std::ceil(next), double(end - begin))) : 1;
            const qsizetype probe = qBound(begin + 1, begin + guess, end - 1);
            qsizetype step = 1;
            if (inRun(probe)) {
                low = probe;
                while (low + step < end && inRun(low + step)) {
                    low += step;
                    step *= 2;
                }
                high = qMin(low + step, end);
            } else {
                high = probe;
                while (high - step > low && !inRun(high - step)) {
                    high -= step;
                    step *= 2;
                }
                low = qMax(high - step, low);
            }
            while (high - low > 1) {
                const qsizetype middle = low + (high - low) / 2;
                (inRun(middle) ? low : high) = middle;
            }
        }
        runs.push_back({cell, begin, high});
        begin = high;
    }
    return runs;
}

// The extremes of one pixel column: the first record of its smallest and of
// its largest finite value, and whether a value that is not finite fell in it.
struct CellExtremes {
    qsizetype minIndex = -1;
    qsizetype maxIndex = -1;
    double minValue = 0;
    double maxValue = 0;
    bool gap = false;
    // The window position and value of the earlier and the later of the
    // two records, read while the column's records are at hand.
    double firstX = 0;
    double firstValue = 0;
    double secondX = 0;
    double secondValue = 0;
};

// Takes the extent of one run of a column's records into the column.
void takeRun(const ExtremesPyramid::Extent &extent, CellExtremes &cell)
{
    cell.gap = cell.gap || extent.gap;
    if (extent.lowIndex < 0)
        return; // no finite value
    if (cell.minIndex < 0) {
        cell.minIndex = extent.lowIndex;
        cell.maxIndex = extent.highIndex;
        cell.minValue = extent.low;
        cell.maxValue = extent.high;
        return;
    }
    // A later run of the same column (times that are not finite) keeps
    // the earlier of equal extremes.
    if (extent.low < cell.minValue) {
        cell.minValue = extent.low;
        cell.minIndex = extent.lowIndex;
    }
    if (extent.high > cell.maxValue) {
        cell.maxValue = extent.high;
        cell.maxIndex = extent.highIndex;
    }
}

// The visible window of a graph: its pixel columns and the runs of sampled
// records in each, shared by all of the graph's traces.
struct GraphWindow {
    const QList<double> *times = nullptr;
    std::vector<CellRun> runs;
    int cells = 0;
    double viewStart = 0;
    double width = 0;
};

// One trace of a graph: the range that its options or a gauge fix in
// advance, and what the reduction gives.
struct TraceJob {
    int slot = 0;
    const QList<double> *values = nullptr;
    // The values' block extremes, when at hand.
    const ExtremesPyramid *extremes = nullptr;
    bool fixedRange = false;
    double min = 0;
    double max = 0;
    QString scaling = QStringLiteral("Auto");
    double actualMin = 0;
    double actualMax = 1;
    std::vector<CellExtremes> cells;
    QList<DatalogTrace::Point> points;
    // The points as graphData lists them, when asked for; until then the
    // last call's list that they may be written over.
    QVariantList maps;
};

// A share of one trace's reduction: the columns first <= cell < end.
struct CellsJob {
    TraceJob *trace = nullptr;
    int first = 0;
    int end = 0;
};

// Reduces the records of some columns of a trace to their extremes, run by
// run in record order. Reads the log only and writes only those columns.
void reduceCells(const CellsJob &job, const GraphWindow &window)
{
    std::vector<CellExtremes> &cells = job.trace->cells;
    const double *data = job.trace->values->constData();
    const qsizetype reach = job.trace->values->size();
    const ExtremesPyramid *extremes = job.trace->extremes;
    // Runs a few ahead of the one taken: what they read is on its way.
    constexpr size_t kAhead = 4;
    const std::vector<CellRun> &runs = window.runs;
    for (size_t i = 0; i < runs.size(); ++i) {
        const CellRun &run = runs[i];
        if (run.cell < job.first || run.cell >= job.end)
            continue;
        if (extremes && i + kAhead < runs.size())
            extremes->prefetch(runs[i + kAhead].begin, runs[i + kAhead].end);
        const qsizetype stop = qMin(run.end, reach);
        if (run.begin >= stop)
            continue;
        takeRun(extremes ? extremes->extent(run.begin, stop) : ExtremesPyramid::scan(data, run.begin, stop),
                cells[size_t(run.cell)]);
    }
    const double *times = window.times->constData();
    for (int c = job.first; c < job.end; ++c) {
        CellExtremes &cell = cells[size_t(c)];
        if (cell.minIndex < 0)
            continue;
        const qsizetype a = qMin(cell.minIndex, cell.maxIndex);
        const qsizetype b = qMax(cell.minIndex, cell.maxIndex);
        cell.firstX = (times[a] - window.viewStart) / window.width;
        cell.firstValue = data[a];
        cell.secondX = (times[b] - window.viewStart) / window.width;
        cell.secondValue = data[b];
    }
}

// Turns one trace's reduced columns into its actual range, its axis range
// and its points.
void finishTrace(TraceJob &job)
{
    const std::vector<CellExtremes> &cells = job.cells;
    double actualMin = std::numeric_limits<double>::infinity();
    double actualMax = -std::numeric_limits<double>::infinity();
    for (const CellExtremes &cell : cells) {
        if (cell.minIndex >= 0) {
            actualMin = qMin(actualMin, cell.minValue);
            actualMax = qMax(actualMax, cell.maxValue);
        }
    }
    if (actualMin > actualMax) {
        actualMin = 0;
        actualMax = 1;
    }
    job.actualMin = actualMin;
    job.actualMax = actualMax;
    if (!job.fixedRange) {
        job.min = actualMin;
        job.max = actualMax;
    }
    if (job.max <= job.min) {
        const double pad = qMax(std::fabs(job.min) * 0.05, 1.0);
        job.min -= pad;
        job.max += pad;
    }

    const double min = job.min;
    const double span = job.max - job.min;
    QList<DatalogTrace::Point> &points = job.points;
    points.reserve(qsizetype(cells.size()) * 2);
    for (const CellExtremes &cell : cells) {
        if (cell.gap)
            points.append({0, 0, true});
        if (cell.minIndex < 0)
            continue;
        points.append({cell.firstX, (cell.firstValue - min) / span, false});
        if (cell.minIndex != cell.maxIndex)
            points.append({cell.secondX, (cell.secondValue - min) / span, false});
    }
}

} // namespace

void DatalogController::clearGraphSlots()
{
    m_graphSlots.fill(-1);
}

int DatalogController::graphSlot(int graph, int slot) const
{
    return validPlace(graph, slot) ? m_graphSlots[graph * kSlots + slot] : -1;
}

bool DatalogController::setGraphSlot(int graph, int slot, int field)
{
    if (!m_log || !validPlace(graph, slot) || field < -1 || field >= m_log->fields.size())
        return false;
    m_graphSlots[graph * kSlots + slot] = field;
    storeGraphLayout();
    setError(QString());
    emit selectionChanged();
    return true;
}

int DatalogController::graphForField(int field) const
{
    if (field < 0)
        return -1;
    for (int i = 0; i < kDatalogGraphSlots; ++i) {
        if (m_graphSlots[i] == field)
            return i / kSlots;
    }
    return -1;
}

bool DatalogController::assignField(int field, int graph)
{
    if (!m_log || field < 0 || field >= m_log->fields.size() || graph < -1 || graph >= kGraphs)
        return false;
    if (graph == -1) {
        for (int &slot : m_graphSlots) {
            if (slot == field)
                slot = -1;
        }
        storeGraphLayout();
        emit selectionChanged();
        return true;
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        if (m_graphSlots[graph * kSlots + slot] == field)
            return true;
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        if (m_graphSlots[graph * kSlots + slot] == -1)
            return setGraphSlot(graph, slot, field);
    }
    setError(QStringLiteral("Each graph supports up to four channels. Remove a trace first."));
    return false;
}

QVariantMap DatalogController::axisOptions(int graph, int slot) const
{
    return validPlace(graph, slot) ? m_axisOptions[graph * kSlots + slot] : QVariantMap();
}

bool DatalogController::setAxisOptions(int graph, int slot, const QVariantMap &options)
{
    if (!validPlace(graph, slot))
        return false;
    bool minOk = false;
    bool maxOk = false;
    bool stepOk = false;
    const double min = numberOr(options.value(QStringLiteral("min")), 0, &minOk);
    const double max = numberOr(options.value(QStringLiteral("max")), 100, &maxOk);
    const double gridStep = numberOr(options.value(QStringLiteral("gridStep")), 0, &stepOk);
    const bool manual = options.value(QStringLiteral("manual")).toBool();
    if (!minOk || !maxOk || !stepOk || !std::isfinite(min) || !std::isfinite(max) || !std::isfinite(gridStep)
        || gridStep < 0 || gridStep > 1000000 || (manual && max <= min)) {
        setError(QStringLiteral("Enter finite axis limits with maximum greater than minimum, and a grid step "
                                "from 0 to 1000000."));
        return false;
    }
    m_axisOptions[graph * kSlots + slot] = options;
    storeGraphLayout();
    setError(QString());
    emit selectionChanged();
    return true;
}

void DatalogController::storeGraphLayout()
{
    if (!m_log)
        return;
    QVariantList entries;
    for (int i = 0; i < kDatalogGraphSlots; ++i) {
        QVariantMap entry = m_axisOptions[i];
        const int field = m_graphSlots[i];
        entry.insert(QStringLiteral("field"),
                     field >= 0 && field < m_log->fields.size() ? m_log->fields[field].name : QString());
        entries.append(entry);
    }
    setPreference(QStringLiteral("graphs"), QVariantMap{{QStringLiteral("entries"), entries}});
}

void DatalogController::restoreGraphLayout()
{
    clearGraphSlots();
    m_axisOptions.fill(QVariantMap());
    if (!m_log)
        return;
    const QVariantList entries = preference(QStringLiteral("graphs")).value(QStringLiteral("entries")).toList();
    bool matched = false;
    if (!entries.isEmpty()) {
        for (int j = 0; j < qMin<qsizetype>(entries.size(), kDatalogGraphSlots); ++j) {
            const QVariantMap entry = entries[j].toMap();
            m_axisOptions[j] = entry;
            const QString name = entry.value(QStringLiteral("field")).toString();
            for (qsizetype f = 0; f < m_log->fields.size(); ++f) {
                if (m_log->fields[f].name == name) {
                    m_graphSlots[j] = int(f);
                    matched = true;
                    break;
                }
            }
        }
    }
    // A stored layout that names none of this log's fields (stored for a
    // log from another source) would leave every graph empty and all but
    // the first hidden: this log then gets the first-time layout.
    if (matched) {
        refillEmptiedGraphs(entries);
        return;
    }
    const int places[] = {0, 4, 1, 5}; // graph 0 slot 0, graph 1 slot 0, graph 0 slot 1, graph 1 slot 1
    int placed = 0;
    for (qsizetype f = 0; f < m_log->fields.size() && placed < 4; ++f) {
        if (m_log->fields[f].name.compare(u"Time", Qt::CaseInsensitive) == 0)
            continue;
        m_graphSlots[places[placed++]] = int(f);
    }
}

// A graph that the stored layout filled but whose fields this log lacks
// would drop out of the stack while the graph count still asks for it:
// it shows the first of the log's fields that no slot shows yet.
void DatalogController::refillEmptiedGraphs(const QVariantList &entries)
{
    for (int graph = 0; graph < kGraphs; ++graph) {
        bool stored = false;
        bool shown = false;
        for (int slot = 0; slot < kSlots; ++slot) {
            const int j = graph * kSlots + slot;
            stored = stored || (j < entries.size() && !entries[j].toMap().value(QStringLiteral("field")).toString().isEmpty());
            shown = shown || m_graphSlots[j] >= 0;
        }
        if (!stored || shown)
            continue;
        for (qsizetype f = 0; f < m_log->fields.size(); ++f) {
            if (m_log->fields[f].name.compare(u"Time", Qt::CaseInsensitive) != 0
                && std::find(m_graphSlots.begin(), m_graphSlots.end(), int(f)) == m_graphSlots.end()) {
                m_graphSlots[graph * kSlots] = int(f);
                break;
            }
        }
    }
}

QString DatalogController::fieldChannel(int field) const
{
    QString channel = field < m_log->channels.size() ? m_log->channels[field] : m_log->fields[field].name;
    if (const vl::ini::IniFile *ini = definition()) {
        for (const vl::ini::IniDatalogEntry &entry : ini->DatalogEntries) {
            if (entry.Label == m_log->fields[field].name)
                channel = entry.ChannelName;
        }
    }
    return channel;
}

QVariantList DatalogController::graphData(int graph, int pixels) const
{
    QList<QVariantList> maps;
    const QList<DatalogTrace> reduced = reduceGraph(graph, pixels, &maps);
    QVariantList traces;
    traces.reserve(reduced.size());
    for (qsizetype i = 0; i < reduced.size(); ++i) {
        QVariantMap record = reduced[i].record;
        record.insert(QStringLiteral("points"), maps[i]);
        traces.append(record);
    }
    m_lastPointMaps = std::move(maps);
    return traces;
}

QList<DatalogTrace> DatalogController::graphTraces(int graph, int pixels) const
{
    return reduceGraph(graph, pixels, nullptr);
}

// Built when a graph first asks, without waiting for it: until it is there
// the graph reads every record, with the same result. The live log changes
// with every batch and gets none.
const ExtremesPyramid *DatalogController::fieldExtremes(int field) const
{
    if (!m_log || m_log == m_liveData || field < 0 || field >= m_log->values.size())
        return nullptr;
    DatalogData &log = *m_log;
    const QList<double> &values = log.values[field];
    if (values.size() < kSummarizedRecords)
        return nullptr;
    if (log.extremes.size() < log.values.size())
        log.extremes.resize(log.values.size());
    QFuture<std::shared_ptr<const ExtremesPyramid>> &entry = log.extremes[field];
    if (!entry.isFinished())
        return nullptr;
    if (!entry.isCanceled()) {
        const std::shared_ptr<const ExtremesPyramid> built = entry.result();
        if (built && built->describes(values))
            return built.get(); // the entry keeps it
    }
    entry = QtConcurrent::run([values] { return std::make_shared<const ExtremesPyramid>(values); });
    return nullptr;
}

QList<DatalogTrace> DatalogController::reduceGraph(int graph, int pixels, QList<QVariantList> *maps) const
{
    QList<DatalogTrace> traces;
    if (!hasLog() || graph > 3 || graph < 0)
        return traces;
    const QList<double> &times = m_log->times;
    const qsizetype count = times.size();
    const qsizetype first =
        qMax<qsizetype>(0, (std::lower_bound(times.cbegin(), times.cend(), m_viewStart) - times.cbegin()) - 1);
    const qsizetype end =
        qMin<qsizetype>(count, (std::upper_bound(times.cbegin(), times.cend(), m_viewEnd) - times.cbegin()) + 1);
    GraphWindow window;
    window.times = &times;
    window.cells = qBound(8, pixels, 2048);
    window.viewStart = m_viewStart;
    window.width = m_viewEnd - m_viewStart;
    window.runs = cellRuns(times, first, end, window.viewStart, window.width, window.cells);

    std::vector<TraceJob> jobs;
    for (int slot = 0; slot < kSlots; ++slot) {
        const int field = m_graphSlots[graph * kSlots + slot];
        if (field < 0 || field >= m_log->fields.size())
            continue;
        TraceJob job;
        job.slot = slot;
        job.values = &m_log->values[field];
        job.extremes = fieldExtremes(field);
        const QVariantMap &options = m_axisOptions[graph * kSlots + slot];
        if (options.value(QStringLiteral("manual")).toBool()) {
            job.fixedRange = true;
            job.min = numberOr(options.value(QStringLiteral("min")), 0);
            job.max = numberOr(options.value(QStringLiteral("max")), 0);
            job.scaling = QStringLiteral("Manual");
        } else if (options.value(QStringLiteral("gauge"), true).toBool() && definition()) {
            const QString channel = fieldChannel(field);
            for (const auto &entry : definition()->Gauges) {
                const vl::ini::IniGauge &gauge = entry.second;
                if (gauge.Channel != channel)
                    continue;
                // A limit the definition keeps in a setting is what the
                // tune holds, as on the gauge itself.
                const auto [min, max] = m_projects ? m_projects->gaugeLimits(gauge) : std::pair{gauge.Min, gauge.Max};
                if (min < max) {
                    job.fixedRange = true;
                    job.min = min;
                    job.max = max;
                    job.scaling = QStringLiteral("INI");
                    break;
                }
            }
        }
        jobs.push_back(job);
    }

    // The traces share nothing but the log, which changes on this thread
    // only, and are reduced side by side while this thread waits and helps.
    // With as many traces as threads, each trace is one task from its
    // records to its points (and their maps); with fewer, each trace is
    // first reduced in a few shares of its columns so that every thread has
    // work, and then finished.
    const int threads = qBound(1, QThreadPool::globalInstance()->maxThreadCount(), 8);
    const int shares = qsizetype(jobs.size()) >= threads ? 1 : threads;
    for (size_t k = 0; k < jobs.size(); ++k) {
        jobs[k].cells.assign(size_t(window.cells), CellExtremes());
        if (maps && qsizetype(k) < m_lastPointMaps.size())
            jobs[k].maps = std::exchange(m_lastPointMaps[qsizetype(k)], {});
    }
    if (maps)
        m_lastPointMaps.clear();
    const auto finish = [maps](TraceJob &job) {
        finishTrace(job);
        if (maps)
            job.maps = DatalogTrace::pointMaps(job.points, std::move(job.maps));
    };
    if (shares == 1) {
        const auto whole = [&](TraceJob &job) {
            reduceCells({&job, 0, window.cells}, window);
            finish(job);
        };
        if (jobs.size() > 1)
            QtConcurrent::blockingMap(jobs, whole);
        else
            std::for_each(jobs.begin(), jobs.end(), whole);
    } else {
        std::vector<CellsJob> parts;
        for (TraceJob &job : jobs) {
            for (int i = 0; i < shares; ++i)
                parts.push_back({&job, window.cells * i / shares, window.cells * (i + 1) / shares});
        }
        QtConcurrent::blockingMap(parts, [&window](const CellsJob &part) { reduceCells(part, window); });
        if (maps && jobs.size() > 1)
            QtConcurrent::blockingMap(jobs, finish);
        else
            std::for_each(jobs.begin(), jobs.end(), finish);
    }

    for (TraceJob &job : jobs) {
        const int field = m_graphSlots[graph * kSlots + job.slot];
        const vl::mlg::MlgField &descriptor = m_log->fields[field];
        const QVariantMap &options = m_axisOptions[graph * kSlots + job.slot];
        DatalogTrace trace;
        trace.record = QVariantMap{{QStringLiteral("field"), field},
                                  {QStringLiteral("name"), descriptor.name},
                                  {QStringLiteral("units"), descriptor.units},
                                  {QStringLiteral("min"), job.min},
                                  {QStringLiteral("max"), job.max},
                                  {QStringLiteral("logMin"), rangeEntry(m_log->minimum, field)},
                                  {QStringLiteral("logMax"), rangeEntry(m_log->maximum, field)},
                                  {QStringLiteral("actualMin"), job.actualMin},
                                  {QStringLiteral("actualMax"), job.actualMax},
                                  {QStringLiteral("digits"), int(descriptor.digits)},
                                  {QStringLiteral("color"), QString::fromLatin1(kSlotColors[job.slot])},
                                  {QStringLiteral("slot"), job.slot},
                                  {QStringLiteral("gridStep"), options.value(QStringLiteral("gridStep"), 0)},
                                  {QStringLiteral("scaling"), job.scaling}};
        trace.points = std::move(job.points);
        traces.append(std::move(trace));
        if (maps)
            maps->append(std::move(job.maps));
    }
    return traces;
}

QStringList DatalogController::presets() const
{
    QStringList names;
    if (const vl::ini::IniFile *ini = definition()) {
        for (const vl::ini::IniDatalogView &view : ini->DatalogViews)
            names.append(view.Name.isEmpty() ? QStringLiteral("Default") : view.Name);
    }
    return names;
}

void DatalogController::applyPreset(int index)
{
    const vl::ini::IniFile *ini = definition();
    if (!m_log || !ini || index < 0 || index >= qsizetype(ini->DatalogViews.size()))
        return;
    clearGraphSlots();
    static const QRegularExpression key(QStringLiteral("^graph([0-3])\\.([0-3])$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList missing;
    for (const auto &trace : ini->DatalogViews[size_t(index)].GraphTraces) {
        const QRegularExpressionMatch match = key.match(trace.first);
        if (!match.hasMatch())
            continue;
        const int place = match.captured(1).toInt() * kSlots + match.captured(2).toInt();
        const QString &channel = trace.second;
        int found = -1;
        for (qsizetype f = 0; f < m_log->fields.size() && found < 0; ++f) {
            if (m_log->fields[f].name == channel || (f < m_log->channels.size() && m_log->channels[f] == channel))
                found = int(f);
        }
        if (found < 0)
            missing.append(channel);
        else
            m_graphSlots[place] = found;
    }
    storeGraphLayout();
    emit selectionChanged();
    setError(missing.isEmpty() ? QString()
                               : QStringLiteral("Preset channels absent from this log: ") + missing.join(u", "));
}
