#pragma once

// The colour of an indicator from its thresholds.

#include "dash/DashboardLayout.h"

namespace vl::dash {

struct ThresholdMatch {
    QString color;
    bool matched = false;
};

// Visits the thresholds in list order; the last one whose test holds for the
// value gives the colour. Without a match the fallback colour is returned.
ThresholdMatch matchThresholds(const QList<Threshold> &thresholds, const QString &fallbackColor, double value);

} // namespace vl::dash
