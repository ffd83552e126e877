#pragma once

// Finds the full-throttle pulls of a sample series and computes a run for each.

#include "dyno/Run.h"
#include "dyno/VehicleParameters.h"

#include <QList>

namespace vl::dyno {

// The runs of the samples, in the order in which their pulls ended. With a
// throttle channel a pull lasts while the throttle is at least minThrottle;
// without one it ends when rpm falls by more than one rpm step.
QList<Run> findRuns(const QList<Sample> &samples, const VehicleParameters &p);

// The same with the samples' median interval (medianInterval) already known.
QList<Run> findRuns(const QList<Sample> &samples, const VehicleParameters &p, double medianInterval);

} // namespace vl::dyno
