// The run maps the views read (property `runs`), built once per change:
// the point maps of each run are kept until a change makes them stale, and
// the stale ones are built on the GUI thread when they are few, else on the
// thread pool with runsChanged once they are in.

#include "dyno/DynoController.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <utility>

DynoPointMapRequest DynoController::pointMapRequest(const vl::dyno::Run &run, const RunSource *source, double lo,
                                                    double hi) const
{
    DynoPointMapRequest request;
    request.run = run;
    request.lo = lo;
    request.hi = hi;
    request.powerFactor = isMetric() ? 0.7457 : 1.0;
    request.torqueFactor = isMetric() ? 1.35582 : 1.0;
    request.channelA = m_settings.value(QStringLiteral("graphChannelA")).toString();
    request.channelB = m_settings.value(QStringLiteral("graphChannelB")).toString();
    if (source) {
        request.hasSource = true;
        request.log = source->log;
        request.liveValues = source->liveValues;
    }
    return request;
}

// All of the source's maps, or those of one run.
void DynoController::retirePointMaps(RunSource &source, qsizetype run) const
{
    for (qsizetype r = 0; r < source.pointMaps.size(); ++r) {
        std::optional<QVariantList> &maps = source.pointMaps[r];
        if ((run < 0 || r == run) && maps) {
            m_retiredMaps.append(std::move(*maps));
            maps.reset();
        }
    }
    if (run < 0)
        source.pointMaps.clear();
}

void DynoController::dropAllPointMaps()
{
    for (RunSource &source : m_sources)
        retirePointMaps(source);
}

QList<DynoController::PointMapJob> DynoController::stalePointMaps() const
{
    // The settings read once: the factors and channel names of every job.
    const DynoPointMapRequest common = pointMapRequest({}, nullptr, 0, 0);
    QList<PointMapJob> jobs;
    for (qsizetype s = 0; s < m_sources.size(); ++s) {
        const RunSource &source = m_sources.at(s);
        for (qsizetype r = 0; r < source.runs.size(); ++r) {
            const vl::dyno::Run &run = source.runs.at(r);
            if (run.points.isEmpty() || (r < source.pointMaps.size() && source.pointMaps.at(r)))
                continue;
            const RangeOverride range = rangeFor(source, run);
            PointMapJob job{{int(s), int(r)}, common};
            job.request.run = run;
            job.request.lo = range.lo > 0 ? range.lo : run.points.constFirst().rpm;
            job.request.hi = range.hi > 0 ? range.hi : run.points.constLast().rpm;
            job.request.hasSource = true;
            job.request.log = source.log;
            job.request.liveValues = source.liveValues;
            jobs.append(std::move(job));
        }
    }
    return jobs;
}

QList<DynoController::BuiltPointMaps> DynoController::buildPointMaps(const QList<PointMapJob> &jobs)
{
    QList<BuiltPointMaps> built;
    built.reserve(jobs.size());
    for (const PointMapJob &job : jobs)
        built.append({job.ref, buildDynoPointMaps(job.request)});
    return built;
}

// Only called with maps built for the sources as they are now: a change
// that could move runs starts a new build and drops the pending one.
void DynoController::installPointMaps(const QList<BuiltPointMaps> &built) const
{
    for (const BuiltPointMaps &maps : built) {
        const RunSource &source = m_sources.at(maps.ref.source);
        if (source.pointMaps.size() < source.runs.size())
            source.pointMaps.resize(source.runs.size());
        source.pointMaps[maps.ref.run] = maps.points;
    }
    m_runMaps.reset();
}

void DynoController::takePendingPointMaps() const
{
    if (!m_mapsPending)
        return;
    m_mapsPending = false;
    installPointMaps(m_pendingMaps.result());
    // Else the future's copy would be the last, freed on this thread when
    // the next build replaces it.
    m_pendingMaps = {};
}

