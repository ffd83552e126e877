#include "selftest/plugins/PollStatistics.h"

#include <algorithm>

namespace {

constexpr int kFewestIntervals = 2801;
constexpr int kMostIntervals = 3199;
constexpr int kFewestOnABusyMachine = kFewestIntervals / 2;

} // namespace

QJsonObject pollStatistics(QList<double> intervalsMs)
{
    QJsonObject statistics;
    const qsizetype n = intervalsMs.size();
    if (n == 0)
        return statistics;
    std::sort(intervalsMs.begin(), intervalsMs.end());
    const auto missed = std::count_if(intervalsMs.cbegin(), intervalsMs.cend(),
                                      [](double interval) { return interval >= kMissedPollMs; });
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

bool pollRateShortOfBusyMachine(const QJsonObject &statistics)
{
    const QJsonValue samples = statistics.value(QLatin1String("samples"));
    const QJsonValue rows = statistics.value(QLatin1String("recordedRows"));
    if (pollRateHeld(statistics) || !samples.isDouble() || !rows.isDouble())
        return false;
    return samples.toInteger() >= kFewestOnABusyMachine && samples.toInteger() <= kMostIntervals
           && rows.toInteger() >= kFewestOnABusyMachine;
}
