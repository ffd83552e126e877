#pragma once

// The median and the two smoothing filters of the dyno curves.

#include <QList>

namespace vl::dyno {

// Middle value of a sorted copy; the mean of the two middle values for an
// even count. The list must not be empty.
double median(QList<double> values);

// Running three-point smoothing that works in place from the front, so each
// element sees its left neighbour's new value of the same pass.
QList<double> smoothRunning(QList<double> values, qint32 passes);

// Centred three-point smoothing from a copy of each pass's input; the first
// element is never changed.
QList<double> smoothCentered(QList<double> values, qint32 passes);

} // namespace vl::dyno
