/*
 * Chooses which samples to keep so that a fast log comes down to about the given rate. The median
 * interval gives the log's own rate, the ratio of the two rates is rounded to a whole stride, and
 * the indices 0, stride, 2 stride and so on are kept. Where no stride above 1 results, the full
 * list of indices is returned.
 */
#include "dyno/RateLimit.h"

#include "dyno/Smoothing.h"

#include <cmath>

namespace vl::dyno {
namespace {

QList<qint32> everyIndex(qsizetype count)
{
    QList<qint32> indices;
    indices.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        indices.append(qint32(i));
    return indices;
}

} // namespace

double medianInterval(const QList<Sample> &samples)
{
    const qsizetype n = samples.size();
    QList<double> intervals;
    intervals.reserve(n > 0 ? n - 1 : 0);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double interval = samples.at(i + 1).time - samples.at(i).time;
        // Repeated, backward and NaN times fail this test and do not count.
        if (samples.at(i + 1).time > samples.at(i).time)
            intervals.append(interval);
    }
    return intervals.isEmpty() ? 0.0 : median(std::move(intervals));
}

QList<qint32> rateLimitedIndices(const QList<Sample> &samples, double maxRateHz)
{
    if (maxRateHz <= 0 || samples.size() < 3)
        return everyIndex(samples.size());
    return rateLimitedIndices(samples, maxRateHz, medianInterval(samples));
}

QList<qint32> rateLimitedIndices(const QList<Sample> &samples, double maxRateHz, double m)
{
    const qsizetype n = samples.size();
    if (maxRateHz <= 0 || n < 3 || !(m > 0))
        return everyIndex(n);
    // Compared as a double first: a step too large for an integer (or NaN)
    // must not be converted.
    const double step = std::round((1 / m) / maxRateHz);
    // At 100 Hz with a limit of 18 the step is 5.56 rounded to 6; at 20 Hz it is 1 and nothing is
    // dropped.
    if (!(step > 1))
        return everyIndex(n);
    QList<qint32> indices;
    if (step >= double(n)) {
        indices.append(0);
        return indices;
    }
    const auto stride = qsizetype(step);
    indices.reserve(n / stride + 1);
    for (qsizetype i = 0; i < n; i += stride)
        indices.append(qint32(i));
    return indices;
}

} // namespace vl::dyno
