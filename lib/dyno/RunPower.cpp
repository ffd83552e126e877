/*
 * Turns the wheel power of a run's points into final power, torque and peaks. Normally wheel power
 * is smoothed first, then drag and the common factor are applied, and torque is smoothed once more
 * at the end; the live preview instead smooths the finished power and torque. The run's gear,
 * start time and points must be set before the call, and the points keep their unsmoothed
 * wheelPower.
 */
#include "dyno/RunPower.h"

#include "dyno/DynoFormulas.h"
#include "dyno/Smoothing.h"

#include <algorithm>

namespace vl::dyno {

double gearRpmPerMph(const VehicleParameters &p, qint32 gear)
{
    const double ratio = gear >= 1 && gear <= p.gearRatios.size() ? p.gearRatios.at(gear - 1) : 0.0;
    return rpmFromSpeed(ratio, p.finalDrive, p.tireDiameterIn);
}

void computeRunPower(Run &run, const VehicleParameters &p)
{
    const double k = gearRpmPerMph(p, run.gear);
    double factor = p.dynoFactor;
    if (p.sae)
        factor = saeCorrection(p.baroInHg, p.airTempF) * factor;

    const qsizetype n = run.points.size();
    QList<double> wheel;
    wheel.reserve(n);
    for (const Point &point : std::as_const(run.points))
        wheel.append(point.wheelPower);
    if (!p.livePreview)
        wheel = smoothRunning(std::move(wheel), p.smoothing);

    QList<double> power(n, 0.0);
    QList<double> torque(n, 0.0);
    if (n > 0) {
        // Held between 0 and 90 so that the divisor below does not fall under 0.1; a loss of 100
        // would divide by 0. A loss of 15 divides by 0.85 and turns 100 hp into about 118.
        double loss = p.drivetrainLossPct;
        if (loss < 0)
            loss = 0;
        else if (loss > 90)
            loss = 90;
        factor = factor / (1 - loss / 100);
        for (qsizetype i = 0; i < n; ++i) {
            Point &point = run.points[i];
            point.speedMph = k > 0 ? point.rpm / k : 0;
            point.dragPower = p.includeDrag ? dragPower(p.dragCoefficient, p.frontalAreaSqFt, point.speedMph) : 0;
            power[i] = (wheel.at(i) + point.dragPower) * factor;
            torque[i] = point.rpm > 0 ? 5252 * power.at(i) / point.rpm : 0;
        }
    }
    if (p.livePreview) {
        power = smoothCentered(std::move(power), p.livePreviewPasses);
        torque = smoothCentered(std::move(torque), p.livePreviewPasses);
    } else {
        // Power was smoothed through its wheel power already. Torque gets these passes on top, so
        // it no longer equals 5252 times power over rpm exactly.
        torque = smoothRunning(std::move(torque), p.smoothing);
    }

    run.peakPower = 0;
    run.peakPowerRpm = 0;
    run.peakTorque = 0;
    run.peakTorqueRpm = 0;
    for (qsizetype i = 0; i < n; ++i) {
        Point &point = run.points[i];
        point.power = power.at(i);
        point.torque = torque.at(i);
        // The comparison is strict: of equal peaks the earlier point stays, and without any
        // positive power the peak remains 0.
        if (point.power > run.peakPower) {
            run.peakPower = point.power;
            run.peakPowerRpm = point.rpm;
            run.peakPowerTime = point.time - run.startTime;
        }
        if (point.torque > run.peakTorque) {
            run.peakTorque = point.torque;
            run.peakTorqueRpm = point.rpm;
            run.peakTorqueTime = point.time - run.startTime;
        }
    }
}

} // namespace vl::dyno
