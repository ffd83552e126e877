/*
 * Turns the figures of a measured phase into verdicts and printable lines, using nothing but the
 * arguments and the limits in the header. The phase length must not be zero, as it is a divisor
 * here; phaseLength returns a positive one.
 */
#include "selftest/dashboard/UiPerfVerdicts.h"

#include <cmath>

namespace uiperf {

int phaseLength(bool set, const QString &text)
{
    if (!set)
        return kDefaultPhaseMs;
    // toInt gives 0 for text that is no number or does not fit an int, so one test covers those,
    // zero and negatives: "abc" and "-5" give 2000, "500" gives 500.
    const int value = text.toInt();
    return value > 0 ? value : kDefaultPhaseMs;
}

bool isHitch(qint64 gapMs)
{
    return gapMs > kHitchMs;
}

QStringList phaseFailures(const UiPhaseSample &sample, int lengthMs, double tickCostLimitMs)
{
    QStringList reasons;
    // The division rounds down: in 2000 ms, 39 notifications give 19 and fail, 40 give 20 and
    // pass.
    if (qint64(sample.ticks) * 1000 / lengthMs < kMinTicksPerSecond)
        reasons.append(QStringLiteral("telemetry did not arrive"));
    if (sample.maxStallMs > kMaxStallMs)
        reasons.append(QStringLiteral("UI thread stalled"));
    // Written as a negated comparison because any comparison with NaN is false, so a NaN cost
    // fails too.
    if (!(tickCostLimitMs >= sample.tickCostMs))
        reasons.append(QStringLiteral("telemetry notification too expensive"));
    return reasons;
}

bool rendersContinuously(int frames, int lengthMs)
{
    // 10 frames a second or more: 15 or more in the 1500 ms of an idle phase.
    return qint64(frames) * 1000 > qint64(lengthMs) * 10 - 1;
}

bool tooManyFullRedraws(int redraws)
{
    return redraws > kMaxFullRedraws;
}

QString renderLine(const QString &label, const UiPhaseSample &sample)
{
    // Also keeps the averages below from dividing by zero.
    if (sample.rendered <= 0)
        return {};
    return QString::asprintf("uiperf: %-22s rendered %d  avg sync %.2f ms  avg render %.2f ms  max render %.1f ms",
                             label.toLocal8Bit().constData(), sample.rendered, sample.syncTotalMs / sample.rendered,
                             sample.renderTotalMs / sample.rendered, sample.maxRenderMs);
}

QString tickLine(const QString &label, const UiPhaseSample &sample, int lengthMs)
{
    return QString::asprintf(
        "uiperf: %-22s ticks/s %5.1f  tick cost %5.2f ms  frames/s %5.1f  max frame %4lld ms  max stall %4lld ms  "
        "hitches %d",
        label.toLocal8Bit().constData(), sample.ticks * 1000.0 / lengthMs, sample.tickCostMs,
        sample.frames * 1000.0 / lengthMs, static_cast<long long>(sample.maxFrameMs),
        static_cast<long long>(sample.maxStallMs), sample.hitches);
}

} // namespace uiperf
