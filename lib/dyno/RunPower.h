#pragma once

// Power, torque and peaks of a run from its points' wheel power.

#include "dyno/Run.h"
#include "dyno/VehicleParameters.h"

namespace vl::dyno {

// The rpm per mph of a gear (1-based); 0 for a gear without a ratio.
double gearRpmPerMph(const VehicleParameters &p, qint32 gear);

// Fills every point's speed, drag power, power and torque and the run's
// peaks: wheel power smoothed, drag added, dyno factor, weather correction
// and drivetrain loss applied, torque from power and rpm.
void computeRunPower(Run &run, const VehicleParameters &p);

} // namespace vl::dyno
