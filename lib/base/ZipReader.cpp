/*
 * Finds an archive's end record, checks the central directory and the local headers against each
 * other, and then unpacks entries on request. Each constructor ends in readDirectory, which fills
 * m_entries and works out every dataOffset; if it throws, no reader comes into being. Reading an
 * entry starts at that dataOffset, takes the compressed bytes in pieces and holds the output
 * against the directory's size and, if asked, its CRC-32. All of this moves the one position of
 * m_device, so one read must end before another begins.
 */
#include "base/ZipReader.h"

#include "base/Crc32.h"
#include "base/Deflate.h"
#include "base/RegularFile.h"

#include <QBuffer>
#include <QFile>

#include <limits>

namespace vl {
namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kDirectorySignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr qint64 kEndSize = 22;
constexpr qint64 kMaxComment = 0xFFFF;
constexpr qint64 kDirectoryHeader = 46;
constexpr qint64 kLocalHeader = 30;
// Name, extra field and comment each have a 16-bit length, so a record takes at most 46 + 3 *
// 65535 = 196651 bytes.
constexpr qint64 kLargestRecord = kDirectoryHeader + 3 * 0xFFFF;
constexpr quint32 kZip64Marker = 0xFFFFFFFF;
constexpr quint16 kZip64ExtraBlock = 0x0001;
constexpr quint16 kEncryptionFlags = 0x0001 | 0x0040 | 0x2000;
constexpr qint64 kReadPiece = 256 * 1024;

// Reads little-endian and checks no bounds: the caller must know that two bytes are there. Through
// uchar, bytes from 0x80 up do not turn negative.
quint16 u16(const QByteArray &bytes, qint64 at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint16(b[0] | (b[1] << 8));
}

quint32 u32(const QByteArray &bytes, qint64 at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    // Each byte is widened before its shift; as an int, a top byte from 0x80 up would be shifted
    // into the sign.
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

[[noreturn]] void fail(ZipError::Kind kind, const QString &text)
{
    throw ZipError(kind, QStringLiteral("ZIP: ") + text);
}

// The extra field must be whole blocks (identifier, length, data) and hold
// no ZIP64 block.
void checkExtraField(const ZipEntry &entry)
{
    const QByteArray &extra = entry.extraField;
    qint64 x = 0;
    while (x < extra.size()) {
        // The test for room comes first, so that identifier and length are read only when all four
        // bytes exist.
        if (x + 4 > extra.size() || u16(extra, x) == kZip64ExtraBlock)
            fail(ZipError::Kind::ExtraField, QStringLiteral("ZIP64 or malformed extra field in %1").arg(entry.name));
        // A block of length 5 takes 4 + 5 = 9 bytes: a 9-byte field ends exactly there, while in
        // an 8-byte field x passes the end and the entry is refused.
        x += 4 + u16(extra, x + 2);
        if (x > extra.size())
            fail(ZipError::Kind::ExtraField, QStringLiteral("ZIP64 or malformed extra field in %1").arg(entry.name));
    }
}

} // namespace

ZipError::ZipError(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), m_kind(kind) {}

ZipReader::ZipReader(QIODevice &device, const ZipReadOptions &options) : m_device(&device), m_options(options)
{
    readDirectory();
}

ZipReader::ZipReader(const QString &path, const ZipReadOptions &options) : m_options(options)
{
    // The archive's size is checked by the directory read, against the options.
    auto file = std::make_unique<QFile>();
    if (!openRegularFile(*file, path, std::numeric_limits<qint64>::max()))
        fail(ZipError::Kind::Unreadable, QStringLiteral("cannot open %1").arg(path));
    // The reader keeps the file open for its whole life, since entries are read from it long after
    // the directory.
    m_owned = std::move(file);
    m_device = m_owned.get();
    readDirectory();
}

ZipReader::ZipReader(const QByteArray &bytes, const ZipReadOptions &options) : m_options(options)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    m_owned = std::move(buffer);
    m_device = m_owned.get();
    readDirectory();
}

ZipReader::~ZipReader() = default;

