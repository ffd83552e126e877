/*
 * Writes a ZIP archive to a seekable device. Both addFile forms wrap their input in a callback
 * that yields pieces, and addEntry pulls those through the CRC, the Deflater and write, counting
 * bytes as they pass. The local header goes out first with zeros and is written again once the
 * totals are known, so nothing else may move the device position until addEntry returns. Each
 * completed entry leaves a Record, and finish turns these into the central directory.
 */
#include "base/ZipWriter.h"

#include "base/Crc32.h"

#include <QDateTime>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vl {

namespace {

// The limit itself is refused too: all ones in a 32-bit ZIP field points the reader to a ZIP64
// record.
constexpr qint64 kZip32Limit = 0xFFFFFFFFLL; // sizes and offsets of 4 GiB or more need ZIP64
constexpr int kMaxEntries = 0xFFFF;
constexpr qint64 kPiece = 1 << 20;
constexpr quint16 kVersion = 20;              // 2.0: deflate
// The high byte 3 names Unix as the host system, which lets unpackers read the file mode in the
// upper half of the external attributes, where kRegularFile puts it.
constexpr quint16 kMadeByUnix = (3 << 8) | kVersion;
constexpr quint16 kUtf8Names = 0x0800;
constexpr quint16 kDeflated = 8;
constexpr quint32 kRegularFile = 0100644u << 16;

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(("ZIP: " + what).toStdString());
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Raw deflate (no zlib wrapper) at the fastest level.
class Deflater
{
public:
    Deflater()
    {
        if (deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail(QStringLiteral("cannot start compression"));
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // Compresses the piece (the last with finish) and hands the output on.
    template <typename Sink>
    void run(QByteArrayView piece, bool finish, Sink sink)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
        m_stream.avail_in = uInt(piece.size());
        int result = Z_OK;
        // A full output buffer means more may be waiting, so the loop goes on until deflate leaves
        // room. With finish it also needs Z_STREAM_END, or the stream would lack its end.
        // Z_BUF_ERROR is no failure here: it only says a call had nothing left to do.
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(m_out.data());
            m_stream.avail_out = uInt(m_out.size());
            result = deflate(&m_stream, finish ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR)
                fail(QStringLiteral("compression failed"));
            sink(QByteArrayView(m_out.constData(), m_out.size() - qsizetype(m_stream.avail_out)));
        } while (m_stream.avail_out == 0 || (finish && result != Z_STREAM_END));
    }

private:
    z_stream m_stream{};
    QByteArray m_out{256 * 1024, Qt::Uninitialized};
};

} // namespace

ZipWriter::ZipWriter(QIODevice &device) : m_device(device)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    m_dosDate = quint16(((std::max(date.year(), 1980) - 1980) << 9) | (date.month() << 5) | date.day());
    // Five bits remain for the seconds, so they are stored halved: 13:45:30 becomes 13 << 11 | 45
    // << 5 | 15 = 0x6DAF, and 13:45:31 gives the same.
    m_dosTime = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
}

void ZipWriter::write(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && m_device.write(bytes.data(), bytes.size()) != bytes.size())
        fail(QStringLiteral("cannot write the archive: ") + m_device.errorString());
}

