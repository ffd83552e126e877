#pragma once

// The point maps of one dyno run, as the views read them: one map per point
// within the run's rpm range, with rpm, power, torque and road speed and the
// values of the two graph channels at the point's sample. Built from values
// only (the run, its log or live values, the factors and channel names), so
// the controller can build them on a pool thread.

#include "dyno/Run.h"
#include "mlg/MlgFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

struct DynoPointMapRequest {
    vl::dyno::Run run;
    double lo = 0;
    double hi = 0;
    double powerFactor = 1.0;
    double torqueFactor = 1.0;
    QString channelA;
    QString channelB;
    // Where the graph channels are read: the source's log, else its live
    // values; neither (no source) leaves both channels empty.
    bool hasSource = false;
    std::shared_ptr<const vl::mlg::MlgFile> log;
    QList<QHash<QString, double>> liveValues;
};

QVariantList buildDynoPointMaps(const DynoPointMapRequest &request);

// A channel's value at a sample of a log or of live values, not-a-number
// when there is none.
double dynoChannelValue(const vl::mlg::MlgFile *log, const QList<QHash<QString, double>> &liveValues,
                        int sampleIndex, const QString &name);
