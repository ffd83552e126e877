#pragma once

// Statistics of the intervals between successive live-data polls, as the
// plug-in read load run reports them for 30 s of polling at 100 Hz.

#include <QJsonObject>
#include <QList>

// An interval this long or longer counts as a missed poll (the nominal
// period at 100 Hz is 10 ms).
inline constexpr double kMissedPollMs = 20.5;

// "samples", "missedPollIntervals" and the intervals at the 50th, 95th and
// 99th percentile and the largest ("p50Ms", "p95Ms", "p99Ms", "maxMs") of
// the sorted list: indices n / 2, floor(n * 0.95), floor(n * 0.99), n - 1.
// An empty list gives an empty object.
QJsonObject pollStatistics(QList<double> intervalsMs);

// Whether a 30 s measurement kept the 100 Hz poll and recording: 2801 to
// 3199 intervals and at least 2801 recorded rows. An empty object (the
// recording never started or stopped) fails.
bool pollRateHeld(const QJsonObject &statistics);

// Whether a measurement that missed that band only shows a machine too busy
// to measure: the poll and the recording ran, never faster than the band,
// and each kept at least half its 2801 (1400 or more) but not all. A run
// that polled too often, or far too little, is a fault, not a busy machine.
bool pollRateShortOfBusyMachine(const QJsonObject &statistics);

// What a loaded run says against the baselines taken just before and just
// after it on the same machine.
enum class LoadVerdict {
    Held,        // the loaded run kept the poll and the recording
    BusyMachine, // the two baselines disagree: the machine's load changed
                 // under the run, so it says nothing of the program
    Fault,       // the loaded run fell short of what the machine gave
};

// The loaded run holds when it keeps the 100 Hz band with no more missed
// intervals than the weaker baseline, as on a quiet machine; or, when the
// machine itself gave less, when it keeps 90 % of the weaker baseline's
// intervals and rows and misses at most twice its missed intervals plus 1 %
// of its intervals. The two baselines must agree within 10 % of their
// intervals for the comparison to mean anything. A loaded run that polled
// more often than the band, or has no statistics at all, is a fault.
LoadVerdict loadedRunVerdict(const QJsonObject &before, const QJsonObject &loaded, const QJsonObject &after);