void DynoController::publishRuns(RunsChange change)
{
    if (change == RunsChange::Flags) {
        m_runMaps.reset(); // its point maps stay with the runs
        if (!m_mapsPending)
            emit runsChanged();
        return; // the pending build announces it
    }
    if (m_runMaps)
        m_retiredMaps.append(std::exchange(*m_runMaps, {}));
    m_runMaps.reset();
    const quint64 revision = ++m_runsRevision;
    m_latestRevision->store(revision);
    m_mapsPending = false;
    if (!m_retiredMaps.isEmpty()) {
        QThreadPool::globalInstance()->start([retired = std::exchange(m_retiredMaps, {})]() mutable {
            retired.clear();
        });
    }
    QList<PointMapJob> jobs = stalePointMaps();
    qsizetype points = 0;
    for (const PointMapJob &job : std::as_const(jobs))
        points += job.request.run.points.size();
    if (points <= kInlinePointMaps) {
        installPointMaps(buildPointMaps(jobs));
        emit runsChanged();
        return;
    }
    auto *watcher = new QFutureWatcher<QList<BuiltPointMaps>>(this);
    connect(watcher, &QFutureWatcher<QList<BuiltPointMaps>>::finished, this, [this, watcher, revision] {
        watcher->deleteLater();
        pointMapsReady(revision);
    });
    // A build that a later change overtook stops, and frees what it made
    // on its own thread.
    m_pendingMaps = QtConcurrent::run([jobs = std::move(jobs), latest = m_latestRevision, revision] {
        QList<BuiltPointMaps> built;
        built.reserve(jobs.size());
        for (const PointMapJob &job : jobs) {
            if (latest->load() != revision)
                return QList<BuiltPointMaps>();
            built.append({job.ref, buildDynoPointMaps(job.request)});
        }
        return latest->load() == revision ? built : QList<BuiltPointMaps>();
    });
    m_mapsPending = true;
    watcher->setFuture(m_pendingMaps);
}

DynoController::~DynoController()
{
    m_latestRevision->store(0); // pending builds stop
}

void DynoController::pointMapsReady(quint64 revision)
{
    if (revision != m_runsRevision)
        return; // a later change has its own build
    takePendingPointMaps();
    emit runsChanged();
}

QVariantList DynoController::runs() const
{
    takePendingPointMaps();
    if (!m_runMaps)
        m_runMaps = buildRunMaps();
    return *m_runMaps;
}

QVariantList DynoController::buildRunMaps() const
{
    // Maps no change has built yet (none, unless a path forgot to publish).
    const QList<PointMapJob> stale = stalePointMaps();
    if (!stale.isEmpty())
        installPointMaps(buildPointMaps(stale));
    const double powerFactor = isMetric() ? 0.7457 : 1.0;
    const double torqueFactor = isMetric() ? 1.35582 : 1.0;
    QVariantList list;
    int n = 0;
    for (const RunSource &source : m_sources) {
        for (qsizetype r = 0; r < source.runs.size(); ++r) {
            const vl::dyno::Run &run = source.runs.at(r);
            if (run.points.isEmpty())
                continue;
            if (!source.live)
                ++n;
            const double rpmMin = run.points.constFirst().rpm;
            const double rpmMax = run.points.constLast().rpm;
            const RangeOverride range = rangeFor(source, run);
            const double lo = range.lo > 0 ? range.lo : rpmMin;
            const double hi = range.hi > 0 ? range.hi : rpmMax;
            const vl::dyno::Point *powerPeak = nullptr;
            const vl::dyno::Point *torquePeak = nullptr;
            for (const vl::dyno::Point &point : run.points) {
                if (point.rpm < lo || point.rpm > hi)
                    continue;
                if (!powerPeak || point.power > powerPeak->power)
                    powerPeak = &point;
                if (!torquePeak || point.torque > torquePeak->torque)
                    torquePeak = &point;
            }
            list.append(QVariantMap{
                {QStringLiteral("source"), source.name},
                {QStringLiteral("name"), source.live ? source.name : QStringLiteral("Pull %1").arg(n)},
                {QStringLiteral("live"), source.live},
                {QStringLiteral("visible"), r >= source.visible.size() || source.visible.at(r) != 0},
                {QStringLiteral("gear"), run.gear},
                {QStringLiteral("gearDetected"), run.gearDetected},
                {QStringLiteral("startTime"), run.startTime},
                {QStringLiteral("duration"), run.endTime - run.startTime},
                {QStringLiteral("rpmMin"), rpmMin},
                {QStringLiteral("rpmMax"), rpmMax},
                {QStringLiteral("rangeLo"), lo},
                {QStringLiteral("rangeHi"), hi},
                {QStringLiteral("peakPower"), powerPeak ? powerFactor * powerPeak->power : 0.0},
                {QStringLiteral("peakPowerRpm"), powerPeak ? powerPeak->rpm : 0.0},
                {QStringLiteral("peakPowerTime"), powerPeak ? powerPeak->time - run.startTime : 0.0},
                {QStringLiteral("peakTorque"), torquePeak ? torqueFactor * torquePeak->torque : 0.0},
                {QStringLiteral("peakTorqueRpm"), torquePeak ? torquePeak->rpm : 0.0},
                {QStringLiteral("peakTorqueTime"), torquePeak ? torquePeak->time - run.startTime : 0.0},
                {QStringLiteral("points"),
                 r < source.pointMaps.size() ? source.pointMaps.at(r).value_or(QVariantList()) : QVariantList()},
            });
        }
    }
    return list;
}
