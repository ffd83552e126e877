#pragma once

// The one reader of ZIP archives (PKWARE application note), restricted to
// what the program's own packages need: one disk, no ZIP64, no encryption,
// compression methods 0 (stored) and 8 (deflated). The sizes come from the
// central directory; every local header must agree with its directory
// record, and an entry's output is stopped at its declared size, so an
// archive cannot make the reader produce more than its directory admits.
//
// The directory is read and checked whole when the reader is made; entries
// are then read by offset, one at a time, whole into memory or in pieces to
// a sink (a file being written, a checksum). What an archive may hold beyond
// that (names, counts, sizes) is the caller's: the options carry the limits
// and a check that runs on each directory record in order.
//
// The reader uses the device it is given and is not thread-safe; one reader
// per thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vl {

// One record of the central directory.
struct ZipEntry {
    QByteArray rawName; // the name bytes as stored
    QString name;       // rawName decoded as UTF-8
    quint16 versionMadeBy = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc32 = 0;
    quint32 compressedSize = 0;
    quint32 uncompressedSize = 0;
    quint32 externalAttributes = 0;
    quint32 localHeaderOffset = 0;
    QByteArray extraField;
    qint64 dataOffset = 0; // first byte of the entry's data; set by the reader

    bool isDirectory() const { return rawName.endsWith('/'); }
    // The Unix file mode (the upper half of the external attributes).
    quint16 unixMode() const { return quint16(externalAttributes >> 16); }
    bool isSymbolicLink() const { return (unixMode() & 0xF000) == 0xA000; }
    bool hasDataDescriptor() const { return (flags & 0x0008) != 0; }
};

// A refused archive or entry. The text begins with "ZIP:"; kind tells the
// callers that keep their own messages which rule failed.
class ZipError : public std::runtime_error
{
public:
    enum class Kind {
        Unreadable,         // the file cannot be opened or read
        TooLarge,           // the archive is larger than maxArchiveSize
        Directory,          // no end record that ends the file, several disks, too many records
        Zip64,              // ZIP64 markers, or the directory not ending at the end record
        DamagedEntry,       // a directory record without room or signature
        DamagedEntryLength, // a record's name, extra field and comment past the directory
        Unsupported,        // encryption, a data descriptor, another method, a size over a cap
        ExtraField,         // a ZIP64 or malformed block in a record's extra field
        LocalHeader,        // a local header that disagrees with its record
        ExtraData,          // bytes between the last record and the end record
        Payload,            // data that does not decode to the declared size
        Checksum,           // data whose CRC-32 differs from the record's
    };

    ZipError(Kind kind, const QString &message);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct ZipReadOptions {
    // Compare each entry's CRC-32 after reading it.
    bool checkCrc = true;
    // Accept entries whose local header leaves sizes and CRC to a data
    // descriptor (flag bit 3); the directory's values count either way.
    bool allowDataDescriptor = false;
    // Limits; a negative value is no limit.
    qint64 maxArchiveSize = -1;
    int maxEntries = 65535;
    qint64 maxEntrySize = -1;     // declared uncompressed size of one entry
    qint64 maxTotalSize = -1;     // running sum of the declared uncompressed sizes
    int maxExpansion = -1;        // uncompressed size per compressed byte
    // The caller's own rules, run on each directory record in directory
    // order before the reader's limits; throw to refuse the archive.
    std::function<void(const ZipEntry &)> checkEntry;
};

class ZipReader
{
public:
    // Reads the directory of an archive in an open, random-access device,
    // which must outlive the reader. Throws ZipError.
    explicit ZipReader(QIODevice &device, const ZipReadOptions &options = {});
    // The same for the file at path, opened by the reader.
    explicit ZipReader(const QString &path, const ZipReadOptions &options = {});
    // The same for archive bytes in memory.
    explicit ZipReader(const QByteArray &bytes, const ZipReadOptions &options = {});
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // The directory records in directory order.
    const QList<ZipEntry> &entries() const { return m_entries; }

    // The entry's data whole. Throws ZipError.
    QByteArray read(const ZipEntry &entry);
    // The entry's data to sink in pieces, in constant memory. Throws ZipError,
    // and passes on what the sink throws.
    void read(const ZipEntry &entry, const std::function<void(QByteArrayView)> &sink);

private:
    void readDirectory();
    QByteArray readAt(qint64 offset, qint64 size);

    std::unique_ptr<QIODevice> m_owned;
    QIODevice *m_device = nullptr;
    ZipReadOptions m_options;
    QList<ZipEntry> m_entries;
};

} // namespace vl
