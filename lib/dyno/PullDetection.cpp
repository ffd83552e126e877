/*
 * Turns a sample series into runs in one forward pass over the kept indices. A sample that belongs
 * to a pull goes to accept, which collects marks at rising rpm boundaries; one that ends it goes
 * to closePull, which hands two or more marks to buildRun and resets the state for the next pull.
 * buildRun settles the gear, smooths the marks, turns neighbouring marks into wheel power and
 * leaves drag, corrections and peaks to computeRunPower. Both findRuns overloads return nothing
 * for a step of 0 or less, because the boundary arithmetic divides by it.
 */
#include "dyno/PullDetection.h"

#include "dyno/DynoFormulas.h"
#include "dyno/RateLimit.h"
#include "dyno/RunPower.h"
#include "dyno/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace vl::dyno {
namespace {

// Boundary jumps of more steps than this are made in one multiplication
// instead of step by step.
constexpr double kMaxBoundarySteps = 1e6;

// Keeps references to the caller's samples, parameters and kept indices, so these must outlive it.
// It serves one run() followed by one takeRuns(), which moves the result out.
class PullDetector
{
public:
    PullDetector(const QList<Sample> &samples, const VehicleParameters &p, const QList<qint32> &kept)
        : m_samples(samples), m_p(p), m_kept(kept), m_nextRpm(p.startRpm)
    {
    }

    void run()
    {
        // One finite throttle anywhere, even in a sample that the thinning dropped, puts the whole
        // series in throttle mode.
        const bool throttleMode = std::any_of(m_samples.cbegin(), m_samples.cend(),
                                              [](const Sample &s) { return std::isfinite(s.throttle); });
        for (qint32 index : m_kept) {
            const Sample &s = m_samples.at(index);
            if (throttleMode) {
                if (!std::isfinite(s.throttle) || s.throttle < m_p.minThrottle || !std::isfinite(s.rpm)) {
                    closePull();
                    continue;
                }
            } else {
                if (!std::isfinite(s.rpm)) {
                    closePull();
                    continue;
                }
                // The comparison is with the latest accepted sample, not with the highest rpm so
                // far. With a step of 40, a fall from 4000 to 3960 continues the pull and one to
                // 3950 closes it.
                if (m_inPull && s.rpm < m_last.rpm - m_p.rpmStep)
                    closePull(); // a fall of more than one step starts a new pull
            }
            accept(index, s);
        }
        // The series may end in mid-pull; without this call its last run would be lost.
        closePull();
    }

    QList<Run> takeRuns() { return std::move(m_runs); }

private:
    // Whether the latest accepted sample may become the next mark.
    bool lastIsNewMark() const
    {
        // Marks must rise strictly in rpm: after a dip, a sample no higher than the previous mark
        // is passed over.
        return m_marks.isEmpty()
               || (m_last.sampleIndex != m_marks.constLast().sampleIndex && m_last.rpm > m_marks.constLast().rpm);
    }

    void advanceBoundary(double rpm)
    {
        const double steps = (rpm - m_nextRpm) / m_p.rpmStep;
        if (steps > kMaxBoundarySteps) {
            // A step count beyond the range of double lands on rpm itself,
            // the nearest boundary that can be told from it.
            const double jumped = m_nextRpm + std::ceil(steps) * m_p.rpmStep;
            // A product rounded to just below rpm would leave the boundary behind the sample, so
            // rpm is taken then too.
            m_nextRpm = std::isfinite(jumped) && jumped >= rpm ? jumped : rpm;
            return;
        }
        // Moves at least one step and stops at the first boundary not below rpm: from 2450 in
        // steps of 40, a sample at 2460 moves it to 2490.
        do {
            const double next = m_nextRpm + m_p.rpmStep;
            if (next == m_nextRpm) { // the step is lost in the boundary's precision
                m_nextRpm = rpm;
                break;
            }
            m_nextRpm = next;
        } while (m_nextRpm < rpm);
    }

    void accept(qint32 index, const Sample &s)
    {
        if (!(s.rpm <= m_nextRpm)) {
            // A boundary is passed: the sample before it is a mark.
            if (m_inPull && m_last.rpm > 0 && lastIsNewMark())
                m_marks.append(m_last);
            // The boundary moves even when no mark was made. A pull that begins at 3000 rpm has no
            // earlier sample to mark, and its boundary goes from 2450 to 3010.
            advanceBoundary(s.rpm);
        }
        // Stored after the boundary test, which needs the sample before this one.
        m_last = {index, s.time, s.rpm};
        m_inPull = true;
    }

