#pragma once

// A firmware image checked against the ECU definition (INI) built with it:
// the inspection that makes a package, the safe unpacking of a bundle ZIP
// with the choice of its image/INI pair, and the re-check before flashing.
// Failures throw std::runtime_error with the text the user sees; the image
// loader's and the INI parser's own texts pass through unchanged.

#include <fenkflash/Image.h>

#include <QByteArray>
#include <QString>

namespace vl::firmware {

struct FirmwarePackage {
    QString imagePath;
    QString iniPath;
    QString signature;
    QString board;
    QString imageSha256;
    QString iniSha256;
    QByteArray iniData;
    qint64 imageSize = 0;

    // Both files still hash to the inspected values; throws otherwise.
    void verifyUnchanged() const;
};

// Limits in bytes (or entries); each is inclusive.
inline constexpr qint64 kImageReadLimit = 64LL * 1024 * 1024;
inline constexpr qint64 kIniReadLimit = 8LL * 1024 * 1024;
inline constexpr qint64 kIniRecheckLimit = 64LL * 1024 * 1024;
inline constexpr quint32 kFlashBase = 0x08000000;
inline constexpr quint32 kFlashWindowEnd = 0x08400000;
inline constexpr int kMaxIdentityLength = 279;
inline constexpr qint64 kBundleFileLimit = 256LL * 1024 * 1024;
inline constexpr int kBundleEntryLimit = 25000;
inline constexpr qint64 kBundleImageEntryLimit = 64LL * 1024 * 1024;
inline constexpr qint64 kBundleIniEntryLimit = 8LL * 1024 * 1024;
inline constexpr qint64 kBundleTotalLimit = 128LL * 1024 * 1024;

FirmwarePackage inspectFirmware(const QString &imagePath, const QString &iniPath);
// The image file as it is flashed: Intel HEX or raw binary at the flash base,
// as its bytes tell (never its name). A HEX file without its end-of-file
// record is refused, as it may have been cut short.
fenkflash::Image loadFirmwareImage(const QString &path);
// Extracts the bundle's firmware and INI files into outputDir and returns the
// inspected package of the pair for the board (any board when empty). Files
// extracted before a failure stay in outputDir.
FirmwarePackage unpackBundle(const QString &zipPath, const QString &outputDir, const QString &board);

} // namespace vl::firmware