// next returns a piece and whether it is the last. It is called until that flag is set, and the
// piece need only stay valid until the following call. An empty last piece is fine, so empty input
// still yields a complete deflate stream.
template <typename Next>
void ZipWriter::addEntry(const QString &name, Next next)
{
    if (m_finished)
        fail(QStringLiteral("the archive is already finished"));
    if (m_records.size() >= kMaxEntries)
        fail(QStringLiteral("too many entries"));
    Record record;
    record.name = name.toUtf8();
    if (record.name.isEmpty() || record.name.size() > 0xFFFF)
        fail(QStringLiteral("unusable entry name"));
    const qint64 offset = m_device.pos();
    if (offset >= kZip32Limit)
        fail(QStringLiteral("the archive is too large"));
    record.offset = quint32(offset);

    // Captures record by reference, so the second call picks up the final numbers. Both results
    // have the same length, 30 bytes plus the name, and the rewrite therefore covers the
    // placeholder exactly.
    const auto header = [&] {
        QByteArray out;
        put32(out, 0x04034b50);
        put16(out, kVersion);
        put16(out, kUtf8Names);
        put16(out, kDeflated);
        put16(out, m_dosTime);
        put16(out, m_dosDate);
        put32(out, record.crc32);
        put32(out, record.compressedSize);
        put32(out, record.uncompressedSize);
        put16(out, quint16(record.name.size()));
        put16(out, 0);
        return out + record.name;
    };
    write(header());

    quint32 crc = 0xFFFFFFFFu;
    qint64 compressed = 0;
    qint64 uncompressed = 0;
    Deflater deflater;
    const auto sink = [&](QByteArrayView out) {
        compressed += out.size();
        if (compressed >= kZip32Limit)
            fail(QStringLiteral("an entry is too large"));
        write(out);
    };
    for (;;) {
        const auto [piece, last] = next();
        uncompressed += piece.size();
        if (uncompressed >= kZip32Limit)
            fail(QStringLiteral("an entry is too large"));
        crc32Update(crc, piece.data(), piece.size());
        deflater.run(piece, last, sink);
        if (last)
            break;
    }
    record.crc32 = ~crc;
    record.compressedSize = quint32(compressed);
    record.uncompressedSize = quint32(uncompressed);

    // The sizes are known now: fill in the local header.
    const qint64 end = m_device.pos();
    if (!m_device.seek(offset))
        fail(QStringLiteral("cannot write the archive: ") + m_device.errorString());
    write(header());
    // Back to the end of the entry's data, where the next local header or the central directory
    // must start.
    if (!m_device.seek(end))
        fail(QStringLiteral("cannot write the archive: ") + m_device.errorString());
    // Appended last: an entry that threw on the way never gets into the directory.
    m_records.append(record);
}

void ZipWriter::addFile(const QString &name, QByteArrayView bytes)
{
    qint64 at = 0;
    addEntry(name, [&] {
        const QByteArrayView piece = bytes.sliced(at, std::min(kPiece, bytes.size() - at));
        at += piece.size();
        return std::pair{piece, at >= bytes.size()};
    });
}

void ZipWriter::addFile(const QString &name, QIODevice &source)
{
    QByteArray buffer(kPiece, Qt::Uninitialized);
    addEntry(name, [&] {
        const qint64 count = source.read(buffer.data(), buffer.size());
        if (count < 0)
            fail(QStringLiteral("cannot read the entry ") + name + QStringLiteral(": ") + source.errorString());
        // atEnd spares a further read when the source knows it is finished; otherwise a read of
        // zero bytes ends the entry. The view points into buffer, which the next call overwrites.
        return std::pair{QByteArrayView(buffer.constData(), count), count == 0 || source.atEnd()};
    });
}

void ZipWriter::finish()
{
    if (m_finished)
        return;
    const qint64 start = m_device.pos();
    QByteArray directory;
    for (const Record &record : m_records) {
        put32(directory, 0x02014b50);
        put16(directory, kMadeByUnix);
        put16(directory, kVersion);
        put16(directory, kUtf8Names);
        put16(directory, kDeflated);
        put16(directory, m_dosTime);
        put16(directory, m_dosDate);
        put32(directory, record.crc32);
        put32(directory, record.compressedSize);
        put32(directory, record.uncompressedSize);
        put16(directory, quint16(record.name.size()));
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, kRegularFile);
        put32(directory, record.offset);
        directory += record.name;
    }
    // Taken before the end record is appended to the same buffer, because the size field covers
    // the directory alone.
    const qsizetype directorySize = directory.size();
    if (start + directorySize >= kZip32Limit)
        fail(QStringLiteral("the archive is too large"));
    put32(directory, 0x06054b50);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, quint16(m_records.size()));
    put16(directory, quint16(m_records.size()));
    put32(directory, quint32(directorySize));
    put32(directory, quint32(start));
    put16(directory, 0);
    write(directory);
    m_finished = true;
}

} // namespace vl