    void closePull()
    {
        // The last sample closes the run although it may have passed no boundary, but it cannot be
        // the first mark: a pull that made none gives no run.
        if (m_inPull && !m_marks.isEmpty() && lastIsNewMark())
            m_marks.append(m_last);
        if (m_marks.size() >= 2)
            buildRun();
        m_marks.clear();
        m_inPull = false;
        m_nextRpm = m_p.startRpm;
    }

    qint32 detectedGear(qint32 firstSample, qint32 lastSample) const
    {
        QList<double> ratios;
        // The kept indices rise: only those of the run are looked at.
        const auto from = std::lower_bound(m_kept.cbegin(), m_kept.cend(), firstSample);
        const auto to = std::upper_bound(from, m_kept.cend(), lastSample);
        for (auto it = from; it != to; ++it) {
            const Sample &s = m_samples.at(*it);
            if (std::isfinite(s.speedMph) && s.speedMph > 10 && s.rpm > 0)
                ratios.append(s.rpm / s.speedMph);
        }
        // median needs a non-empty list, so without a usable speed the rate is 0, for which
        // detectGear finds no gear.
        const double rpmPerMph = ratios.isEmpty() ? 0.0 : median(std::move(ratios));
        return detectGear(m_p.gearRatios, m_p.finalDrive, m_p.tireDiameterIn, rpmPerMph);
    }

    void buildRun()
    {
        Run run;
        run.firstSample = m_marks.constFirst().sampleIndex;
        run.lastSample = m_marks.constLast().sampleIndex;
        run.startTime = m_samples.at(run.firstSample).time;
        run.endTime = m_samples.at(run.lastSample).time;
        if (m_p.gear >= 1) {
            run.gear = m_p.gear;
        } else {
            // Third gear is the fallback when detection fails; gearDetected then stays false.
            run.gear = 3;
            const qint32 gear = detectedGear(run.firstSample, run.lastSample);
            if (gear != 0) {
                run.gear = gear;
                run.gearDetected = true;
            }
        }
        // A gear that is out of range or has ratio 0 has no rpm per mph, and the pull is dropped.
        const double k = gearRpmPerMph(m_p, run.gear);
        if (k <= 0)
            return;

        QList<double> rpm;
        QList<double> time;
        for (const StepMark &mark : std::as_const(m_marks)) {
            rpm.append(mark.rpm);
            time.append(mark.time);
        }
        // Rpm and time get the same pass so that they stay matched. With exactly two marks both
        // collapse onto the second, which leaves a segment without duration and thus no point.
        rpm = smoothRunning(std::move(rpm), 1);
        time = smoothRunning(std::move(time), 1);

        const double mass = m_p.weightLb + m_p.occupantLb;
        for (qsizetype i = 1; i < m_marks.size(); ++i) {
            const double wheel = accelerationPower(mass, k, rpm.at(i - 1), time.at(i - 1), rpm.at(i), time.at(i));
            // Also skips NaN. Neighbouring points therefore need not come from neighbouring marks.
            if (!(wheel > 0))
                continue;
            if (run.points.isEmpty()) // the first mark takes the first positive segment's power
                run.points.append({m_marks.constFirst().sampleIndex, time.at(0), rpm.at(0), 0, wheel, 0, 0, 0});
            run.points.append({m_marks.at(i).sampleIndex, time.at(i), rpm.at(i), 0, wheel, 0, 0, 0});
        }
        // This counts points, not marks; with minPoints at 0 even a run without points is
        // reported.
        if (run.points.size() < m_p.minPoints)
            return;
        computeRunPower(run, m_p);
        m_runs.append(std::move(run));
    }

    const QList<Sample> &m_samples;
    const VehicleParameters &m_p;
    const QList<qint32> &m_kept;
    bool m_inPull = false;
    QList<StepMark> m_marks;
    // Meaningful only while m_inPull is true; closePull does not clear it.
    StepMark m_last;
    double m_nextRpm;
    QList<Run> m_runs;
};

QList<Run> detectRuns(const QList<Sample> &samples, const VehicleParameters &p, const QList<qint32> &kept)
{
    PullDetector detector(samples, p, kept);
    detector.run();
    return detector.takeRuns();
}

} // namespace

QList<Run> findRuns(const QList<Sample> &samples, const VehicleParameters &p)
{
    if (p.rpmStep <= 0)
        return {};
    return detectRuns(samples, p, rateLimitedIndices(samples, p.maxRateHz));
}

QList<Run> findRuns(const QList<Sample> &samples, const VehicleParameters &p, double medianInterval)
{
    if (p.rpmStep <= 0)
        return {};
    return detectRuns(samples, p, rateLimitedIndices(samples, p.maxRateHz, medianInterval));
}

} // namespace vl::dyno
