// Live pulls: the ECU session's samples are buffered while connected, the
// pull in progress is previewed at most every 100 ms, and every finished
// pull becomes a run source "Live n".

#include "dyno/DynoController.h"

#include "project/ProjectManager.h"
#include "dyno/PullDetection.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The preview test in liveSample is a strict "greater than" on whole milliseconds, so 99 lets a
// preview through from 100 ms after the last one.
constexpr qint64 kPreviewGapMs = 99;
// Seconds of samples kept while the throttle is not open, so that the next pull still has the
// moments before it in the buffer.
constexpr double kIdleBufferS = 2.0;

} // namespace

bool DynoController::live() const
{
    return m_connected && m_settings.value(QStringLiteral("liveCapture")).toBool(false);
}

// Only a real change goes on to refreshLiveState: that call empties the live buffer, so a repeated
// "connected" would throw away a pull in progress.
void DynoController::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    refreshLiveState();
}

// The cache holds as long as the definition pointer is the same. Having no definition is cached
// too, with empty names, and liveSample then ignores its samples.
const DynoController::LiveChannels &DynoController::liveChannels() const
{
    const vl::ini::IniFile *definition = m_project ? m_project->definition.get() : nullptr;
    if (m_liveChannels && m_liveChannelsDefinition == definition)
        return *m_liveChannels;
    m_liveChannelsDefinition = definition;
    LiveChannels &channels = m_liveChannels.emplace();
    if (!definition)
        return channels;
    const QStringList names = definition->OutputChannels.keys();
    channels.rpm = pickChannel(m_settings.value(QStringLiteral("rpmChannel")).toString(), rpmCandidates(), names);
    channels.throttle =
        pickChannel(m_settings.value(QStringLiteral("throttleChannel")).toString(), throttleCandidates(), names);
    channels.speed = pickChannel(m_settings.value(QStringLiteral("speedChannel")).toString(), speedCandidates(), names);
    if (!channels.speed.isEmpty()) {
        if (const vl::ini::IniField *field = definition->OutputChannels.find(channels.speed))
            channels.speedFactor = speedFactorForUnits(field->Units);
    }
    return channels;
}

// Starts live capture afresh. Samples, values and intervals are cleared together because they
// describe the same buffer. m_liveAppended and m_livePastStart may stay: a mark set before the
// clearing lies below the count of the first sample held from now on, so liveBufferPassesStart no
// longer accepts it.
void DynoController::refreshLiveState()
{
    m_liveSamples.clear();
    m_liveValues.clear();
    m_liveIntervals.clear();
    m_livePoints.clear();
    emit liveChanged();
    if (!m_connected) {
        setStatus(idleText());
        return;
    }
    if (!m_settings.value(QStringLiteral("liveCapture")).toBool()) {
        setStatus(QStringLiteral("Live pulls are off"));
        return;
    }
    const LiveChannels &channels = liveChannels();
    if (channels.rpm.isEmpty())
        setStatus(QStringLiteral("Live: the ECU definition has no RPM channel"));
    else if (!channels.throttle.isEmpty())
        setStatus(QStringLiteral("Live: waiting for %1% throttle above %2 rpm")
                      .arg(QString::number(settingNumber(QStringLiteral("minThrottle")), 'g', 6),
                           QString::number(settingNumber(QStringLiteral("startRpm")), 'g', 6)));
    else
        setStatus(QStringLiteral("Live: waiting for a pull. Without a throttle channel a pull ends when RPM drops"));
}

