/*
 * Converts between a receive buffer and separate messages with an eight-byte header; a caller with
 * several messages queued calls takeFrame until it stops returning Frame.
 */
#include "services/IpcFrameReader.h"

#include <QtEndian>

namespace presence {

IpcFrame takeFrame(QByteArray &buffer)
{
    IpcFrame frame;
    if (buffer.size() < 8)
        return frame;
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
    if (length > kMaxPayload) {
        frame.result = IpcFrame::Result::Invalid;
        return frame;
    }
    // A frame with a length of 10 stays untouched until all 18 bytes have arrived, so a later call
    // starts again from the header.
    if (buffer.size() < 8 + qsizetype(length))
        return frame;
    frame.result = IpcFrame::Result::Frame;
    frame.opcode = qFromLittleEndian<qint32>(buffer.constData());
    frame.payload = buffer.mid(8, qsizetype(length));
    buffer.remove(0, 8 + qsizetype(length));
    return frame;
}

QByteArray encodeFrame(qint32 opcode, const QByteArray &payload)
{
    QByteArray frame(8, Qt::Uninitialized);
    qToLittleEndian<qint32>(opcode, frame.data());
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data() + 4);
    return frame + payload;
}

} // namespace presence
