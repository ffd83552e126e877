/*
 * Works out a trigger wheel by sorting tooth intervals into normal ones and gaps. analyzeComposite
 * takes the rising edges of bits 0 and 1, hands the primary differences to analyzeIntervals, then
 * adds the secondary signal and the time span; the intervals of a tooth log can go to
 * analyzeIntervals directly. An interval of at least 1.5 medians is a gap, and the mean of the
 * shorter positive ones is the tooth period by which gaps are sized. With two gaps or more,
 * describeCycles completes the result from the gap indices and count, which must be filled in
 * first.
 */
#include "toothlog/TriggerAnalysis.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vl::toothlog {
namespace {

// Nearest whole number, halves to the even neighbour, whatever the
// floating-point rounding mode.
double roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction < 0.5)
        return lower;
    if (fraction > 0.5)
        return lower + 1.0;
    // Only an exact half gets here, or NaN, which stays NaN: 2.5 gives 2 and 3.5 gives 4.
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

double roundToTenth(double value)
{
    return roundHalfEven(value * 10.0) / 10.0;
}

int saturatedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// Missing teeth of one gap: the gap in tooth periods, less the tooth that
// ends it; at least 1.
qint64 missingCount(double interval, double mean)
{
    // With a mean of 555.5, an interval of 1111 is 2 periods long, so 1 tooth is missing.
    const double count = roundHalfEven(interval / mean) - 1.0;
    // Written as a negation so that NaN also ends here and is not converted to an integer.
    if (!(count > 1.0))
        return 1;
    return count >= double(INT_MAX) ? INT_MAX : qint64(count);
}

QString joinNumbers(const QList<qint64> &numbers, qsizetype limit, const QString &separator)
{
    QStringList texts;
    for (qsizetype i = 0; i < numbers.size() && i < limit; ++i)
        texts.append(QString::number(numbers.at(i)));
    return texts.join(separator);
}

bool allEqual(const QList<qint64> &values)
{
    // An empty list or a single value counts as equal, so two gaps, which enclose one cycle, are
    // enough for a pattern.
    return std::adjacent_find(values.cbegin(), values.cend(), std::not_equal_to<>()) == values.cend();
}

// Smallest repeat of the teeth-between-gaps list that divides the cycles; 0 when none.
qsizetype repeatPeriod(const QList<qint64> &between)
{
    const qsizetype cycles = between.size();
    // A period has to fit at least twice: {11, 23, 11, 23} gives 2, while {11, 23, 11} gives 0.
    for (qsizetype p = 1; p <= cycles / 2; ++p) {
        if (cycles % p != 0)
            continue;
        bool repeats = true;
        for (qsizetype j = p; j < cycles && repeats; ++j)
            repeats = between.at(j) == between.at(j % p);
        if (repeats)
            return p;
    }
    return 0;
}

// Pattern, teeth and cycle of a wheel read over two gaps or more.
void describeCycles(const QList<double> &intervals, const QList<qint64> &missing, double mean, TriggerAnalysis &a)
{
    const QList<int> &gapIndices = a.gapIndices;
    const qsizetype cycles = gapIndices.size() - 1;
    QList<qint64> between;
    between.reserve(cycles);
    // Counts the normal intervals between neighbouring gaps. Gaps at 34 and 69 enclose 34 of them,
    // hence 35 teeth; with one missing the total is 34 + 1 + 1 = 36 and the pattern 36-1.
    for (qsizetype k = 1; k < gapIndices.size(); ++k)
        between.append(qint64(gapIndices.at(k)) - gapIndices.at(k - 1) - 1);
    double cycleSum = 0;
    // Stops before the last gap, so each cycle contributes one gap and the normal intervals after
    // it.
    for (int i = gapIndices.constFirst(); i < gapIndices.constLast(); ++i)
        cycleSum += intervals.at(i);

    if (allEqual(missing)) {
        const qint64 gap = missing.constFirst();
        if (allEqual(between)) {
            a.missingTeeth = saturatedInt(gap);
            a.totalTeeth = saturatedInt(between.constFirst() + 1 + gap);
            a.primary = QStringLiteral("%1-%2").arg(a.totalTeeth).arg(a.missingTeeth);
        } else {
            a.missingTeeth = saturatedInt(gap * a.gaps);
            const qsizetype period = repeatPeriod(between);
            // For {11, 23, 11, 23} with one tooth missing per gap, the groups are 12 and 24 teeth,
            // the total is 13 + 25 = 38 and the text is "12-24 (gap=1)".
            if (period > 0) {
                qint64 total = 0;
                QList<qint64> groups;
                for (qsizetype j = 0; j < period; ++j) {
                    total += between.at(j) + 1 + gap;
                    groups.append(between.at(j) + 1);
                }
                a.totalTeeth = saturatedInt(total);
                a.primary = joinNumbers(groups, period, QStringLiteral("-"))
                            + QStringLiteral(" (gap=%1)").arg(gap);
            } else {
                a.totalTeeth = saturatedInt(between.constFirst() + 1 + gap);
                a.primary = QStringLiteral("%1-%2").arg(a.totalTeeth).arg(gap);
            }
        }
    } else {
        // Gaps of unequal size give no total, so totalTeeth stays 0. Sizes 1, 2, 1 add up to 4
        // missing teeth; the text shows at most six sizes.
        qint64 sum = 0;
        for (qint64 count : missing)
            sum += count;
        a.missingTeeth = saturatedInt(sum);
        a.primary = QStringLiteral("Gaps: [%1]").arg(joinNumbers(missing, 6, QStringLiteral(",")));
    }

    a.cyclePeriodUs = cycleSum / double(cycles);
    // A cycle is taken as one revolution: 20000 us gives 3000 rpm.
    if (a.cyclePeriodUs > 0)
        a.rpm = roundHalfEven(60000000.0 / a.cyclePeriodUs);
    a.reliable = a.primaryEdges > 9 && mean > 0;
}

} // namespace

