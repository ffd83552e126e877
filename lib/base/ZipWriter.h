#pragma once

// The writer of the program's ZIP archives (PKWARE application note), the
// counterpart of ZipReader: one disk, no ZIP64, no encryption, every entry
// deflated (method 8) at zlib's fastest level, sizes and CRC-32 in the local
// header (no data descriptor), UTF-8 names, Unix regular-file attributes.
//
// Entries are written as they are added, straight to the device; an entry
// read from another device goes through in fixed-size pieces, so memory
// stays small whatever the entry's size. The device must be open for
// writing and random access (the local header's sizes are filled in once the
// entry is written); the archive starts at its position 0.
//
// Errors throw std::runtime_error with a text beginning "ZIP:". An entry or
// archive that would need ZIP64 (4 GiB or more, more than 65535 entries) is
// refused. After a throw the archive is incomplete; the caller discards it.
// Not thread-safe.

#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>

namespace vl {

class ZipWriter
{
public:
    explicit ZipWriter(QIODevice &device);

    // Adds an entry with the bytes.
    void addFile(const QString &name, QByteArrayView bytes);
    // Adds an entry with what source gives until its end, read in pieces.
    void addFile(const QString &name, QIODevice &source);
    // Writes the central directory and the end record; nothing can be added
    // afterwards.
    void finish();

private:
    struct Record {
        QByteArray name;
        quint32 crc32 = 0;
        quint32 compressedSize = 0;
        quint32 uncompressedSize = 0;
        quint32 offset = 0;
    };

    template <typename Next>
    void addEntry(const QString &name, Next next);
    void write(QByteArrayView bytes);

    QIODevice &m_device;
    QList<Record> m_records;
    quint16 m_dosTime = 0;
    quint16 m_dosDate = 0;
    bool m_finished = false;
};

} // namespace vl
