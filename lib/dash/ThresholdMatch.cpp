#include "dash/ThresholdMatch.h"

#include <cmath>

namespace vl::dash {
namespace {

// Every comparison with NaN is false; so is a comparison code outside 0 to 4.
bool holds(int comparison, double x, double v)
{
    switch (comparison) {
    case 0: return x < v;
    case 1: return x <= v;
    case 2: return x > v;
    case 3: return x >= v;
    case 4: return std::fabs(x - v) < 0.001;
    default: return false;
    }
}

} // namespace

ThresholdMatch matchThresholds(const QList<Threshold> &thresholds, const QString &fallbackColor, double value)
{
    ThresholdMatch match{fallbackColor, false};
    for (const Threshold &threshold : thresholds) {
        if (holds(threshold.comparison, value, threshold.value)) {
            match.color = threshold.color;
            match.matched = true;
        }
    }
    return match;
}

} // namespace vl::dash
