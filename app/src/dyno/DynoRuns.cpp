// The dyno's runs: logs read on the thread pool become run sources, each
// with the runs the computation finds in its samples; the views get them as
// run maps and can show, hide, trim and remove single runs.

#include "dyno/DynoController.h"

#include "base/FileIo.h"
#include "dyno/PullDetection.h"
#include "dyno/RateLimit.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>
#include <map>

namespace {

// Seconds, compared strictly: starts at 10.0 and 10.4 are the same run, 10.0 and 10.5 are not.
constexpr double kSameStartS = 0.5;

// A recompute makes new run objects and may shift their starts a little, so the start time stands
// in for an identity. Hidden flags, range overrides and removed runs are matched to runs this way.
bool sameStart(double a, double b)
{
    return std::abs(a - b) < kSameStartS;
}

} // namespace

DynoController::DynoController(vl::project::ProjectManager *project, QObject *parent)
    : QObject(parent), m_project(project)
{
    m_status = idleText();
}

DynoController::DynoController() : DynoController(nullptr, nullptr) {}

QString DynoController::idleText() const
{
    return QStringLiteral("Open a log with full-throttle pulls in one gear. Connected to the ECU, full-throttle "
                          "pulls are added as they happen");
}

void DynoController::setStatus(const QString &text)
{
    m_status = text;
    emit stateChanged();
}

// True means that reading has started, not that the log was good: the outcome comes later through
// logLoaded() and the status text. One log is read at a time, and a call in between is refused.
bool DynoController::openLog(const QString &pathOrUrl)
{
    if (m_busy || pathOrUrl.isEmpty())
        return false;
    const QString path = vl::localPathOf(pathOrUrl);
    // Set before setStatus(), whose stateChanged lets listeners read the busy state.
    m_busy = true;
    setStatus(QStringLiteral("Reading ") + QFileInfo(path).fileName());
    auto *watcher = new QFutureWatcher<DynoLoadedLog>(this);
    connect(watcher, &QFutureWatcher<DynoLoadedLog>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        // Cleared before logLoaded(), which sets a status on success and on failure, so that
        // signal already shows the controller idle.
        m_busy = false;
        logLoaded(path, watcher->result());
    });
    // Read here and passed by value, so the pool thread never touches m_settings.
    const QString rpm = m_settings.value(QStringLiteral("rpmChannel")).toString();
    const QString throttle = m_settings.value(QStringLiteral("throttleChannel")).toString();
    const QString speed = m_settings.value(QStringLiteral("speedChannel")).toString();
    // The future is set after the connection is made, else a quick finish could be missed.
    watcher->setFuture(QtConcurrent::run(loadDynoLog, path, rpm, throttle, speed));
    return true;
}

void DynoController::logLoaded(const QString &path, const DynoLoadedLog &loaded)
{
    if (!loaded.error.isEmpty()) {
        setStatus(loaded.error);
        return;
    }
    addLogSource(path, loaded.samples, loaded.log, channelDetail(loaded), nullptr);
}

// Loads on the calling thread and blocks it. A failure goes both to the status and to the optional
// error text.
bool DynoController::openLogSync(const QString &pathOrUrl, QString *error)
{
    const QString path = vl::localPathOf(pathOrUrl);
    const DynoLoadedLog loaded = loadDynoLog(path, m_settings.value(QStringLiteral("rpmChannel")).toString(),
                                             m_settings.value(QStringLiteral("throttleChannel")).toString(),
                                             m_settings.value(QStringLiteral("speedChannel")).toString());
    if (!loaded.error.isEmpty()) {
        if (error)
            *error = loaded.error;
        setStatus(loaded.error);
        return false;
    }
    return addLogSource(path, loaded.samples, loaded.log, channelDetail(loaded), error);
}

