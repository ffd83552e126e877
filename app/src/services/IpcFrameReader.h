#pragma once

// Frames of the desktop chat client's local IPC socket: a little-endian
// signed 32-bit opcode, an unsigned 32-bit payload length and the payload
// (compact JSON in UTF-8). The reader takes whole frames off the front of a
// receive buffer and refuses lengths a well-behaved peer never sends.

#include <QByteArray>
#include <QtGlobal>

namespace presence {

// Longest payload accepted, and most unparsed bytes held, before the peer
// counts as broken.
inline constexpr quint32 kMaxPayload = 65536;
inline constexpr qsizetype kMaxBuffered = 131080;

struct IpcFrame {
    enum class Result { Frame, NeedMore, Invalid };
    Result result = Result::NeedMore;
    qint32 opcode = 0;
    QByteArray payload;
};

// Removes the first whole frame from the buffer. NeedMore leaves the buffer
// as it is; Invalid means the length field is above kMaxPayload.
IpcFrame takeFrame(QByteArray &buffer);

QByteArray encodeFrame(qint32 opcode, const QByteArray &payload);

} // namespace presence
