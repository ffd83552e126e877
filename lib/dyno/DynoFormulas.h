#pragma once

// The physics of the dyno: speed and rpm in a gear, weather correction, drag
// and the power that accelerates the car.

#include <QList>

namespace vl::dyno {

// Engine rpm at a road speed; with a gear ratio in the speed place it gives
// the rpm per mph of that gear. 0 when the diameter is not above 0.
double rpmFromSpeed(double speedMph, double ratio, double tireDiameterIn);

// SAE J1349 correction factor; 1 when the barometer is not above 0.
double saeCorrection(double baroInHg, double airTempF);

// Aerodynamic drag power in hp at a road speed.
double dragPower(double dragCoefficient, double frontalAreaSqFt, double speedMph);

// Power in hp that accelerates the mass between two (time, rpm) marks in a
// gear of rpmPerMph; never below 0.
double accelerationPower(double massLb, double rpmPerMph, double earlierRpm, double earlierTime, double laterRpm,
                         double laterTime);

// The gear (1-based) whose ratio gives rpmPerMph most nearly; ties go to the
// lower gear, 0 when none can be found.
qint32 detectGear(const QList<double> &gearRatios, double finalDrive, double tireDiameterIn, double rpmPerMph);

} // namespace vl::dyno