// Buffers one sample, then takes one of two paths. At full throttle the pull goes on and is
// previewed; otherwise it has ended and is searched for runs. Without a throttle channel each
// sample counts as full throttle, so the end has to be found in the rpm curve instead.
void DynoController::liveSample(const QHash<QString, double> &values, double time)
{
    if (!live())
        return;
    const LiveChannels &channels = liveChannels();
    if (channels.rpm.isEmpty() || values.isEmpty() || !values.contains(channels.rpm))
        return;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double rpm = values.value(channels.rpm);
    const double throttle =
        channels.throttle.isEmpty() || !values.contains(channels.throttle) ? nan : values.value(channels.throttle);
    const double speed = channels.speed.isEmpty() || !values.contains(channels.speed)
                             ? nan
                             : channels.speedFactor * values.value(channels.speed);
    // Samples that repeat a time or go back in time are dropped.
    if (!m_liveSamples.isEmpty() && m_liveSamples.constLast().time >= time)
        return;
    // Kept as the thinning counts them: steps whose time goes forward.
    if (!m_liveSamples.isEmpty() && time > m_liveSamples.constLast().time) {
        const double interval = time - m_liveSamples.constLast().time;
        // Inserting at the lower bound keeps the list sorted: 0.05 goes into {0.04, 0.06} at index
        // 1.
        m_liveIntervals.insert(std::lower_bound(m_liveIntervals.cbegin(), m_liveIntervals.cend(), interval)
                                   - m_liveIntervals.cbegin(),
                               interval);
    }
    m_liveSamples.append({time, rpm, throttle, speed});
    m_liveValues.append(values);
    ++m_liveAppended;
    const vl::dyno::VehicleParameters p = vehicleParameters();
    // An unknown mark stays unknown here; liveBufferPassesStart then scans the whole buffer, this
    // sample included.
    if (m_livePastStart && !(rpm <= p.startRpm))
        m_livePastStart = m_liveAppended;
    // With a throttle channel, a missing or non-finite reading counts as not full throttle and so
    // ends the pull.
    const bool fullThrottle = std::isfinite(throttle) ? throttle >= p.minThrottle : channels.throttle.isEmpty();
    if (fullThrottle) {
        if (channels.throttle.isEmpty()) {
            // A pull's first mark is a sample past the start rpm: until the
            // buffer holds one, no pull can be found in it (nor previewed).
            const QList<vl::dyno::Run> runs = liveBufferPassesStart(p.startRpm)
                                                  ? vl::dyno::findRuns(m_liveSamples, p, liveMedianInterval())
                                                  : QList<vl::dyno::Run>();
            // The last run counts as ended once at least three samples follow it. With 100 samples
            // its last index may be 96 at most; samples 0 to 96 then go to the new source and 97
            // to 99 stay buffered.
            if (!runs.isEmpty() && runs.constLast().lastSample < m_liveSamples.size() - 3) {
                addLivePull(runs, runs.constLast().lastSample + 1);
            } else {
                // No pull has ended: keep at most the last two minutes.
                qsizetype drop = 0;
                while (m_liveSamples.size() - drop > 2
                       && m_liveSamples.constLast().time - m_liveSamples.at(drop).time > kLiveBufferLimitS)
                    ++drop;
                dropLiveFront(drop);
            }
        }
        const qint64 now = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
        if (now - m_lastPreviewMs > kPreviewGapMs) {
            // Set even when no run is found, so the search itself is also held to the preview
            // rate.
            m_lastPreviewMs = now;
            vl::dyno::VehicleParameters preview = p;
            // Two points are enough for a preview, so the curve shows long before the pull would
            // count as a run under the user's own settings.
            preview.minPoints = 2;
            preview.livePreview = true;
            const QList<vl::dyno::Run> runs = liveBufferPassesStart(p.startRpm)
                                                  ? vl::dyno::findRuns(m_liveSamples, preview, liveMedianInterval())
                                                  : QList<vl::dyno::Run>();
            m_livePoints = runs.isEmpty()
                               ? QVariantList()
                               : buildDynoPointMaps(pointMapRequest(runs.constLast(), nullptr, 0,
                                                                   std::numeric_limits<double>::max()));
            emit liveChanged();
        }
        return;
    }
    // The throttle is no longer full. If runs are found, the whole buffer moves into the new
    // source; if not, addLivePull does nothing and the loop below trims the buffer to the idle
    // length. The size test comes first there because the buffer may now be empty.
    addLivePull(vl::dyno::findRuns(m_liveSamples, p, liveMedianInterval()), m_liveSamples.size());
    while (m_liveSamples.size() > 2 && m_liveSamples.constLast().time - m_liveSamples.constFirst().time > kIdleBufferS)
        dropLiveFront(1);
    if (!m_livePoints.isEmpty()) {
        m_livePoints.clear();
        emit liveChanged();
    }
}

