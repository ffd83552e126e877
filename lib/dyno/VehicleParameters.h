#pragma once

// The inputs of one dyno calculation, in US units.

#include <QList>

namespace vl::dyno {

// Ratios of gears 1 to 6 of the standard car: 3.5, 2.1, 1.4, 1.0, 0.8, none.
QList<double> standardGearRatios();

struct VehicleParameters {
    double weightLb = 3000;
    double occupantLb = 180; // added to the weight for the accelerated mass
    double tireDiameterIn = 26;
    QList<double> gearRatios = standardGearRatios(); // gears 1 to 6; 0 = no such gear
    double finalDrive = 3.73;
    double dragCoefficient = 0.32;
    double frontalAreaSqFt = 22;
    qint32 gear = 3;           // 1 to 6; 0 detects the gear from road speed
    double startRpm = 2450;    // first step boundary of a pull
    double rpmStep = 40;
    double minThrottle = 80;   // percent
    qint32 minPoints = 10;
    double maxRateHz = 18;     // faster logs are thinned; 0 uses every sample
    qint32 smoothing = 5;      // running passes on wheel power and torque
    bool livePreview = false;  // centred smoothing of power and torque instead
    qint32 livePreviewPasses = 6;
    bool includeDrag = true;
    bool sae = true;
    double baroInHg = 29.92;
    double airTempF = 77;
    double dynoFactor = 1.0;
    double drivetrainLossPct = 0; // 0 gives wheel power
};

} // namespace vl::dyno
