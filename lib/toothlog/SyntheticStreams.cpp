/*
 * Builds composite log bytes from a fixed wheel model, and tooth log bytes by decoding that same
 * composite log and timing one channel, so both describe the same signal. Each tooth position
 * gives two five-byte records, a big-endian time and a flags byte: one at the start of the
 * position and one kToothUs later with bit 0 low. The other channels depend on the position alone
 * and so repeat with each revolution.
 */
#include "toothlog/SyntheticStreams.h"

#include "toothlog/FrameDecoding.h"

namespace vl::toothlog {
namespace {

constexpr quint32 kRevolutionUs = 20000; // 3000 rpm
constexpr quint32 kPositions = 36;
constexpr quint32 kToothUs = 278;
constexpr int kRevolutions = 3;

void appendBigEndian32(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value >> 24));
    bytes.append(char(value >> 16));
    bytes.append(char(value >> 8));
    bytes.append(char(value));
}

void appendRecord(QByteArray &bytes, quint32 time, quint8 flags)
{
    appendBigEndian32(bytes, time);
    bytes.append(char(flags));
}

// Channels 1 to 5 by tooth position: bits 1-3 over teeth 0-3 (bit 2 only at
// tooth 0), bit 3 always, bit 4 over teeth 8-11, bit 5 over teeth 18-23.
quint8 baseLevels(quint32 position)
{
    if (position == 0)
        return 14;
    if (position <= 3)
        return 10;
    if (position >= 8 && position <= 11)
        return 24;
    if (position >= 18 && position <= 23)
        return 40;
    return 8;
}

quint8 levelsAt(quint32 position)
{
    quint8 levels = baseLevels(position);
    // Bit 6 is high at positions 0, 1, 18 and 19; bit 7 also at 9, 10, 27 and 28.
    if (position % 18 < 2)
        levels |= 0x40;
    if (position % 9 < 2)
        levels |= 0x80;
    return levels;
}

} // namespace

QByteArray synthesizeCompositeLog(qint32 timeOffset)
{
    const auto offset = static_cast<quint32>(timeOffset); // sums wrap modulo 2^32
    QByteArray bytes;
    bytes.reserve((kRevolutions * kPositions * 2 + 1) * 5);
    for (int revolution = 0; revolution < kRevolutions; ++revolution) {
        for (quint32 position = 0; position < kPositions; ++position) {
            // Multiplying before dividing keeps rounding losses from adding up: position 2 lies at
            // 1111 us, where two steps of 555 would give 1110.
            const quint32 time = offset + kRevolutionUs * quint32(revolution) + kRevolutionUs * position / kPositions;
            const quint8 levels = levelsAt(position);
            // Bit 0 is the crank tooth, absent at the last position.
            appendRecord(bytes, time, position == kPositions - 1 ? levels : quint8(levels | 1));
            appendRecord(bytes, time + kToothUs, levels);
        }
    }
    // Bit 0 is low here, so a buffer continuing at offset 60000 starts with a rise.
    appendRecord(bytes, offset + kRevolutionUs * kRevolutions, 0x08);
    return bytes;
}

QByteArray synthesizeToothLog(int bit)
{
    QByteArray bytes;
    if (bit < 0 || bit > 7)
        return bytes;
    const QList<CompositeEntry> entries = decodeCompositeLog(synthesizeCompositeLog(0));
    bool previous = false;
    bool haveFall = false;
    quint64 lastFall = 0;
    for (const CompositeEntry &entry : entries) {
        const bool high = (entry.flags >> bit) & 1U;
        if (previous && !high) {
            // The first fall only sets the starting point, so n falls give n - 1 intervals.
            if (haveFall)
                appendBigEndian32(bytes, static_cast<quint32>(entry.time - lastFall));
            lastFall = entry.time;
            haveFall = true;
        }
        previous = high;
    }
    return bytes;
}

} // namespace vl::toothlog