// Marks are running counts, not indexes, so dropping samples from the front needs no update. With
// 500 appended and 20 held, the first one held has count 481, and a mark of 490 passes. After 15
// more are dropped the first is 496, and the same mark fails.
bool DynoController::liveBufferPassesStart(double startRpm)
{
    const qint64 first = m_liveAppended - m_liveSamples.size() + 1; // the count at the first one held
    if (!m_livePastStart) {
        // Compared as the pull detection compares, so a NaN start passes.
        m_livePastStart = 0;
        for (qsizetype i = 0; i < m_liveSamples.size(); ++i) {
            if (!(m_liveSamples.at(i).rpm <= startRpm))
                m_livePastStart = first + i;
        }
    }
    return *m_livePastStart >= first && *m_livePastStart > 0;
}

// For {0.04, 0.05, 0.07, 0.09} the result is 0.06. It is 0 while the buffer holds no forward step.
double DynoController::liveMedianInterval() const
{
    // The median as the thinning takes it: the middle one, or the mean of
    // the middle two.
    const qsizetype n = m_liveIntervals.size();
    if (n == 0)
        return 0.0;
    if (n % 2 == 1)
        return m_liveIntervals.at(n / 2);
    return (m_liveIntervals.at(n / 2 - 1) + m_liveIntervals.at(n / 2)) * 0.5;
}

// Forgets the step from the sample at index to the next.
void DynoController::forgetLiveInterval(qsizetype index)
{
    if (index + 1 >= m_liveSamples.size())
        return;
    const double from = m_liveSamples.at(index).time;
    const double to = m_liveSamples.at(index + 1).time;
    if (!(to > from))
        return;
    // Exact comparison works because liveSample stored the same subtraction of the same two times.
    // Of equal steps only one is removed, so the others stay counted.
    const auto it = std::lower_bound(m_liveIntervals.cbegin(), m_liveIntervals.cend(), to - from);
    if (it != m_liveIntervals.cend() && *it == to - from)
        m_liveIntervals.remove(it - m_liveIntervals.cbegin());
}

void DynoController::dropLiveFront(qsizetype n)
{
    if (n <= 0)
        return;
    // Must run before the samples are removed, since it reads their times. It also forgets the
    // step from the last dropped sample to the first one kept.
    for (qsizetype i = 0; i < std::min(n, m_liveSamples.size()); ++i)
        forgetLiveInterval(i);
    m_liveSamples.remove(0, n);
    m_liveValues.remove(0, n);
}

// Turns the first n buffered samples into one source, which may hold several runs. The copy starts
// at index 0, so the sample indexes inside the runs stay valid; it must be made before
// dropLiveFront.
void DynoController::addLivePull(const QList<vl::dyno::Run> &runs, qsizetype n)
{
    if (runs.isEmpty())
        return;
    ++m_liveCounter;
    RunSource source;
    source.name = QStringLiteral("Live %1").arg(m_liveCounter);
    source.live = true;
    source.samples = m_liveSamples.mid(0, n);
    source.liveValues = m_liveValues.mid(0, n);
    source.runs = runs;
    source.visible = QList<char>(runs.size(), 1);
    m_sources.append(source);
    dropLiveFront(std::min(n, m_liveSamples.size()));
    // The status names the peak of the last run only, converted for display: 400 is shown as 298.3
    // when metric.
    const double peak = runs.constLast().peakPower * (isMetric() ? 0.7457 : 1.0);
    setStatus(QStringLiteral("Live: pull %1 added, %2 %3 peak").arg(m_liveCounter).arg(peak, 0, 'f', 1).arg(powerUnit()));
    publishRuns(RunsChange::Maps);
}
