#pragma once

// The files a flash takes or refuses before anything reaches the ECU,
// whatever their names: shared by the tests of the flash program and of the
// window's flash run, each through its own way in. A case names its file,
// the layout it is flashed to, its bytes, built from the test's own
// application image, and the words of the refusal, "%1" standing for the
// file's path (empty: flashed and verified).

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace flashcases {

struct FileCase {
    const char *tag;
    bool twoBanks; // the two-bank layout of 128 KiB sectors, else the single bank of the F4
    QString name;
    QByteArray bytes;
    QString refusal;
};

// The bytes as Intel HEX text at the address.
using HexOf = std::function<QByteArray(const QByteArray &bytes, quint32 address)>;

// The refusal of an image after whose write the flash at 0x08000000 would
// read the eight bytes given.
inline QString noVectorTable(const char *flashReads)
{
    return QStringLiteral("image leaves no vector table at 0x08000000: after the erase and the write the flash there "
                          "would read %1, which is erased flash, and the ECU would not start")
        .arg(QLatin1String(flashReads));
}

// The refusal of a file of another kind than a firmware image.
inline QString notRawImage(const char *kind)
{
    return QStringLiteral("%1 is ") + QLatin1String(kind)
           + QStringLiteral(", not a raw firmware image; flash the .hex or .bin build instead");
}

// app: an application image of at least 4 KiB with its vector table first.
inline QList<FileCase> filesBeforeTheDevice(const QByteArray &app, const HexOf &hex)
{
    return {
        {"HEX image of four bytes", false, QStringLiteral("fw.hex"), hex(app.left(4), 0x08000000),
         noVectorTable("00 00 02 20 FF FF FF FF")},
        {"HEX image starting at 0x08000011", false, QStringLiteral("fw.hex"), hex(app.left(4096), 0x08000011),
         noVectorTable("FF FF FF FF FF FF FF FF")},
        {"HEX image for bank 2 only", true, QStringLiteral("fw.hex"), hex(app.left(4096), 0x08100000),
         noVectorTable("FF FF FF FF FF FF FF FF")},
        {"xz archive", false, QStringLiteral("fw.bin"), QByteArray("\xFD" "7zXZ\0\0\x04", 8) + app,
         notRawImage("an xz archive")},
        {"Intel HEX in a file named .bin", false, QStringLiteral("fw.bin"), hex(app, 0x08000000), QString()},
    };
}

} // namespace flashcases
