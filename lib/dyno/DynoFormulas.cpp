/*
 * Computes engine speed, drag and acceleration power, a weather correction factor and the gear in
 * use from vehicle data in mostly imperial units. The functions keep no state; detectGear solves
 * the formula of rpmFromSpeed for the ratio, so both must use the same 336.
 */
#include "dyno/DynoFormulas.h"

#include <cmath>

namespace vl::dyno {

double rpmFromSpeed(double speedMph, double ratio, double tireDiameterIn)
{
    if (!(tireDiameterIn > 0))
        return 0;
    return speedMph * ratio * 336 / tireDiameterIn;
}

double saeCorrection(double baroInHg, double airTempF)
{
    if (baroInHg <= 0)
        return 1;
    // The absolute temperature counts from 273 K; the barometer in hPa
    // stands directly for the pressure.
    const double temperature = ((airTempF - 32) * 0.5555555555555556 + 273) / 298;
    const double pressure = 990 / (baroInHg * 33.86) * 1.18;
    // At 77 F and 990 hPa both ratios are 1, which gives 1.18 - 0.18 = 1, no correction.
    return std::sqrt(temperature) * pressure - 0.18;
}

double dragPower(double dragCoefficient, double frontalAreaSqFt, double speedMph)
{
    const double cube = speedMph * speedMph * speedMph;
    return dragCoefficient * frontalAreaSqFt * cube / 150000;
}

double accelerationPower(double massLb, double rpmPerMph, double earlierRpm, double earlierTime, double laterRpm,
                         double laterTime)
{
    if (!(rpmPerMph > 0) || laterTime == earlierTime)
        return 0;
    // mass * acceleration * mean speed, with v = rpm / k in ft/s.
    const double power = massLb / 32.17 * 2.1511111111111108 / (rpmPerMph * rpmPerMph) * (laterRpm - earlierRpm)
                         / (laterTime - earlierTime) * ((laterRpm + earlierRpm) * 0.5) / 550;
    // A falling engine speed gives a negative result, reported as 0.
    return power > 0 ? power : 0;
}

qint32 detectGear(const QList<double> &gearRatios, double finalDrive, double tireDiameterIn, double rpmPerMph)
{
    if (rpmPerMph <= 0 || finalDrive <= 0 || tireDiameterIn <= 0 || gearRatios.isEmpty())
        return 0;
    // With 40 rpm per mph, a 25.2 inch tire and a final drive of 3, this is 1008 / 1008 = 1.
    const double target = rpmPerMph * tireDiameterIn / (finalDrive * 336);
    qint32 best = 0;
    double bestDistance = 0;
    for (qsizetype i = 0; i < gearRatios.size(); ++i) {
        const double ratio = gearRatios.at(i);
        if (!(ratio > 0))
            continue;
        const double distance = std::abs(ratio - target);
        if (best == 0 || distance < bestDistance) {
            // Gears count from 1, and skipped ratios keep their number. On a tie the earlier gear
            // stays.
            best = qint32(i + 1);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace vl::dyno