QByteArray ZipReader::readAt(qint64 offset, qint64 size)
{
    QByteArray bytes;
    if (m_device->seek(offset))
        bytes = m_device->read(size);
    // A failed seek leaves bytes empty and so is caught here together with a short read. A size of
    // 0, the directory of an archive without records, passes.
    if (bytes.size() != size)
        fail(ZipError::Kind::Unreadable, QStringLiteral("cannot read %1 bytes at offset %2").arg(size).arg(offset));
    return bytes;
}

void ZipReader::readDirectory()
{
    using Kind = ZipError::Kind;
    const qint64 n = m_device->size();
    if (m_options.maxArchiveSize >= 0 && n > m_options.maxArchiveSize)
        fail(Kind::TooLarge, QStringLiteral("the archive is larger than %1 bytes").arg(m_options.maxArchiveSize));
    if (n < kEndSize)
        fail(Kind::Directory, QStringLiteral("no end of central directory record"));

    // The end record: the last signature whose comment ends exactly at the
    // end of the file.
    const qint64 tailStart = std::max<qint64>(0, n - kEndSize - kMaxComment);
    // The comment length has 16 bits, so the end record starts within the last 22 + 65535 = 65557
    // bytes; a smaller file is read whole.
    const QByteArray tail = readAt(tailStart, n - tailStart);
    qint64 end = -1;
    for (qint64 p = n - kEndSize; p >= tailStart; --p) {
        const qint64 at = p - tailStart;
        // In a 100-byte file with a 3-byte comment the record is found at p = 75, since 75 + 22 +
        // 3 = 100. A signature that merely occurs inside the comment is passed over unless its own
        // length field fits too.
        if (u32(tail, at) == kEndSignature && p + kEndSize + u16(tail, at + 20) == n) {
            end = at;
            break;
        }
    }
    if (end < 0)
        fail(Kind::Directory, QStringLiteral("no end of central directory record"));
    const qint64 endPosition = tailStart + end;
    const quint16 disk = u16(tail, end + 4);
    const quint16 directoryDisk = u16(tail, end + 6);
    const quint16 recordsHere = u16(tail, end + 8);
    const quint16 records = u16(tail, end + 10);
    const quint32 directorySize = u32(tail, end + 12);
    const quint32 directoryOffset = u32(tail, end + 16);
    if (disk != 0 || directoryDisk != 0 || recordsHere != records)
        fail(Kind::Directory, QStringLiteral("archives on several disks are not supported"));
    if (records > m_options.maxEntries)
        fail(Kind::Directory, QStringLiteral("more than %1 entries").arg(m_options.maxEntries));
    // The directory must stop exactly where the end record starts. This also keeps the read of the
    // directory inside the file, and refuses an archive with bytes put in front of it whose
    // offsets were not adjusted.
    if (directorySize == kZip64Marker || directoryOffset == kZip64Marker
        || qint64(directoryOffset) + directorySize != endPosition)
        fail(Kind::Zip64, QStringLiteral("ZIP64 or inconsistent central directory"));
    // Bounds the directory by its record count before it is loaded: one record allows 196651
    // bytes, none allows 0.
    if (directorySize > records * kLargestRecord)
        fail(Kind::ExtraData, QStringLiteral("the central directory has extra data"));

    const QByteArray directory = readAt(directoryOffset, directorySize);
    qint64 c = 0;
    qint64 total = 0;
    m_entries.reserve(records);
    for (int i = 0; i < records; ++i) {
        if (c + kDirectoryHeader > directory.size() || u32(directory, c) != kDirectorySignature)
            fail(Kind::DamagedEntry, QStringLiteral("damaged central directory record %1").arg(i + 1));
        const quint16 nameLength = u16(directory, c + 28);
        const quint16 extraLength = u16(directory, c + 30);
        const quint16 commentLength = u16(directory, c + 32);
        const qint64 recordSize = kDirectoryHeader + nameLength + extraLength + commentLength;
        if (c + recordSize > directory.size())
            fail(Kind::DamagedEntryLength, QStringLiteral("central directory record %1 runs past the directory").arg(i + 1));

        ZipEntry entry;
        entry.versionMadeBy = u16(directory, c + 4);
        entry.flags = u16(directory, c + 8);
        entry.method = u16(directory, c + 10);
        entry.crc32 = u32(directory, c + 16);
        entry.compressedSize = u32(directory, c + 20);
        entry.uncompressedSize = u32(directory, c + 24);
        entry.externalAttributes = u32(directory, c + 38);
        entry.localHeaderOffset = u32(directory, c + 42);
        entry.rawName = directory.mid(c + kDirectoryHeader, nameLength);
        entry.name = QString::fromUtf8(entry.rawName);
        entry.extraField = directory.mid(c + kDirectoryHeader + nameLength, extraLength);

        // The entry holds the directory's values as declared: no limit has been applied yet and
        // dataOffset is still 0.
        if (m_options.checkEntry)
            m_options.checkEntry(entry);

        const QString &name = entry.name;
        if (entry.compressedSize == kZip64Marker || entry.uncompressedSize == kZip64Marker
            || entry.localHeaderOffset == kZip64Marker)
            fail(Kind::Unsupported, QStringLiteral("ZIP64 entry %1").arg(name));
        if (entry.flags & kEncryptionFlags)
            fail(Kind::Unsupported, QStringLiteral("encrypted entry %1").arg(name));
        if (entry.hasDataDescriptor() && !m_options.allowDataDescriptor)
            fail(Kind::Unsupported, QStringLiteral("entry %1 has a data descriptor").arg(name));
        if (entry.method != 0 && entry.method != 8)
            fail(Kind::Unsupported, QStringLiteral("entry %1 uses compression method %2").arg(name, QString::number(entry.method)));
        if (m_options.maxEntrySize >= 0 && entry.uncompressedSize > m_options.maxEntrySize)
            fail(Kind::Unsupported, QStringLiteral("entry %1 is larger than %2 bytes").arg(name, QString::number(m_options.maxEntrySize)));
        // The sum cannot overflow: 65535 records of less than 2^32 bytes each stay below 2^48.
        total += entry.uncompressedSize;
        if (m_options.maxTotalSize >= 0 && total > m_options.maxTotalSize)
            fail(Kind::Unsupported, QStringLiteral("the entries are larger than %1 bytes").arg(m_options.maxTotalSize));
        // Multiplying instead of dividing copes with a compressed size of 0: an empty entry passes
        // (0 > 0 is false), one that declares output from no data does not. With a limit of 100,
        // 10 compressed bytes may declare up to 1000.
        if (m_options.maxExpansion >= 0
            && qint64(entry.uncompressedSize) > qint64(m_options.maxExpansion) * entry.compressedSize)
            fail(Kind::Unsupported, QStringLiteral("entry %1 expands more than %2 times").arg(name, QString::number(m_options.maxExpansion)));
        checkExtraField(entry);

        // The local header must repeat the record and the data must lie
        // before the central directory.
        const qint64 o = entry.localHeaderOffset;
        const auto disagrees = [&] {
            fail(Kind::LocalHeader, QStringLiteral("local header of %1 disagrees with the directory").arg(name));
        };
        // Checked before the read, so that an offset pointing into the directory or past it is
        // never followed. The sum is made in 64 bits and cannot wrap.
        if (o + kLocalHeader + nameLength > directoryOffset)
            disagrees();
        const QByteArray local = readAt(o, kLocalHeader + nameLength);
        const bool deferred = entry.hasDataDescriptor();
        // With a data descriptor the writer may leave these three fields 0 in the local header;
        // any other value must still match the record.
        const auto sameOrDeferred = [&](quint32 localValue, quint32 value) {
            return localValue == value || (deferred && localValue == 0);
        };
        if (u32(local, 0) != kLocalSignature || u16(local, 6) != entry.flags || u16(local, 8) != entry.method
            || !sameOrDeferred(u32(local, 14), entry.crc32) || !sameOrDeferred(u32(local, 18), entry.compressedSize)
            || !sameOrDeferred(u32(local, 22), entry.uncompressedSize) || u16(local, 26) != nameLength
            || local.mid(kLocalHeader) != entry.rawName)
            disagrees();
        // The local extra field may differ in length from the directory's, so the local length
        // counts here: a header at 0 with a 5-byte name and 4 extra bytes puts the data at 30 + 5
        // + 4 = 39.
        entry.dataOffset = o + kLocalHeader + nameLength + u16(local, 28);
        if (entry.dataOffset + entry.compressedSize > directoryOffset)
            disagrees();

        // The name reference and disagrees both look into entry, so neither may be used after this
        // move.
        m_entries.append(std::move(entry));
        c += recordSize;
    }
    // Bytes left over after the counted records mean that the count and the directory size
    // contradict each other.
    if (c != directory.size())
        fail(Kind::ExtraData, QStringLiteral("the central directory has extra data"));
}

