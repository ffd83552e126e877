/*
 * Condenses measured poll intervals into a JSON summary and judges from such summaries whether
 * polling kept its rate. pollStatistics() does not write recordedRows, so the caller has to add it
 * before asking for a verdict.
 */
#include "selftest/plugins/PollStatistics.h"

#include <algorithm>

namespace {

constexpr int kFewestIntervals = 2801;
constexpr int kMostIntervals = 3199;
// Integer division gives 1400.
constexpr int kFewestOnABusyMachine = kFewestIntervals / 2;

// Returns -1 for a missing or non-numeric member, which no real count can be.
qint64 member(const QJsonObject &statistics, const char *name)
{
    const QJsonValue value = statistics.value(QLatin1String(name));
    return value.isDouble() ? value.toInteger() : -1;
}

} // namespace

// The list is taken by value because it is sorted here. An empty list gives an empty object, which
// the checks below treat as having no samples.
QJsonObject pollStatistics(QList<double> intervalsMs)
{
    QJsonObject statistics;
    const qsizetype n = intervalsMs.size();
    if (n == 0)
        return statistics;
    std::sort(intervalsMs.begin(), intervalsMs.end());
    const auto missed = std::count_if(intervalsMs.cbegin(), intervalsMs.cend(),
                                      [](double interval) { return interval >= kMissedPollMs; });
    // Picks by rank without interpolation: with 10 intervals, 0.95 gives index 9, the largest. The
    // qMin keeps the index inside the list.
    const auto at = [&](double share) { return intervalsMs.at(qMin(n - 1, qsizetype(double(n) * share))); };
    statistics.insert(QStringLiteral("samples"), qint64(n));
    statistics.insert(QStringLiteral("missedPollIntervals"), qint64(missed));
    statistics.insert(QStringLiteral("p50Ms"), intervalsMs.at(n / 2));
    statistics.insert(QStringLiteral("p95Ms"), at(0.95));
    statistics.insert(QStringLiteral("p99Ms"), at(0.99));
    statistics.insert(QStringLiteral("maxMs"), intervalsMs.at(n - 1));
    return statistics;
}

bool pollRateHeld(const QJsonObject &statistics)
{
    const QJsonValue samples = statistics.value(QLatin1String("samples"));
    const QJsonValue rows = statistics.value(QLatin1String("recordedRows"));
    return samples.isDouble() && rows.isDouble() && samples.toInteger() >= kFewestIntervals
           && samples.toInteger() <= kMostIntervals && rows.toInteger() >= kFewestIntervals;
}

// True for a run that missed the full rate but reached at least half of it, such as 2000 samples
// with 1900 rows. 3300 samples give false, as too many polls are no sign of a busy machine.
bool pollRateShortOfBusyMachine(const QJsonObject &statistics)
{
    const QJsonValue samples = statistics.value(QLatin1String("samples"));
    const QJsonValue rows = statistics.value(QLatin1String("recordedRows"));
    if (pollRateHeld(statistics) || !samples.isDouble() || !rows.isDouble())
        return false;
    return samples.toInteger() >= kFewestOnABusyMachine && samples.toInteger() <= kMostIntervals
           && rows.toInteger() >= kFewestOnABusyMachine;
}

LoadVerdict loadedRunVerdict(const QJsonObject &before, const QJsonObject &loaded, const QJsonObject &after)
{
    const qint64 samples = member(loaded, "samples");
    const qint64 rows = member(loaded, "recordedRows");
    const qint64 missed = member(loaded, "missedPollIntervals");
    // Checked first, so a broken or too fast loaded run is a fault whatever the reference runs
    // show.
    if (samples < 0 || rows < 0 || missed < 0 || samples > kMostIntervals)
        return LoadVerdict::Fault;
    const qint64 beforeSamples = member(before, "samples");
    const qint64 afterSamples = member(after, "samples");
    if (beforeSamples <= 0 || afterSamples <= 0 || member(before, "recordedRows") < 0
        || member(after, "recordedRows") < 0)
        return LoadVerdict::BusyMachine;
    // The weaker reference run sets the standard: fewer samples and rows, more missed polls.
    const qint64 referenceSamples = qMin(beforeSamples, afterSamples);
    const qint64 referenceRows = qMin(member(before, "recordedRows"), member(after, "recordedRows"));
    const qint64 referenceMissed = qMax(member(before, "missedPollIntervals"), member(after, "missedPollIntervals"));
    if (pollRateHeld(loaded) && missed <= referenceMissed)
        return LoadVerdict::Held;
    // References more than a tenth apart say nothing about the load: 3000 and 2600 give 4000 >
    // 3000.
    if (10 * qAbs(beforeSamples - afterSamples) > qMax(beforeSamples, afterSamples))
        return LoadVerdict::BusyMachine;
    // Whole-number arithmetic avoids rounding. With 2900 reference samples, 2610 are enough, and 4
    // missed reference polls allow 8 + 29 = 37.
    const bool kept = 10 * samples >= 9 * referenceSamples && 10 * rows >= 9 * referenceRows
                      && missed <= 2 * referenceMissed + referenceSamples / 100;
    return kept ? LoadVerdict::Held : LoadVerdict::Fault;
}
