#pragma once

// The dyno as a tuner uses it: settings validation, two full-throttle pulls
// found in a datalog generated from a physical model (power, detected gear,
// per-run RPM ranges, dyno factor, metric units, the second graph's
// channels), a live pull from synthetic live samples, and the dyno view (RPM
// range drag, rpm selection shared with the channel graph, smoothing
// default, scale sharing). With VL_WIDGET_EVIDENCE_DIR it saves screenshots
// and analyses the logs named by VL_DYNO_LOG after the settings of
// VL_DYNO_SETTINGS. Prints nothing when it passes, one "dyno: <reason>" line
// when it fails.

#include "selftest/SmokeScenario.h"

#include "dyno/VehicleParameters.h"

#include <QHash>
#include <QList>
#include <QString>

// One synthetic sample: time (s), engine speed (rpm), throttle (%) and road
// speed (km/h).
struct DynoSample {
    double time = 0;
    double rpm = 0;
    double throttle = 0;
    double speedKph = 0;
};

// A pull at a constant wheel power (hp) in the parameters' gear from 2000
// rpm up to 6800 rpm, one sample every 30 ms from the start time (s).
QList<DynoSample> syntheticPull(const vl::dyno::VehicleParameters &p, double powerHp, double startTime);

// The scenario's log: a 180 hp pull from 1 s, a 30-sample lift with the
// road speed held, and a 220 hp pull one second after the first pull ends.
QList<DynoSample> dynoSmokeSamples(const vl::dyno::VehicleParameters &p);

// The MLG record stamp of a sample time: 10 us ticks, low 16 bits.
quint16 dynoSmokeStamp(double time);

// One live sample of the scenario's live pull: the rpm under "RPM" and
// "RPMValue", the throttle under "TPS" and "TPSValue".
QHash<QString, double> dynoLiveSample(double rpm, double throttle);

bool dynoSmoke(SmokeContext &context);
