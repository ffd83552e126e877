#pragma once

// Samples in, runs out: the records of the dyno computation.

#include <QList>

namespace vl::dyno {

// One input sample; a channel that is not available is NaN.
struct Sample {
    double time = 0; // s
    double rpm = 0;
    double throttle = 0; // percent
    double speedMph = 0;
};

// The last sample before rpm passed the next step boundary of a pull.
struct StepMark {
    qint32 sampleIndex = 0;
    double time = 0;
    double rpm = 0;
};

struct Point {
    qint32 sampleIndex = 0;
    double time = 0;       // s, smoothed mark time
    double rpm = 0;        // smoothed mark rpm
    double speedMph = 0;   // worked out from rpm in the run's gear
    double wheelPower = 0; // hp, acceleration power before smoothing, drag and correction
    double dragPower = 0;  // hp
    double power = 0;      // hp, final
    double torque = 0;     // lb-ft, final
};

struct Run {
    qint32 firstSample = 0;
    qint32 lastSample = 0;
    qint32 gear = 0; // 1-based
    bool gearDetected = false;
    double startTime = 0; // s, time of firstSample
    double endTime = 0;   // s, time of lastSample
    QList<Point> points;  // rising rpm
    double peakPower = 0;
    double peakPowerRpm = 0;
    double peakTorque = 0;
    double peakTorqueRpm = 0;
    double peakPowerTime = 0;  // s after startTime
    double peakTorqueTime = 0; // s after startTime
};

} // namespace vl::dyno
