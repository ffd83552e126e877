#pragma once

// Crafted ZIP archives for tests: each entry is written as asked and every
// field of its directory record and local header can then be patched, so a
// test can build the lying sizes, foreign flags and broken structures that
// an archive from outside may hold.

#include "base/Crc32.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

namespace testzip {

struct Entry {
    QByteArray name;
    QByteArray data;          // the uncompressed contents
    quint16 method = 8;       // 0 stored, 8 deflated
    quint16 flags = 0x0800;
    quint32 unixMode = 0100644;
    QByteArray extraField;    // of the directory record
    QByteArray localExtraField;
    // Patches applied after the honest values are filled in.
    std::optional<quint32> declaredSize;   // uncompressed size, both headers
    std::optional<quint32> compressedSize; // both headers
    std::optional<quint32> crc;            // both headers
    std::optional<quint16> methodField;    // both headers
    std::optional<QByteArray> localName;
    std::optional<quint32> localHeaderOffset;
    bool localSizesZero = false;           // as with a data descriptor
};

inline void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline void set32(QByteArray &bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

inline void set16(QByteArray &bytes, qsizetype at, quint16 v)
{
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char(v >> 8);
}

// Raw deflate data of the system's zlib (qCompress without its length
// prefix, zlib header and Adler-32 trailer).
inline QByteArray deflateRaw(const QByteArray &data, int level = 9)
{
    const QByteArray stream = qCompress(data, level);
    return stream.mid(4 + 2, stream.size() - 4 - 2 - 4);
}

struct Archive {
    QList<Entry> entries;
    QByteArray comment;
    // Patches of the end record.
    std::optional<quint16> totalRecords;
    std::optional<quint32> directorySize;
    std::optional<quint32> directoryOffset;
    std::optional<quint16> diskNumber;
    QByteArray betweenDirectoryAndEnd; // stray bytes

    QByteArray build() const
    {
        QByteArray out;
        QByteArray directory;
        for (const Entry &e : entries) {
            const quint16 method = e.methodField.value_or(e.method);
            const QByteArray payload = e.method == 8 ? deflateRaw(e.data) : e.data;
            const quint32 crc = e.crc.value_or(vl::crc32(e.data));
            const quint32 compressed = e.compressedSize.value_or(quint32(payload.size()));
            const quint32 size = e.declaredSize.value_or(quint32(e.data.size()));
            const quint32 offset = e.localHeaderOffset.value_or(quint32(out.size()));
            const QByteArray localName = e.localName.value_or(e.name);

            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, e.flags);
            put16(out, method);
            put32(out, 0); // time and date
            put32(out, e.localSizesZero ? 0 : crc);
            put32(out, e.localSizesZero ? 0 : compressed);
            put32(out, e.localSizesZero ? 0 : size);
            put16(out, quint32(localName.size()));
            put16(out, quint32(e.localExtraField.size()));
            out += localName + e.localExtraField + payload;

            put32(directory, 0x02014b50);
            put16(directory, 0x0314); // made by Unix
            put16(directory, 20);
            put16(directory, e.flags);
            put16(directory, method);
            put32(directory, 0);
            put32(directory, crc);
            put32(directory, compressed);
            put32(directory, size);
            put16(directory, quint32(e.name.size()));
            put16(directory, quint32(e.extraField.size()));
            put16(directory, 0); // comment
            put16(directory, 0); // disk
            put16(directory, 0); // internal attributes
            put32(directory, e.unixMode << 16);
            put32(directory, offset);
            directory += e.name + e.extraField;
        }
        const quint32 directoryStart = quint32(out.size());
        out += directory + betweenDirectoryAndEnd;
        put32(out, 0x06054b50);
        put16(out, diskNumber.value_or(0));
        put16(out, 0);
        put16(out, totalRecords.value_or(quint16(entries.size())));
        put16(out, totalRecords.value_or(quint16(entries.size())));
        put32(out, directorySize.value_or(quint32(directory.size())));
        put32(out, directoryOffset.value_or(directoryStart));
        put16(out, quint32(comment.size()));
        out += comment;
        return out;
    }
};

inline Entry file(const QByteArray &name, const QByteArray &data, quint16 method = 8)
{
    Entry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return e;
}

} // namespace testzip