// The source is built aside and joins m_sources only once it has a run, so a log without pulls
// leaves the present runs and the detail text as they were.
bool DynoController::addLogSource(const QString &path, const QList<vl::dyno::Sample> &samples,
                                  const std::shared_ptr<vl::mlg::MlgFile> &log, const QString &detail, QString *error)
{
    RunSource source;
    source.name = QFileInfo(path).completeBaseName();
    source.samples = samples;
    source.log = log;
    recomputeSource(source);
    const qsizetype n = source.runs.size();
    if (n == 0) {
        // The four texts go in with one arg() call, so a percent sign in a file name is not taken
        // for a placeholder. With the default settings the end reads "80% throttle or more from
        // below 2450 rpm upward in one gear".
        const QString message =
            QStringLiteral("No pulls found in %1 (%2). A pull needs %3% throttle or more from below %4 rpm upward "
                           "in one gear")
                .arg(source.name, detail, QString::number(settingNumber(QStringLiteral("minThrottle")), 'g', 6),
                     QString::number(settingNumber(QStringLiteral("startRpm")), 'g', 6));
        if (error)
            *error = message;
        setStatus(message);
        return false;
    }
    m_sources.append(source);
    m_detail = detail;
    qsizetype total = 0;
    // The new source is already in the list, so the total exceeds n only when other sources have
    // runs: 3 new ones beside 2 older give "3 pulls from x, 5 runs in all".
    for (const RunSource &each : std::as_const(m_sources))
        total += each.runs.size();
    QString text = QStringLiteral("%1 pull%2 from %3").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"), source.name);
    if (total > n)
        text += QStringLiteral(", %1 runs in all").arg(total);
    setStatus(text);
    publishRuns(RunsChange::Maps);
    return true;
}

// Finds the runs again from the samples with the present settings and carries over what the user
// did to the old ones. The caller has to publish afterwards, as the maps are retired here but not
// rebuilt.
void DynoController::recomputeSource(RunSource &source) const
{
    const QList<vl::dyno::Run> oldRuns = source.runs;
    const QList<char> oldVisible = source.visible;
    // Depends on the samples alone, so a settings change reuses it. Whoever changes the samples
    // must reset it.
    if (!source.medianInterval)
        source.medianInterval = vl::dyno::medianInterval(source.samples);
    QList<vl::dyno::Run> runs = vl::dyno::findRuns(source.samples, vehicleParameters(), *source.medianInterval);
    // The search starts from the samples and finds removed runs again, so they are filtered out
    // each time.
    runs.removeIf([&](const vl::dyno::Run &run) {
        return std::any_of(source.removedStarts.begin(), source.removedStarts.end(),
                           [&](double start) { return sameStart(start, run.startTime); });
    });
    QList<char> visible;
    for (const vl::dyno::Run &run : std::as_const(runs)) {
        // A run with no match among the old ones is shown. One hidden at 12.3 s that now starts at
        // 12.5 s stays hidden.
        char shown = 1;
        for (qsizetype i = 0; i < oldRuns.size(); ++i) {
            if (sameStart(oldRuns.at(i).startTime, run.startTime))
                shown = i < oldVisible.size() ? oldVisible.at(i) : 1;
        }
        visible.append(shown);
    }
    source.runs = runs;
    source.visible = visible;
    // The old maps are stored by run index, which no longer fits the new list.
    retirePointMaps(source);
}

// Publishes once after the last source, so the views see one change and one build is started.
void DynoController::recomputeRuns()
{
    for (RunSource &source : m_sources)
        recomputeSource(source);
    publishRuns(RunsChange::Maps);
}

// A limit of 0 means that this end is not trimmed, and callers then use the run's own first or
// last rpm.
DynoController::RangeOverride DynoController::rangeFor(const RunSource &source, const vl::dyno::Run &run) const
{
    for (const RangeOverride &range : source.ranges) {
        if (sameStart(range.startTime, run.startTime))
            return range;
    }
    return {run.startTime, 0, 0};
}

double DynoController::channelValue(const RunSource &source, int sampleIndex, const QString &name) const
{
    return dynoChannelValue(source.log.get(), source.liveValues, sampleIndex, name);
}

