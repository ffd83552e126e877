/*
 * Turns JSON objects into length-prefixed frames and a stream of byte chunks back into objects.
 * The decoder keeps an unfinished frame between calls, so chunk borders need not match frame
 * borders. An error drops the buffered bytes and closes the decoder, because after a bad length or
 * payload the stream position can no longer be relied on.
 */
#include "plugins/Frame.h"

#include "plugins/WireChecks.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace vl::plugins {

QByteArray encodeFrame(const QJsonObject &object)
{
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The empty result is unambiguous, since a real frame has at least its four length bytes.
    if (text.size() > kMaxFramePayload)
        return {};
    QByteArray frame;
    frame.reserve(text.size() + 4);
    // Lowest byte first: a length of 300 is written as 2C 01 00 00.
    const quint32 n = quint32(text.size());
    frame.append(char(n & 0xFF));
    frame.append(char((n >> 8) & 0xFF));
    frame.append(char((n >> 16) & 0xFF));
    frame.append(char((n >> 24) & 0xFF));
    frame.append(text);
    return frame;
}

bool FrameDecoder::fail(QList<QJsonObject> *out, QString *error, const QString &message)
{
    closed_ = true;
    buffer_.clear();
    // Objects decoded earlier in the same call are discarded too, so a caller gets a whole batch
    // or nothing.
    out->clear();
    if (error)
        *error = message;
    return false;
}

bool FrameDecoder::feed(const QByteArray &chunk, QList<QJsonObject> *out, QString *error)
{
    if (closed_)
        return fail(out, error, QStringLiteral("Decoder is closed"));
    if (chunk.size() > kMaxFrame)
        return fail(out, error, QStringLiteral("Input chunk exceeds limit"));
    buffer_.append(chunk);
    qsizetype at = 0;
    while (buffer_.size() - at >= 4) {
        const auto *p = reinterpret_cast<const unsigned char *>(buffer_.constData() + at);
        const quint32 n = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        // Tested before waiting for the payload, so a huge announced length cannot make the buffer
        // grow towards it.
        if (n == 0 || n > kMaxFramePayload)
            return fail(out, error, QStringLiteral("Frame length exceeds limit"));
        // With 10 bytes left and a length of 12, 16 are needed; the 10 stay for the next call.
        if (buffer_.size() - at < qsizetype(n) + 4)
            break;
        const QByteArray payload = buffer_.mid(at + 4, n);
        at += qsizetype(n) + 4;
        if (!isCleanUtf8(payload))
            return fail(out, error, QStringLiteral("Invalid UTF-8"));
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return fail(out, error, QStringLiteral("Invalid JSON object"));
        out->append(document.object());
        if (out->size() > kMaxFramesPerChunk)
            return fail(out, error, QStringLiteral("Message batch exceeds limit"));
    }
    // Consumed frames are cut off once, after the loop; what remains is shorter than one full
    // frame.
    buffer_.remove(0, at);
    return true;
}

} // namespace vl::plugins
