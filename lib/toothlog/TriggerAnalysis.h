#pragma once

// What a captured tooth or composite log tells about the trigger wheel: its
// missing-tooth gaps, the pattern, the tooth period, the engine speed and,
// for composite logs, the secondary (cam) signal.

#include "toothlog/CompositeEntry.h"

#include <QList>
#include <QString>

namespace vl::toothlog {

struct TriggerAnalysis {
    double rpm = 0;          // 60000000 / cyclePeriodUs, whole; 0 without a measured cycle
    double periodUs = 0;     // mean of the normal tooth intervals, to 0.1 us
    double spanMs = 0;       // composite: last minus first entry time, to 0.1 ms
    int primaryEdges = 0;
    int secondaryEdges = 0;  // composite only
    int gaps = 0;
    int totalTeeth = 0;      // tooth positions of one cycle, missing ones included
    int missingTeeth = 0;
    bool reliable = false;   // at least two gaps and more than 9 teeth
    QString primary = QStringLiteral("Unknown");
    QString secondary = QStringLiteral("Unknown");
    double cyclePeriodUs = 0; // mean gap-to-gap cycle
    QList<int> gapIndices;    // positions of the gaps in the interval list
    QList<double> gapTimes;   // composite: end of each gap after the first entry, us
};

// Analysis of tooth intervals in microseconds.
TriggerAnalysis analyzeIntervals(const QList<double> &intervals);

// Analysis of a composite log: bit 0 is the primary, bit 1 the secondary signal.
TriggerAnalysis analyzeComposite(const QList<CompositeEntry> &entries);

// Times of the entries at which the bit rises; a first entry with the bit set counts.
QList<quint64> risingEdgeTimes(const QList<CompositeEntry> &entries, unsigned bit);

// time[i] - time[i-1] for i from 1.
QList<double> successiveDifferences(const QList<quint64> &times);

// The element at index count / 2 of a sorted copy (the upper middle for an
// even count). The list must not be empty.
double median(QList<double> values);

} // namespace vl::toothlog
