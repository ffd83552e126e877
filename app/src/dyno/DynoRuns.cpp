// The dyno's runs: logs read on the thread pool become run sources, each
// with the runs the computation finds in its samples; the views get them as
// run maps and can show, hide, trim and remove single runs.

#include "dyno/DynoController.h"

#include "appcontroller/AppController.h"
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

constexpr double kSameStartS = 0.5;

bool sameStart(double a, double b)
{
    return std::abs(a - b) < kSameStartS;
}

} // namespace

DynoController::DynoController(AppController *parent) : QObject(parent), m_app(parent)
{
    m_status = idleText();
}

DynoController::DynoController() : DynoController(nullptr) {}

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

bool DynoController::openLog(const QString &pathOrUrl)
{
    if (m_busy || pathOrUrl.isEmpty())
        return false;
    const QString path = vl::localPathOf(pathOrUrl);
    m_busy = true;
    setStatus(QStringLiteral("Reading ") + QFileInfo(path).fileName());
    auto *watcher = new QFutureWatcher<DynoLoadedLog>(this);
    connect(watcher, &QFutureWatcher<DynoLoadedLog>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        m_busy = false;
        logLoaded(path, watcher->result());
    });
    const QString rpm = m_settings.value(QStringLiteral("rpmChannel")).toString();
    const QString throttle = m_settings.value(QStringLiteral("throttleChannel")).toString();
    const QString speed = m_settings.value(QStringLiteral("speedChannel")).toString();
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
    for (const RunSource &each : std::as_const(m_sources))
        total += each.runs.size();
    QString text = QStringLiteral("%1 pull%2 from %3").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"), source.name);
    if (total > n)
        text += QStringLiteral(", %1 runs in all").arg(total);
    setStatus(text);
    emit runsChanged();
    return true;
}

void DynoController::recomputeSource(RunSource &source) const
{
    const QList<vl::dyno::Run> oldRuns = source.runs;
    const QList<char> oldVisible = source.visible;
    if (!source.medianInterval)
        source.medianInterval = vl::dyno::medianInterval(source.samples);
    QList<vl::dyno::Run> runs = vl::dyno::findRuns(source.samples, vehicleParameters(), *source.medianInterval);
    runs.removeIf([&](const vl::dyno::Run &run) {
        return std::any_of(source.removedStarts.begin(), source.removedStarts.end(),
                           [&](double start) { return sameStart(start, run.startTime); });
    });
    QList<char> visible;
    for (const vl::dyno::Run &run : std::as_const(runs)) {
        char shown = 1;
        for (qsizetype i = 0; i < oldRuns.size(); ++i) {
            if (sameStart(oldRuns.at(i).startTime, run.startTime))
                shown = i < oldVisible.size() ? oldVisible.at(i) : 1;
        }
        visible.append(shown);
    }
    source.runs = runs;
    source.visible = visible;
}

void DynoController::recomputeRuns()
{
    for (RunSource &source : m_sources)
        recomputeSource(source);
    emit runsChanged();
}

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
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (name.isEmpty())
        return none;
    if (source.log) {
        const int field = source.log->fieldIndex(name);
        if (field < 0 || sampleIndex < 0 || sampleIndex >= source.log->records.size())
            return none;
        return fieldValue(*source.log, source.log->records.at(sampleIndex), field);
    }
    if (sampleIndex < 0 || sampleIndex >= source.liveValues.size())
        return none;
    return source.liveValues.at(sampleIndex).value(name, none);
}

// One graph channel of a run source, its field looked up once: the value at
// a sample as channelValue gives it, an empty value where that is not finite.
class DynoController::ChannelReader
{
public:
    ChannelReader(const DynoController &dyno, const RunSource *source, const QString &name)
        : m_dyno(dyno), m_source(source), m_name(name)
    {
        if (source && source->log && !name.isEmpty())
            m_field = source->log->fieldIndex(name);
    }