QByteArray ZipReader::read(const ZipEntry &entry)
{
    QByteArray data;
    // The declared size can approach 4 GiB, so at most 64 MiB is set aside up front; a larger
    // entry grows as its data really arrives.
    data.reserve(qsizetype(std::min<qint64>(entry.uncompressedSize, 64LL * 1024 * 1024)));
    read(entry, [&](QByteArrayView piece) { data.append(piece); });
    return data;
}

// The sink gets its pieces before the final size and CRC-32 checks, so a caller must discard what
// it wrote if this throws. The entry has to come from entries(), where dataOffset is set. The
// device is positioned once, so the sink must not use this reader or move its device.
void ZipReader::read(const ZipEntry &entry, const std::function<void(QByteArrayView)> &sink)
{
    using Kind = ZipError::Kind;
    if (!m_device->seek(entry.dataOffset))
        fail(Kind::Unreadable, QStringLiteral("cannot read entry %1").arg(entry.name));
    qint64 left = entry.compressedSize;
    QByteArray piece;
    // An empty view means the end of the compressed data. Each view points into piece and holds
    // only until the next call.
    const InflateSource source = [&] {
        if (left == 0)
            return QByteArrayView();
        piece = m_device->read(std::min(left, kReadPiece));
        if (piece.isEmpty())
            fail(Kind::Unreadable, QStringLiteral("cannot read entry %1").arg(entry.name));
        left -= piece.size();
        return QByteArrayView(piece);
    };
    // CRC-32 starts with all bits set and is inverted at the end; an entry without data thus gives
    // ~0xFFFFFFFF = 0.
    quint32 crc = 0xFFFFFFFF;
    qint64 written = 0;
    const InflateSink checked = [&](QByteArrayView out) {
        written += out.size();
        if (m_options.checkCrc)
            crc32Update(crc, out.data(), out.size());
        sink(out);
    };

    if (entry.method == 0) {
        // Compared before the first piece goes out, so a stored entry with differing sizes never
        // reaches the sink.
        if (entry.compressedSize != entry.uncompressedSize)
            fail(Kind::Payload, QStringLiteral("stored entry %1 has differing sizes").arg(entry.name));
        for (QByteArrayView in = source(); !in.isEmpty(); in = source())
            checked(in);
    } else {
        try {
            inflateRaw(source, checked, entry.uncompressedSize);
        } catch (const InflateError &e) {
            // Only decoding errors are reworded; the ZipError that source throws on a failed read
            // is not caught here and keeps its kind.
            fail(Kind::Payload, QStringLiteral("entry %1 does not inflate to its declared size (%2)")
                                    .arg(entry.name, QString::fromUtf8(e.what())));
        }
    }
    // Catches output that ended short of the declared size, for both methods.
    if (written != entry.uncompressedSize)
        fail(Kind::Payload, QStringLiteral("entry %1 does not inflate to its declared size").arg(entry.name));
    if (m_options.checkCrc && ~crc != entry.crc32)
        fail(Kind::Checksum, QStringLiteral("entry %1 fails its CRC-32 check").arg(entry.name));
}

} // namespace vl
