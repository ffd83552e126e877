#pragma once

// List operations on composite entries: entries from decoded rows, event
// records widened into level pulses, and the high pulses of one channel.

#include "toothlog/CompositeEntry.h"
#include "toothlog/RowTable.h"

#include <QList>

namespace vl::toothlog {

// Entries from rows: the time column times scale (rounded to whole
// microseconds), the flag columns as bits 0..7. With wrap > 0 the time is a
// counter of that range whose wraps are followed; with wrap <= 0 it is
// cumulative. Rows whose time steps back, or is not a usable time, are dropped.
QList<CompositeEntry> rowsToCompositeEntries(const RowTable &rows, int timeColumn, const QList<int> &flagColumns,
                                             double scale, double wrap);

// Widens event records (the trigger bit tells primary from secondary events)
// into short high pulses on the level channels; -1 marks an absent channel.
QList<CompositeEntry> expandEventPulses(const QList<CompositeEntry> &entries, int triggerBit, int primaryBit,
                                        int secondaryBit);

// The stretches during which one channel is high.
QList<HighPulse> highPulses(const QList<CompositeEntry> &entries, unsigned bit);

} // namespace vl::toothlog
