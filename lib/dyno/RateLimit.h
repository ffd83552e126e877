#pragma once

// Thinning of fast logs to about the highest sample rate the dyno uses.

#include "dyno/Run.h"

#include <QList>

namespace vl::dyno {

// Every step-th sample index, step being the log's median rate over the
// maximum rate (rounded, halves away from zero); every index when no thinning
// applies. The thinning goes by index, not by time.
QList<qint32> rateLimitedIndices(const QList<Sample> &samples, double maxRateHz);

} // namespace vl::dyno
