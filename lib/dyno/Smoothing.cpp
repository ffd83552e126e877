/*
 * Provides a median and two three-point filters that take their list by value and return the
 * changed copy. The filters differ in what they read: one uses values already changed in the same
 * pass, the other only the pass's input.
 */
#include "dyno/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace vl::dyno {

double median(QList<double> values)
{
    // NaN sorts last so that the order is total.
    std::sort(values.begin(), values.end(), [](double x, double y) {
        return std::isnan(y) ? !std::isnan(x) : x < y;
    });
    const qsizetype n = values.size();
    if (n % 2 == 1)
        return values.at(n / 2);
    return (values.at(n / 2 - 1) + values.at(n / 2)) * 0.5;
}

QList<double> smoothRunning(QList<double> values, qint32 passes)
{
    const qsizetype n = values.size();
    if (n < 2 || passes <= 0)
        return values;
    double *v = values.data();
    for (qint32 pass = 0; pass < passes; ++pass) {
        // The first element is replaced, so its old value is lost: 1, 2, 4, 8 becomes 2, 8/3,
        // 44/9, 58/9 in one pass.
        v[0] = v[1];
        for (qsizetype j = 1; j <= n - 2; ++j)
            v[j] = (v[j - 1] + v[j] + v[j + 1]) / 3;
        v[n - 1] = (v[n - 2] + v[n - 1]) * 0.5;
    }
    return values;
}

QList<double> smoothCentered(QList<double> values, qint32 passes)
{
    const qsizetype n = values.size();
    if (n < 3 || passes <= 0)
        return values;
    QList<double> copy;
    for (qint32 pass = 0; pass < passes; ++pass) {
        copy = values;
        const double *c = copy.constData();
        double *v = values.data();
        // Averaged without the first element: 1, 2, 4, 8 becomes 1, 3, 14/3, 6 in one pass.
        v[1] = (c[1] + c[2]) * 0.5;
        v[n - 1] = (c[n - 2] + c[n - 1]) * 0.5;
        for (qsizetype j = 2; j <= n - 2; ++j)
            v[j] = (c[j - 1] + c[j] + c[j + 1]) / 3;
    }
    return values;
}

} // namespace vl::dyno
