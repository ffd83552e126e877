#pragma once

// Pulls for the dyno tests: a car driven at constant wheel power in third
// gear from 2000 to 6800 rpm, one sample every 30 ms (v² = v0² + 2 P t / m),
// and MLG logs of such pulls written with the MLG writer.

#include "dyno/DynoFormulas.h"
#include "dyno/Run.h"
#include "dyno/VehicleParameters.h"
#include "mlg/MlgWriter.h"

#include <QFile>
#include <QStringList>

#include <cmath>

inline QList<vl::dyno::Sample> constantPowerPull(double hp, double startTime, double stepS = 0.03)
{
    const vl::dyno::VehicleParameters p;
    const double k = vl::dyno::rpmFromSpeed(p.gearRatios.at(2), p.finalDrive, p.tireDiameterIn);
    const double vStart = 2000 / k * 88 / 60; // ft/s
    const double slugs = (p.weightLb + p.occupantLb) / 32.17;
    QList<vl::dyno::Sample> samples;
    for (double t = 0;; t += stepS) {
        const double mph = std::sqrt(2 * hp * 550 * t / slugs + vStart * vStart) * 60 / 88;
        const double rpm = k * mph;
        if (rpm > 6800)
            break;
        samples.append({startTime + t, std::round(rpm), 100.0, mph});
    }
    return samples;
}

// Pulls of the given powers, each followed by a lift of the throttle for
// 30 samples.
inline QList<vl::dyno::Sample> pulls(const QList<double> &powers, double startTime = 1.0, double stepS = 0.03)
{
    QList<vl::dyno::Sample> samples;
    double t = startTime;
    for (double hp : powers) {
        samples.append(constantPowerPull(hp, t, stepS));
        const vl::dyno::Sample last = samples.constLast();
        for (int i = 1; i <= 30; ++i)
            samples.append({last.time + i * stepS, 6800.0 - 120 * i, 0.0, last.speedMph});
        t = samples.constLast().time + 1.0;
    }
    return samples;
}

struct LogChannel {
    QString name;
    QString units;
};

// A log of the samples with the channels rpm, throttle and speed (in the
// given speed units) under these names; an empty name leaves the channel out.
inline void writeDynoLog(const QString &path, const QList<vl::dyno::Sample> &samples, const LogChannel &rpm,
                         const LogChannel &throttle, const LogChannel &speed, double speedPerMph = 1.0)
{
    QList<vl::mlg::MlgField> fields;
    auto add = [&fields](const LogChannel &channel) {
        if (channel.name.isEmpty())
            return;
        vl::mlg::MlgField field;
        field.dataType = 7;
        field.name = channel.name;
        field.units = channel.units;
        fields.append(field);
    };
    add({QStringLiteral("Time"), QStringLiteral("s")});
    add(rpm);
    add(throttle);
    add(speed);
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(1700000000, QStringLiteral("dyno test"));
    for (const vl::dyno::Sample &sample : samples) {
        QList<double> row{sample.time};
        if (!rpm.name.isEmpty())
            row.append(sample.rpm);
        if (!throttle.name.isEmpty())
            row.append(sample.throttle);
        if (!speed.name.isEmpty())
            row.append(sample.speedMph * speedPerMph);
        writer.appendRecord(qint64(std::llround(sample.time * 100000)), row);
    }
    QFile::remove(path);
    writer.save(path);
}

inline void writeStandardLog(const QString &path, const QList<vl::dyno::Sample> &samples)
{
    writeDynoLog(path, samples, {QStringLiteral("RPM"), QStringLiteral("rpm")}, {QStringLiteral("TPS"), QStringLiteral("%")},
                 {QStringLiteral("VSS"), QStringLiteral("mph")});
}
