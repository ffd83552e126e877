#pragma once

// Thinning of fast logs to about the highest sample rate the dyno uses.

#include "dyno/Run.h"

#include <QList>

namespace vl::dyno {

// Every step-th sample index, step being the log's median rate over the
// maximum rate (rounded, halves away from zero); every index when no thinning
// applies. The thinning goes by index, not by time.
QList<qint32> rateLimitedIndices(const QList<Sample> &samples, double maxRateHz);

// The median of the intervals between consecutive samples whose time goes
// forward; 0 when there is none. It depends on the samples alone, so a
// caller that thins the same samples often can keep it.
double medianInterval(const QList<Sample> &samples);

// The thinning above with the samples' median interval already known.
QList<qint32> rateLimitedIndices(const QList<Sample> &samples, double maxRateHz, double medianInterval);

} // namespace vl::dyno
