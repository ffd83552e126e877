#pragma once

// The memory of the stateful expression functions: recorded values with
// their minimum, maximum, previous value and bounded history, running sums,
// smoothed values, a clock and a record counter. The owner of an evaluator
// makes one, attaches it and decides when values are recorded, when a new
// cycle starts and when everything is forgotten.

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>

namespace vl::expr {

class EvaluationState
{
public:
    // Values kept per name in a history.
    static constexpr qsizetype kHistoryLimit = 1000;

    EvaluationState();

    // Sets the current value, updates minimum and maximum (a NaN never
    // replaces an entry and a NaN entry is never replaced) and appends the
    // value to the name's history.
    void recordValue(const QString &name, double value);
    // The current values become the previous values; the record count rises by 1.
    void nextCycle();
    // Forgets every table and the record count; the clock keeps running.
    void reset();

    // 0 when nothing is known for the key.
    double minimum(const QString &key) const;
    double maximum(const QString &key) const;
    double previous(const QString &key) const;
    // The value recorded n records before the newest; n at or beyond the
    // history gives the oldest value held. No history, or a negative n (a
    // value newer than the newest), gives 0.
    double pastValue(const QString &key, std::int32_t n) const;
    double elapsedSeconds() const;

    double accumulate(const QString &key, double increment);
    // (sample - previous) * factor + previous, or the sample the first time.
    double smooth(const QString &key, double sample, double factor);

    QHash<QString, double> minimums;
    QHash<QString, double> maximums;
    QHash<QString, double> previousValues;
    QHash<QString, double> currentValues;
    QHash<QString, double> accumulators;
    QHash<QString, std::deque<double>> histories;
    QHash<QString, double> smoothed;
    QElapsedTimer clock;
    qint64 recordCount = 0;
    // Set when an evaluation read the wall clock ("timeNow"): what it gave
    // holds only within that second. The owner clears it.
    bool wallClockRead = false;
};

// The update of EvaluationState::accumulate on a table the caller names.
double accumulateInto(QHash<QString, double> &table, const QString &key, double increment);

} // namespace vl::expr
