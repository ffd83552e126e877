#include "base/Deflate.h"

#include <QString>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace vl {
namespace {

constexpr qint64 kOutputPiece = 256 * 1024;
constexpr qsizetype kInputPiece = 1 << 30; // avail_in is 32 bits wide
constexpr int kRawWindowBits = -MAX_WBITS;
constexpr int kZlibWindowBits = MAX_WBITS;

[[noreturn]] void damaged()
{
    throw InflateError("Deflate: damaged or incomplete data");
}

[[noreturn]] void capExceeded(qint64 limit)
{
    throw InflateError(QStringLiteral("Deflate: output larger than %1 bytes").arg(limit).toStdString());
}

// A zlib inflate stream that is always ended, also when the source or the
// sink throws.
class InflateStream
{
public:
    explicit InflateStream(int windowBits)
    {
        const int status = inflateInit2(&m_stream, windowBits);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (status != Z_OK)
            damaged();
    }
    ~InflateStream() { inflateEnd(&m_stream); }
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;

    z_stream *operator->() { return &m_stream; }
    z_stream *get() { return &m_stream; }

private:
    z_stream m_stream{};
};

// Inflates from source to sink, the output handed on in pieces. The output
// buffer offered to zlib never reaches more than one byte past the limit, so
// a piece that passes it is refused before the sink sees any of it.
InflateResult inflateStream(const InflateSource &source, const InflateSink &sink, qint64 limit, int windowBits)
{
    InflateStream z(windowBits);
    const std::unique_ptr<char[]> out(new char[size_t(kOutputPiece)]);
    const qint64 cap = std::max<qint64>(limit, 0);
    QByteArrayView pending; // the part of the source's piece not yet given to zlib
    bool sourceEnded = false;
    qint64 fed = 0;
    qint64 total = 0;
    for (;;) {
        if (z->avail_in == 0 && pending.isEmpty() && !sourceEnded) {
            pending = source();
            sourceEnded = pending.isEmpty();
        }
        if (z->avail_in == 0 && !pending.isEmpty()) {
            const qsizetype n = std::min(pending.size(), kInputPiece);
            z->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(pending.data()));
            z->avail_in = uInt(n);
            pending = pending.sliced(n);
            fed += n;
        }
        const qint64 room = cap - total >= kOutputPiece ? kOutputPiece : cap - total + 1;
        z->next_out = reinterpret_cast<Bytef *>(out.get());
        z->avail_out = uInt(room);
        const int status = ::inflate(z.get(), Z_NO_FLUSH);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            damaged(); // damaged data, or a zlib stream asking for a dictionary
        const qint64 produced = room - qint64(z->avail_out);
        total += produced;
        if (total > cap)
            capExceeded(limit);
        if (produced > 0)
            sink(QByteArrayView(out.get(), produced));
        if (status == Z_STREAM_END)
            return {total, fed - qint64(z->avail_in)};
        // No progress is possible: the data ended early.
        if (status == Z_BUF_ERROR && (z->avail_in > 0 || (sourceEnded && pending.isEmpty())))
            damaged();
    }
}

// The whole output of one piece of input; none when damaged or above limit.
std::optional<QByteArray> inflateAll(QByteArrayView data, qsizetype limit, int windowBits)
{
    bool given = false;
    const InflateSource source = [&] {
        if (given)
            return QByteArrayView();
        given = true;
        return data;
    };
    QByteArray out;
    const InflateSink sink = [&](QByteArrayView piece) { out.append(piece); };
    try {
        inflateStream(source, sink, limit, windowBits);
    } catch (const InflateError &) {
        return std::nullopt;
    }
    return out;
}

// Ends an inflation early, from the sink.
struct HeadComplete {};

} // namespace

InflateResult inflateRaw(const InflateSource &source, const InflateSink &sink, qint64 limit)
{
    return inflateStream(source, sink, limit, kRawWindowBits);
}

std::optional<QByteArray> inflateRaw(QByteArrayView data, qsizetype limit)
{
    return inflateAll(data, limit, kRawWindowBits);
}

QByteArray zlibCompress(const QByteArray &data)
{
    // qCompress puts the data length in four bytes in front of the stream.
    return qCompress(data, 9).mid(4);
}

std::optional<QByteArray> zlibInflate(QByteArrayView stream, qsizetype limit)
{
    // zlib checks the header (method, window size, no preset dictionary) and
    // the Adler-32 of the data at the end.
    return inflateAll(stream, limit, kZlibWindowBits);
}

InflateResult zlibInflate(const InflateSource &source, const InflateSink &sink, qint64 limit)
{
    return inflateStream(source, sink, limit, kZlibWindowBits);
}

std::optional<QByteArray> zlibInflateHead(QByteArrayView stream, qsizetype length)
{
    bool given = false;
    const InflateSource source = [&] {
        if (given)
            return QByteArrayView();
        given = true;
        return stream;
    };
    QByteArray out;
    const InflateSink sink = [&](QByteArrayView piece) {
        out.append(piece.first(std::min(piece.size(), length - out.size())));
        if (out.size() >= length)
            throw HeadComplete();
    };
    try {
        inflateStream(source, sink, std::numeric_limits<qint64>::max() - kOutputPiece, kZlibWindowBits);
    } catch (const HeadComplete &) {
    } catch (const InflateError &) {
        return std::nullopt;
    }
    return out;
}

} // namespace vl
