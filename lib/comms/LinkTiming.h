#pragma once

// How long a transport may take to get written bytes out: a fixed 100 ms
// plus twice the time the bytes need on the wire at the link's bit rate
// (ten bits per byte: start, eight data bits, stop). A long write at 115200
// baud is then not reported failed while its bytes still go out.

#include <QtGlobal>

namespace vl::comms {

inline constexpr int kBaseWriteWaitMs = 100;
// Bit rate assumed for links that do not state one (a TCP bridge usually
// forwards to a serial line at this rate).
inline constexpr int kNominalLinkBaud = 115200;

inline qint64 writeDeadlineMs(qint64 bytes, int baudRate)
{
    const qint64 baud = baudRate > 0 ? baudRate : kNominalLinkBaud;
    const qint64 wireMs = (qMax<qint64>(0, bytes) * 10 * 1000 + baud - 1) / baud;
    return kBaseWriteWaitMs + 2 * wireMs;
}

} // namespace vl::comms