double median(QList<double> values)
{
    // NaN sorts last so that the order is total.
    std::sort(values.begin(), values.end(), [](double x, double y) {
        return std::isnan(y) ? !std::isnan(x) : x < y;
    });
    return values.at(values.size() / 2);
}

QList<quint64> risingEdgeTimes(const QList<CompositeEntry> &entries, unsigned bit)
{
    QList<quint64> times;
    if (bit >= 8)
        return times;
    bool previous = false;
    for (const CompositeEntry &entry : entries) {
        const bool high = (entry.flags >> bit) & 1U;
        if (high && !previous)
            times.append(entry.time);
        previous = high;
    }
    return times;
}

QList<double> successiveDifferences(const QList<quint64> &times)
{
    QList<double> differences;
    if (times.size() < 2)
        return differences;
    differences.reserve(times.size() - 1);
    // The times must not decrease, since an unsigned step back would wrap to a huge interval.
    // Subtracting before converting keeps small differences between large times exact.
    for (qsizetype i = 1; i < times.size(); ++i)
        differences.append(static_cast<double>(times.at(i) - times.at(i - 1)));
    return differences;
}

TriggerAnalysis analyzeIntervals(const QList<double> &intervals)
{
    TriggerAnalysis a;
    const qsizetype n = intervals.size();
    if (n == 0)
        return a;
    // n intervals lie between n + 1 edges.
    a.primaryEdges = saturatedInt(n + 1);
    if (n < 2)
        return a;

    // A few long gaps hardly move the median, while they would raise a plain mean. For {500, 500,
    // 1000, 500} it is 500, the threshold is 750, and 1000 is the one gap.
    const double m = median(intervals);
    const double threshold = 1.5 * m;
    double sum = 0;
    qsizetype normal = 0;
    for (double v : intervals) {
        if (v > 0 && v < threshold) {
            sum += v;
            ++normal;
        }
    }
    const double mean = normal > 0 ? sum / double(normal) : m;

    const QString noGaps = QStringLiteral("No gaps (%1 teeth)").arg(a.primaryEdges);
    // Gap sizes are found by dividing by the mean, so it has to be positive.
    if (mean <= 0) {
        a.primary = noGaps;
    } else {
        QList<qint64> missing;
        for (qsizetype i = 0; i < n; ++i) {
            const double v = intervals.at(i);
            if (v >= threshold) {
                a.gapIndices.append(int(i));
                missing.append(missingCount(v, mean));
            }
        }
        a.gaps = int(a.gapIndices.size());
        if (a.gaps == 0) {
            a.primary = noGaps;
        } else if (a.gaps == 1) {
            // One gap tells how many teeth are missing but encloses no full cycle, so the wheel
            // size is shown as "?".
            a.missingTeeth = saturatedInt(missing.constFirst());
            a.primary = QStringLiteral("?-%1 (%2 teeth visible)").arg(a.missingTeeth).arg(a.primaryEdges);
        } else {
            describeCycles(intervals, missing, mean, a);
        }
    }
    a.periodUs = roundToTenth(mean);
    return a;
}

TriggerAnalysis analyzeComposite(const QList<CompositeEntry> &entries)
{
    TriggerAnalysis a;
    if (entries.size() <= 2)
        return a;
    const QList<quint64> primary = risingEdgeTimes(entries, 0);
    const QList<quint64> secondary = risingEdgeTimes(entries, 1);
    const quint64 first = entries.constFirst().time;

    if (primary.size() > 2) {
        a = analyzeIntervals(successiveDifferences(primary));
        // Interval g runs from edge g to edge g + 1, so the gap ends at the latter.
        for (int g : std::as_const(a.gapIndices))
            a.gapTimes.append(static_cast<double>(primary.at(g + 1) - first));
    }
    // Set after the assignment above, which replaces the whole result, and also when too few
    // primary edges skipped it.
    a.primaryEdges = saturatedInt(primary.size());
    a.secondaryEdges = saturatedInt(secondary.size());
    const double spanMs = static_cast<double>(entries.constLast().time - first) / 1000.0;

    if (secondary.isEmpty()) {
        a.secondary = QStringLiteral("Always low");
    } else if (secondary.size() == 1) {
        a.secondary = QStringLiteral("1 edge (need more data)");
    } else {
        const QList<double> d = successiveDifferences(secondary);
        const double threshold = 1.5 * median(d);
        const qsizetype c = std::count_if(d.cbegin(), d.cend(), [threshold](double v) { return v >= threshold; });
        // With a median of 0 every interval reaches the threshold; the second test keeps them from
        // being reported as gaps.
        if (c > 0 && c < d.size() - c)
            a.secondary = QStringLiteral("%1 teeth, %2 gap(s)").arg(a.secondaryEdges).arg(c);
        else
            a.secondary = QStringLiteral("%1 teeth").arg(a.secondaryEdges);
        if (a.cyclePeriodUs > 0 && spanMs > 0) {
            // Edges per measured cycle: 3 edges in 60 ms with a cycle of 20000 us give 1.0 per
            // crank turn. The cam turns once in two crank turns, hence the doubled figure.
            const double perCrank = a.secondaryEdges * a.cyclePeriodUs / (spanMs * 1000.0);
            a.secondary += QStringLiteral(" (%1/crank, %2/cam)")
                               .arg(QString::number(perCrank, 'f', 1), QString::number(2 * perCrank, 'f', 1));
        }
    }
    a.periodUs = roundToTenth(a.periodUs);
    a.spanMs = roundToTenth(spanMs);
    return a;
}

} // namespace vl::toothlog
