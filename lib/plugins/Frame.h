#pragma once

// Frames of the plug-in protocol: a 4-byte little-endian payload length
// (1..65536) followed by the compact UTF-8 JSON text of one object.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace vl::plugins {

inline constexpr qsizetype kMaxFramePayload = 65536;
inline constexpr qsizetype kMaxFrame = kMaxFramePayload + 4;
inline constexpr int kMaxFramesPerChunk = 200;

// The frame of one object; empty when its JSON text exceeds 65536 bytes.
QByteArray encodeFrame(const QJsonObject &object);

// Incremental decoder. The first error closes it for good.
class FrameDecoder
{
public:
    // Appends the complete objects of the stream so far to out; on a broken
    // stream empties out, sets error and returns false.
    bool feed(const QByteArray &chunk, QList<QJsonObject> *out, QString *error);
    bool isClosed() const { return closed_; }

private:
    bool fail(QList<QJsonObject> *out, QString *error, const QString &message);

    QByteArray buffer_;
    bool closed_ = false;
};

} // namespace vl::plugins
