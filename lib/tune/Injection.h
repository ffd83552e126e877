#pragma once

// The injection arithmetic of the required-fuel screens: the whole-engine
// required fuel and the per-squirt value the ECU stores, the squirt count,
// the cycle factor and the required-fuel calculator. Pure functions of
// doubles; every division by a count that is not positive gives 0.

#include <QString>

#include <cstdint>

namespace vl::tune::injection {

// Whole-engine required fuel from the stored per-squirt value.
double engineReqFuel(double reqFuel, double nInjectors, double alternate, double divider);
// The per-squirt value to store for a whole-engine figure.
double squirtReqFuel(double engineReqFuel, double nInjectors, double alternate, double divider);
// The cycle factor "rpmk": 12000 ÷ cylinders for four strokes, 6000 ÷ cylinders for two.
double cycleFactor(double twoStroke, double cylinders);
// a ÷ b rounded to the nearest whole number, halves away from zero.
std::int64_t roundedRatio(double a, double b);
// Required fuel in ms from displacement (cubic inches), injector flow (lb/h)
// and air-fuel ratio.
double requiredFuel(int cylinders, double cubicInches, double poundsPerHour, double airFuelRatio);
// Why a squirt count cannot be used on this engine, or the empty text.
QString squirtsMessage(int cylinders, int squirts, bool alternating, bool injectionScreen);

} // namespace vl::tune::injection