    QVariant at(int sampleIndex) const
    {
        if (!m_source)
            return {};
        double value = std::numeric_limits<double>::quiet_NaN();
        if (m_source->log) {
            if (m_field >= 0 && sampleIndex >= 0 && sampleIndex < m_source->log->records.size())
                value = fieldValue(*m_source->log, m_source->log->records.at(sampleIndex), m_field);
        } else {
            value = m_dyno.channelValue(*m_source, sampleIndex, m_name);
        }
        return std::isfinite(value) ? QVariant(value) : QVariant();
    }

private:
    const DynoController &m_dyno;
    const RunSource *m_source;
    QString m_name;
    int m_field = -1;
};

QVariantList DynoController::pointMaps(const vl::dyno::Run &run, const RunSource *source, double lo, double hi) const
{
    const double powerFactor = isMetric() ? 0.7457 : 1.0;
    const double torqueFactor = isMetric() ? 1.35582 : 1.0;
    const ChannelReader channelA(*this, source, m_settings.value(QStringLiteral("graphChannelA")).toString());
    const ChannelReader channelB(*this, source, m_settings.value(QStringLiteral("graphChannelB")).toString());
    static const QString a = QStringLiteral("a");
    static const QString b = QStringLiteral("b");
    static const QString mph = QStringLiteral("mph");
    static const QString power = QStringLiteral("power");
    static const QString rpm = QStringLiteral("rpm");
    static const QString torque = QStringLiteral("torque");
    QVariantList points;
    points.reserve(run.points.size());
    for (const vl::dyno::Point &point : run.points) {
        if (point.rpm < lo || point.rpm > hi)
            continue;
        // The keys in their order, each placed at the end without a search.
        std::map<QString, QVariant> map;
        map.emplace_hint(map.end(), a, channelA.at(point.sampleIndex));
        map.emplace_hint(map.end(), b, channelB.at(point.sampleIndex));
        map.emplace_hint(map.end(), mph, point.speedMph);
        map.emplace_hint(map.end(), power, powerFactor * point.power);
        map.emplace_hint(map.end(), rpm, point.rpm);
        map.emplace_hint(map.end(), torque, torqueFactor * point.torque);
        points.append(QVariantMap(std::move(map)));
    }
    return points;
}

QVariantList DynoController::runs() const
{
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
                {QStringLiteral("points"), pointMaps(run, &source, lo, hi)},
            });
        }
    }
    return list;
}

QStringList DynoController::channels() const
{
    QStringList names;
    for (const RunSource &source : m_sources) {
        if (source.log) {
            for (const vl::mlg::MlgField &field : source.log->fields)
                names.append(field.name);
        } else if (!source.liveValues.isEmpty()) {
            names.append(source.liveValues.constFirst().keys());
        }
    }
    names.removeDuplicates();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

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
    while (source.visible.size() <= ref.run)
        source.visible.append(1);
    source.visible[ref.run] = visible ? 1 : 0;
    emit runsChanged();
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
    if (!std::isfinite(lo) || lo <= first) {
        lo = 0;
        if (!std::isfinite(hi) || hi >= last)
            hi = 0;
    } else if (!std::isfinite(hi) || hi >= last) {
        hi = 0;
    } else if (lo > 0 && hi > 0 && lo >= hi) {
        setStatus(QStringLiteral("The RPM range needs the upper end above the lower end"));
        emit runsChanged();
        return;
    }
    const double start = run.startTime;
    source.ranges.removeIf([&](const RangeOverride &range) { return sameStart(range.startTime, start); });
    if (lo > 0 || hi > 0)
        source.ranges.append({start, lo, hi});
    emit runsChanged();
}

void DynoController::removeRun(int index)
{
    const RunRef ref = runAt(index);
    if (ref.source < 0)
        return;
    RunSource &source = m_sources[ref.source];
    if (source.runs.size() == 1) {
        m_sources.removeAt(ref.source);
    } else {
        source.removedStarts.append(source.runs.at(ref.run).startTime);
        source.runs.removeAt(ref.run);
        if (ref.run < source.visible.size())
            source.visible.removeAt(ref.run);
    }
    emit runsChanged();
}

void DynoController::clearRuns()
{
    m_sources.clear();
    emit runsChanged();
}

void DynoController::loadProject()
{
    m_sources.clear();
    m_projectPath = projectSettingsPath();
    loadSettings();
    emit settingsChanged();
    emit runsChanged();
}

void DynoController::clearProject()
{
    saveSettings();
    m_projectPath.clear();
}
