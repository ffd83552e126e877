/*
 * Turns decoded rows into timed channel levels, and those levels into pulses.
 * rowsToCompositeEntries builds the entries and follows counter wraps, expandEventPulses replaces
 * constant levels by short pulses where it can, and highPulses reads one bit of such a list. The
 * last two rely on entries in time order, which the first one delivers when scale is positive. No
 * state outlives a call, and unsuitable bit numbers lead to an unchanged or empty list instead of
 * an error.
 */
#include "toothlog/CompositeEntries.h"

#include <cmath>

namespace vl::toothlog {
namespace {

// 2^64 as a double: the first time an unsigned 64-bit entry cannot hold.
constexpr double kTimeLimit = 18446744073709551616.0;

// A time in microseconds rounded to the nearest whole microsecond, halves
// away from zero; false when it is not a time an entry can hold.
bool toEntryTime(double microseconds, quint64 &time)
{
    // The range is tested before the cast because converting a double that quint64 cannot hold is
    // undefined. The negated condition also refuses NaN, which fails both comparisons. So 12.5
    // gives 13, while -1 and 2^64 are refused.
    const double rounded = std::round(microseconds);
    if (!(rounded >= 0.0 && rounded < kTimeLimit))
        return false;
    time = static_cast<quint64>(rounded);
    return true;
}

// The position in flagColumns picks the bit, not the column number: with columns {3, -1, 5},
// column 5 sets bit 2 and bit 1 stays 0.
quint8 flagsOf(RowView row, const QList<int> &flagColumns)
{
    quint8 flags = 0;
    const qsizetype count = qMin<qsizetype>(flagColumns.size(), 8);
    for (qsizetype k = 0; k < count; ++k) {
        const int column = flagColumns.at(k);
        // A NaN counts as not 0.
        if (column >= 0 && column < row.size() && !(row.at(column) == 0.0))
            flags |= quint8(1U << k);
    }
    return flags;
}

// The cast makes a negative bit number huge, so one comparison refuses -1 as well as 8. Test with
// this before calling mask().
bool bitInByte(int bit)
{
    return static_cast<unsigned>(bit) <= 7U;
}

quint8 mask(int bit)
{
    return quint8(1U << bit);
}

// The level of a bit when it is the same in every entry of the selected
// kind; false when there is no such entry or the level changes.
bool constantLevel(const QList<CompositeEntry> &entries, quint8 triggerMask, bool secondary, quint8 levelMask)
{
    bool found = false;
    bool level = false;
    for (const CompositeEntry &entry : entries) {
        if (((entry.flags & triggerMask) != 0) != secondary)
            continue;
        const bool high = (entry.flags & levelMask) != 0;
        if (!found) {
            found = true;
            level = high;
        } else if (high != level) {
            return false;
        }
    }
    return found;
}

} // namespace

QList<CompositeEntry> rowsToCompositeEntries(const RowTable &rows, int timeColumn, const QList<int> &flagColumns,
                                             double scale, double wrap)
{
    QList<CompositeEntry> entries;
    if (timeColumn < 0)
        return entries;
    entries.reserve(rows.size());
    bool havePrevious = false;
    double previousRaw = 0.0;
    double previousUnwrapped = 0.0;
    double offset = 0.0;
    for (const RowView row : rows) {
        if (row.size() < qsizetype(timeColumn) + 1)
            continue;
        const double raw = row.at(timeColumn);
        double unwrapped = raw;
        double rowOffset = offset;
        if (wrap > 0) {
            unwrapped = offset + raw;
            if (havePrevious && previousUnwrapped > unwrapped) {
                // A fall of more than half the range is a wrap, a smaller one a row out of order.
                // With wrap 65536, raw 65000 followed by 100 falls by 64900, so the offset becomes
                // 65536 and the time 65636; 65000 followed by 64000 is dropped.
                if (previousRaw - raw > 0.5 * wrap) {
                    rowOffset = offset + wrap; // the counter has wrapped
                    unwrapped = raw + rowOffset;
                } else {
                    continue;
                }
            }
        } else if (havePrevious && raw < previousRaw) {
            continue;
        }
        CompositeEntry entry;
        // A row refused here has not yet touched the offset or the previous values, so the next
        // row is still compared with the last one kept. NaN passes the comparisons above and is
        // stopped here.
        if (!toEntryTime(unwrapped * scale, entry.time))
            continue;
        entry.flags = flagsOf(row, flagColumns);
        entries.append(entry);
        offset = rowOffset;
        havePrevious = true;
        previousRaw = raw;
        previousUnwrapped = unwrapped;
    }
    return entries;
}

QList<CompositeEntry> expandEventPulses(const QList<CompositeEntry> &entries, int triggerBit, int primaryBit,
                                        int secondaryBit)
{
    if (entries.isEmpty() || !bitInByte(triggerBit) || !bitInByte(primaryBit))
        return entries;
    const quint8 triggerMask = mask(triggerBit);
    const quint8 primaryMask = mask(primaryBit);
    // Primary events whose level varies, or a list without primary events, leave nothing to widen,
    // so the entries go back as they came.
    if (!constantLevel(entries, triggerMask, false, primaryMask))
        return entries;
    const bool bothConstant =
        bitInByte(secondaryBit) && constantLevel(entries, triggerMask, true, mask(secondaryBit));
    const quint8 secondaryMask = bitInByte(secondaryBit) ? mask(secondaryBit) : quint8(0);

    QList<CompositeEntry> out;
    out.reserve(entries.size() * 2);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CompositeEntry &e = entries.at(i);
        const quint64 next = i + 1 < entries.size() ? entries.at(i + 1).time : e.time + 10;
        const quint64 difference = next - e.time;
        // A pulse lasts a tenth of the gap to the next entry, but at least 1 microsecond: entries
        // at 1000 and 1500 give a pulse from 1000 to 1050. The last entry has an assumed gap of 10
        // and gets width 1.
        const quint64 width = difference < 20 ? 1 : difference / 10;
        const bool secondary = (e.flags & triggerMask) != 0;
        if (bothConstant) {
            // Both levels are cleared first, then only the event's own channel is raised. With
            // trigger mask 0x08, primary 0x01 and secondary 0x02, flags 0x0B become 0x0A and,
            // after the width, 0x08.
            const auto base = quint8(e.flags & ~(primaryMask | secondaryMask));
            const quint8 level = secondary ? secondaryMask : primaryMask;
            out.append({e.time, quint8(base | level)});
            out.append({e.time + width, base});
        } else if (!secondary) {
            out.append({e.time, quint8(e.flags | primaryMask)});
            out.append({e.time + width, quint8(e.flags & ~primaryMask)});
        } else {
            out.append({e.time, quint8(e.flags & ~primaryMask)});
        }
    }
    return out;
}

QList<HighPulse> highPulses(const QList<CompositeEntry> &entries, unsigned bit)
{
    QList<HighPulse> pulses;
    if (bit >= 8 || entries.isEmpty())
        return pulses;
    const quint8 bitMask = mask(int(bit));
    bool previous = false;
    HighPulse open;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const bool high = (entries.at(i).flags & bitMask) != 0;
        if (high && !previous) {
            // The pulse stays open until a low entry supplies its end. A first entry that is
            // already high has an unknown true start, hence openStart.
            open = HighPulse{entries.at(i).time, 0, i == 0, false};
        } else if (!high && previous) {
            open.end = entries.at(i).time;
            pulses.append(open);
        }
        previous = high;
    }
    if (previous) {
        open.end = entries.constLast().time;
        open.openEnd = true;
        pulses.append(open);
    }
    return pulses;
}

} // namespace vl::toothlog
