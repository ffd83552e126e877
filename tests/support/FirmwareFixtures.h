#pragma once

// Generated firmware images and ECU definitions for the firmware update's
// tests: a raw image with a valid STM32 vector table and build identities,
// its Intel HEX form, a definition with a given signature, and bundles.

#include "ZipBuilder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace fwtest {

inline constexpr const char *kSignature = "rusEFI master.2024.05.01.testboard.77";
inline constexpr const char *kIdentity = "master.2024.05.01.testboard.77";

inline void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

struct ImageSpec {
    qsizetype size = 4096;
    quint32 stack = 0x20020000;
    quint32 reset = 0x08000101;
    QStringList identities{QStringLiteral("rusEFI ") + QLatin1String(kIdentity)};
    bool terminate = true; // a zero byte after each identity
};

// Filled with 0x5A (no zero bytes), vectors at 0, identities from 0x200 on.
inline QByteArray makeImage(const ImageSpec &spec = {})
{
    QByteArray image(spec.size, char(0x5A));
    put32(image, 0, spec.stack);
    put32(image, 4, spec.reset);
    qsizetype at = 0x200;
    for (const QString &identity : spec.identities) {
        const QByteArray text = identity.toLatin1();
        image.replace(at, text.size(), text);
        at += text.size();
        if (spec.terminate)
            image[at] = '\0';
        at += 16;
    }
    return image;
}

// Intel HEX of the bytes at the address, 16 bytes per record.
inline QByteArray toIntelHex(const QByteArray &bytes, quint32 address = 0x08000000)
{
    QByteArray out;
    auto record = [&out](quint8 type, quint16 offset, const QByteArray &data) {
        QByteArray raw;
        raw.append(char(data.size()));
        raw.append(char(offset >> 8));
        raw.append(char(offset & 0xFF));
        raw.append(char(type));
        raw.append(data);
        quint8 sum = 0;
        for (char c : raw)
            sum = quint8(sum + quint8(c));
        raw.append(char(quint8(0x100 - sum)));
        out += ':' + raw.toHex().toUpper() + "\n";
    };
    quint32 upper = 0xFFFFFFFF;
    for (qsizetype i = 0; i < bytes.size(); i += 16) {
        const quint32 at = address + quint32(i);
        if ((at >> 16) != upper) {
            upper = at >> 16;
            QByteArray ext;
            ext.append(char(upper >> 8));
            ext.append(char(upper & 0xFF));
            record(4, 0, ext);
        }
        record(0, quint16(at & 0xFFFF), bytes.mid(i, 16));
    }
    record(1, 0, {});
    return out;
}

inline QByteArray makeIni(const QString &signature = QLatin1String(kSignature), int pages = 1)
{
    QByteArray text = "[MegaTune]\nsignature = \"" + signature.toLatin1() + "\"\n\n[Constants]\n";
    text += "nPages = " + QByteArray::number(pages) + "\n";
    text += "pageSize = 16\n";
    if (pages > 0)
        text += "page = 1\nrpmLimit = scalar, U16, 0, \"rpm\", 1, 0, 0, 9000, 0\n";
    return text;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray makeBundle(const QList<QPair<QByteArray, QByteArray>> &files)
{
    testzip::Archive archive;
    for (const auto &[name, data] : files)
        archive.entries.append(testzip::Entry{name, data});
    return archive.build();
}

} // namespace fwtest
