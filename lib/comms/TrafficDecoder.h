#pragma once

// Readable records of raw ECU traffic for the packet list of the TCP packet
// proxy. A record is a variant map with the keys "timestamp", "utc",
// "direction", "raw", "name", "summary" and "crc"; a whole frame adds
// "receivedCrc", "computedCrc", "payloadBytes" and, where they apply,
// "status", "page", "offset" and "count".

#include <QByteArray>
#include <QList>
#include <QVariantMap>

namespace vl::ini {
struct IniFile;
}

namespace vl::comms {

// Longest frame length the stream splitter believes.
inline constexpr int kMaxDecodedFrameLength = 35000;

// One record for the chunk. definition may be null; with one, page reads and
// writes are named after the field they touch.
QVariantMap decodeFrame(const QByteArray &bytes, bool fromEcu, const ini::IniFile *definition);

// Appends chunk to pending and returns a record for every whole frame and
// every run of unframed bytes; an unfinished frame stays in pending.
QList<QVariantMap> decodeStream(QByteArray &pending, const QByteArray &chunk, bool fromEcu,
                                const ini::IniFile *definition);

} // namespace vl::comms
