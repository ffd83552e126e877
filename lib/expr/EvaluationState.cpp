/*
 * Keeps what the history functions need between evaluations. recordValue() feeds one sample into
 * the current, extreme and history tables, and nextCycle() closes a record by making the current
 * values the previous ones. The accumulators and smoothed values change only when accumulate() and
 * smooth() are called or the tables are written directly. Reading a name without an entry gives 0.
 */
#include "expr/EvaluationState.h"


namespace vl::expr {
namespace {

double entryOrZero(const QHash<QString, double> &table, const QString &key)
{
    const auto it = table.constFind(key);
    return it == table.constEnd() ? 0.0 : it.value();
}

// A first value is taken as it is; later a value replaces the entry only
// when it is better. NaN loses every comparison, so it never replaces an
// entry and a NaN entry is never replaced.
template <typename Better>
void keepExtreme(QHash<QString, double> &table, const QString &name, double value, Better better)
{
    const auto it = table.find(name);
    if (it == table.end())
        table.insert(name, value);
    else if (better(value, it.value()))
        it.value() = value;
}

} // namespace

EvaluationState::EvaluationState()
{
    clock.start();
}

void EvaluationState::recordValue(const QString &name, double value)
{
    currentValues.insert(name, value);
    keepExtreme(minimums, name, value, [](double v, double entry) { return v < entry; });
    keepExtreme(maximums, name, value, [](double v, double entry) { return v > entry; });
    std::deque<double> &history = histories[name];
    history.push_back(value);
    // Drops the oldest samples, so the front is the oldest one kept and the back the newest.
    while (qsizetype(history.size()) > kHistoryLimit)
        history.pop_front();
}

void EvaluationState::nextCycle()
{
    // Must follow the recordValue() calls of a record. A name not recorded again keeps its last
    // value in both tables.
    previousValues = currentValues; // shared until either table changes
    ++recordCount;
}

void EvaluationState::reset()
{
    minimums.clear();
    maximums.clear();
    previousValues.clear();
    currentValues.clear();
    accumulators.clear();
    histories.clear();
    smoothed.clear();
    recordCount = 0;
}

double EvaluationState::minimum(const QString &key) const
{
    return entryOrZero(minimums, key);
}

double EvaluationState::maximum(const QString &key) const
{
    return entryOrZero(maximums, key);
}

double EvaluationState::previous(const QString &key) const
{
    return entryOrZero(previousValues, key);
}

double EvaluationState::pastValue(const QString &key, std::int32_t n) const
{
    const auto it = histories.constFind(key);
    if (it == histories.constEnd() || it->empty() || n < 0)
        return 0.0;
    const std::deque<double> &history = it.value();
    // With three samples, n = 0 gives index 2, the newest; n = 5 gives -3 and falls back to the
    // oldest.
    const qint64 index = qint64(history.size()) - 1 - qint64(n);
    return index < 0 ? history.front() : history[size_t(index)];
}

double EvaluationState::elapsedSeconds() const
{
    return double(clock.nsecsElapsed()) / 1000000000.0;
}

double EvaluationState::accumulate(const QString &key, double increment)
{
    return accumulateInto(accumulators, key, increment);
}

double EvaluationState::smooth(const QString &key, double sample, double factor)
{
    const auto it = smoothed.find(key);
    if (it == smoothed.end()) {
        smoothed.insert(key, sample);
        return sample;
    }
    const double previousResult = it.value();
    // An entry of 10, a sample of 20 and a factor of 0.25 give 12.5; a factor of 1 would take the
    // sample itself.
    const double result = (sample - previousResult) * factor + previousResult;
    it.value() = result;
    return result;
}

double accumulateInto(QHash<QString, double> &table, const QString &key, double increment)
{
    // A new key starts at 0, so its first call returns the increment.
    double &sum = table[key];
    sum += increment;
    return sum;
}

} // namespace vl::expr
