#pragma once

// Deflate data (RFC 1951), bare as in ZIP entries or wrapped in a zlib
// stream (RFC 1950) as in encoded tuning views. Inflating caps the output: a
// small input from outside must not be able to claim gigabytes of memory or
// disk. It streams through zlib: the compressed data is pulled in pieces and
// the output handed on in pieces, never a byte beyond the cap.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vl {

// Damaged deflate data, or output beyond the cap. The text begins with
// "Deflate:".
class InflateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Gives the next piece of compressed data; an empty view at the end. A piece
// stays valid until the next call.
using InflateSource = std::function<QByteArrayView()>;
// Takes the next piece of output.
using InflateSink = std::function<void(QByteArrayView)>;

struct InflateResult {
    qint64 outputSize = 0;
    qint64 inputUsed = 0; // bytes up to the end of the last block
};

// Inflates raw deflate data from source to sink. Throws InflateError when the
// data is damaged or ends early, or as soon as the output would pass limit
// bytes (before the sink sees any byte beyond it).
InflateResult inflateRaw(const InflateSource &source, const InflateSink &sink, qint64 limit);

// The data of raw deflate bytes; none when damaged or larger than limit.
std::optional<QByteArray> inflateRaw(QByteArrayView data, qsizetype limit);

// The data as a zlib stream at compression level 9.
QByteArray zlibCompress(const QByteArray &data);

// The data of a zlib stream; none when the stream is damaged, its checksum
// does not match or the output would exceed limit bytes.
std::optional<QByteArray> zlibInflate(QByteArrayView stream, qsizetype limit);
// Inflates a zlib stream from source to sink, as inflateRaw does raw deflate
// data; the checksum is checked once the data ends.
InflateResult zlibInflate(const InflateSource &source, const InflateSink &sink, qint64 limit);

// The first length bytes of a zlib stream's data (all of it when shorter),
// inflating no further than needed; none when the stream is damaged before
// that point. The checksum is not checked unless the whole data was read.
std::optional<QByteArray> zlibInflateHead(QByteArrayView stream, qsizetype length);

} // namespace vl
