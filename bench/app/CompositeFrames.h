#pragma once

// Raw composite logger frames for the benchmarks: 5-byte records of a
// big-endian 32-bit time in microseconds and a byte of channel levels, as
// the demo definition's composite logger reads them.

#include <QByteArray>

// A frame of that many records: a 36-1 wheel at 3000 rpm on channel 0,
// with channel k > 0 changing every 2^(k-1) records when busy is set.
inline QByteArray compositeFrame(int records, bool busy = false)
{
    QByteArray bytes;
    bytes.reserve(records * 5);
    for (int i = 0; i < records; ++i) {
        const quint32 time = quint32(i) * 278;
        const bool high = i % 2 == 0 && (i / 2) % 36 != 35;
        bytes.append(char(time >> 24)).append(char(time >> 16)).append(char(time >> 8)).append(char(time));
        bytes.append(char((high ? 1 : 0) | (busy ? i & 0xFE : 0)));
    }
    return bytes;
}
