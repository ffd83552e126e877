#pragma once

// Reading a datalog for the dyno: the channels of engine speed, throttle and
// road speed picked by name, and one sample per record. Runs on a pool
// thread; reads nothing but its arguments.

#include "dyno/Run.h"
#include "mlg/MlgFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct DynoLoadedLog {
    QList<vl::dyno::Sample> samples;
    std::shared_ptr<vl::mlg::MlgFile> log;
    QString error;
    QString rpmChannel;
    QString throttleChannel;
    QString speedChannel;
};

// The usual names of the three channels, tried in order.
const QStringList &rpmCandidates();
const QStringList &throttleCandidates();
const QStringList &speedCandidates();

// The configured name when it is available (exact spelling), else the first
// candidate available exactly, else the first available ignoring case.
QString pickChannel(const QString &configured, const QStringList &candidates, const QStringList &available);

// mph per unit of a road speed in these units: mph 1, m/s 2.2369363, else km/h.
double speedFactorForUnits(const QString &units);

// A field's value in record recordIndex of the log: (raw + transform) × scale.
double fieldValue(const vl::mlg::MlgFile &log, qsizetype recordIndex, int field);

DynoLoadedLog loadDynoLog(const QString &path, const QString &rpmChannel, const QString &throttleChannel,
                          const QString &speedChannel);

// "RPM from …, throttle from …, speed from …".
QString channelDetail(const DynoLoadedLog &loaded);
