#pragma once

// The small records the AutoTune engine works with: a position on an axis,
// one sample of channel values, the per-cell statistics, the time-indexed
// entries of the delay buffer and the VE history, a cell to write, and a
// resistance preset.

#include <QHash>
#include <QList>
#include <QString>

#include <limits>

namespace vl::autotune {

inline constexpr double kAfrPerLambda = 14.7;

// Where a value falls on an axis: the lower index of the bracketing pair and
// the fraction of the way to the next value.
struct AxisPosition {
    int bin = 0;
    double fraction = 0.0;
};

// One sample handed to the engine. time is seconds since the epoch (live) or
// the log's time base (replay); afr and targetAfr are AFR or lambda; clt and
// ego are NaN when the sample has none. values holds every channel of the
// sample plus "@filter:<Name>" for each evaluated expression filter.
struct AutoTuneSample {
    double time = 0.0;
    double afr = 0.0;
    double targetAfr = 0.0;
    double tps = 0.0;
    double map = 0.0;
    double rpm = 0.0;
    double clt = std::numeric_limits<double>::quiet_NaN();
    double ego = std::numeric_limits<double>::quiet_NaN();
    QHash<QString, double> values;
};

// What the engine knows of one cell. A fresh cell has NaN original and
// suggested values; the first run that finds it fresh begins it.
struct AutoTuneCellStats {
    double originalVeValue = std::numeric_limits<double>::quiet_NaN();
    double suggestedVeValue = std::numeric_limits<double>::quiet_NaN();
    double totalWeight = 0.0;
    double currentVeValue = 0.0;
    double timeInCell = 0.0;
    double averageAfrError = 0.0;
    double lastMeasuredAfr = 0.0;
    double lastTargetAfr = 0.0;
    double lastCorrectionPercent = 0.0;
    int sampleCount = 0;
    int recordCount = 0;
    int rejectedCount = 0;
    int correctionCount = 0;

    // Percent the tune's value moved away from the original; 0 for a cell
    // never written or whose original is 0 or not finite.
    double changePercent() const;
};

struct AutoTuneDelayEntry {
    double time = 0.0;
    double egoCorrection = 100.0;
    double targetAfr = 0.0;
};

struct AutoTuneVeSnapshot {
    double time = 0.0;
    QList<double> values;
};

struct AutoTuneCellChange {
    int row = 0;
    int column = 0;
    double value = 0.0;
};

struct AutoTuneResistancePreset {
    QString name;
    double baseWeight = 0.0;
    double weightThreshold = 0.0;
    double minChangeThreshold = 0.0;
};

} // namespace vl::autotune