QStringList DynoController::channels() const
{
    QStringList names;
    for (const RunSource &source : m_sources) {
        if (source.log) {
            for (const vl::mlg::MlgField &field : source.log->fields)
                names.append(field.name);
        } else if (!source.liveValues.isEmpty()) {
            // For live values the names come from the first sample, so a channel that appears
            // later is not listed.
            names.append(source.liveValues.constFirst().keys());
        }
    }
    names.removeDuplicates();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Maps a position in the views' list to a source and a run. It must skip runs without points just
// as buildRunMaps() does, or the views would act on the wrong run. With sources of 2 and 3 runs,
// index 3 gives source 1, run 1. An index out of range gives a reference with a negative source,
// which callers test.
DynoController::RunRef DynoController::runAt(int index) const
{
    if (index < 0)
        return {};
    int position = 0;
    for (qsizetype s = 0; s < m_sources.size(); ++s) {
        const RunSource &source = m_sources.at(s);
        for (qsizetype r = 0; r < source.runs.size(); ++r) {
            if (source.runs.at(r).points.isEmpty())
                continue;
            if (position == index)
                return {int(s), int(r)};
            ++position;
        }
    }
    return {};
}

void DynoController::setRunVisible(int index, bool visible)
{
    const RunRef ref = runAt(index);
    if (ref.source < 0)
        return;
    RunSource &source = m_sources[ref.source];
    // The flags may be fewer than the runs, and a missing one counts as shown, so the gap is
    // filled with 1.
    while (source.visible.size() <= ref.run)
        source.visible.append(1);
    source.visible[ref.run] = visible ? 1 : 0;
    // Visibility is not part of the point maps, so they need no rebuild.
    publishRuns(RunsChange::Flags);
}

void DynoController::setRunRange(int index, double lo, double hi)
{
    const RunRef ref = runAt(index);
    if (ref.source < 0)
        return;
    RunSource &source = m_sources[ref.source];
    const vl::dyno::Run &run = source.runs.at(ref.run);
    const double first = run.points.constFirst().rpm;
    const double last = run.points.constLast().rpm;
    // An end at or beyond the run's own, or not finite, is stored as 0. For a run from 2500 to
    // 6500 rpm, 3000 to 7000 is kept as 3000 and 0, and 2000 to 6000 as 0 and 6000.
    if (!std::isfinite(lo) || lo <= first) {
        lo = 0;
        if (!std::isfinite(hi) || hi >= last)
            hi = 0;
    } else if (!std::isfinite(hi) || hi >= last) {
        // Reached with both ends inside the run, so 5000 to 4000 is refused here and the earlier
        // range stays.
        hi = 0;
    } else if (lo > 0 && hi > 0 && lo >= hi) {
        setStatus(QStringLiteral("The RPM range needs the upper end above the lower end"));
        // Nothing has changed, but the signal makes the views read the kept range again.
        publishRuns(RunsChange::Flags);
        return;
    }
    const double start = run.startTime;
    // The earlier override goes first, so a run has at most one. Two zeros add none, which
    // restores the full range.
    source.ranges.removeIf([&](const RangeOverride &range) { return sameStart(range.startTime, start); });
    if (lo > 0 || hi > 0)
        source.ranges.append({start, lo, hi});
    retirePointMaps(source, ref.run);
    publishRuns(RunsChange::Maps);
}

void DynoController::removeRun(int index)
{
    const RunRef ref = runAt(index);
    if (ref.source < 0)
        return;
    RunSource &source = m_sources[ref.source];
    // A source does not stay without runs: the last one takes its samples, log and overrides
    // along.
    if (source.runs.size() == 1) {
        retirePointMaps(source);
        m_sources.removeAt(ref.source);
    } else {
        // Remembered so that the next recompute does not bring the run back.
        source.removedStarts.append(source.runs.at(ref.run).startTime);
        source.runs.removeAt(ref.run);
        if (ref.run < source.visible.size())
            source.visible.removeAt(ref.run);
        // The slot is emptied, then removed, to keep pointMaps in step with runs. Otherwise the
        // following run would show the maps of this one.
        retirePointMaps(source, ref.run);
        if (ref.run < source.pointMaps.size())
            source.pointMaps.removeAt(ref.run);
    }
    publishRuns(RunsChange::Maps);
}

void DynoController::clearRuns()
{
    // Before the sources go, so that the points move to the retired list and publishRuns() can
    // free them on the pool.
    dropAllPointMaps();
    m_sources.clear();
    publishRuns(RunsChange::Maps);
}

void DynoController::loadProject()
{
    dropAllPointMaps();
    m_sources.clear();
    // Notes which project the settings belong to: saveSettings() compares it with the open one.
    m_projectPath = projectSettingsPath();
    loadSettings();
    emit settingsChanged();
    publishRuns(RunsChange::Maps);
}

void DynoController::clearProject()
{
    // Must come before the path is cleared, since saveSettings() does nothing without one.
    saveSettings();
    m_projectPath.clear();
    settingsReplaced();
}
