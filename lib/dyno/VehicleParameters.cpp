/*
 * Supplies the default gear ratios, in which 0.0 marks the missing sixth gear.
 */
#include "dyno/VehicleParameters.h"

namespace vl::dyno {

QList<double> standardGearRatios()
{
    return {3.5, 2.1, 1.4, 1.0, 0.8, 0.0};
}

} // namespace vl::dyno
