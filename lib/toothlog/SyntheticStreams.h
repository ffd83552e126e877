#pragma once

// Logger buffers without an engine: three revolutions of a 36-1 trigger
// wheel at 3000 rpm on eight composite channels, and tooth logs derived from
// one of its channels. The bytes are fixed; analyses of them are exact.

#include <QByteArray>

namespace vl::toothlog {

// 217 composite records (1085 bytes). timeOffset is added to every time,
// modulo 2^32; buffers made with offsets 60000 apart continue one another.
QByteArray synthesizeCompositeLog(qint32 timeOffset);

// The intervals between the falling edges of one channel (0..7) of
// synthesizeCompositeLog(0), as 32-bit big-endian microseconds; empty for
// another channel number.
QByteArray synthesizeToothLog(int bit);

} // namespace vl::toothlog
