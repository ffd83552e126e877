#include "firmware/FirmwarePackage.h"

#include "base/FileIo.h"
#include "base/ZipReader.h"
#include "firmware/BoardNames.h"
#include "firmware/FirmwareFiles.h"
#include "ini/IniParser.h"

#include <fenkflash/Image.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vl::firmware {

namespace {

[[noreturn]] void fail(const char *message)
{
    throw std::runtime_error(message);
}

// What an image file holds, worked out once. Read failures throw; the later
// findings are kept, so a pairing reports them in the inspection's order.
struct ImageFacts {
    QString path;
    QString sha256;
    qint64 size = 0;
    QString loadError; // the loader's text or the unsupported-image message
    QSet<QString> identities; // at most two: one, or a sign that there are several
    QString vectorError;
};

// The same for an INI file; a parse that fails throws.
struct IniFacts {
    QString path;
    QByteArray data;
    QString sha256;
    QString signature;
    QString board;
    QString error; // no usable signature or pages
};

// The image in the bytes of its file: Intel HEX or raw bytes at the flash
// base, as the bytes tell, never the name. A HEX text without its
// end-of-file record may have been cut short and is not taken.
fenkflash::Image firmwareImageFromBytes(const QString &path, std::string_view bytes)
{
    bool endRecord = false;
    fenkflash::Image image = fenkflash::imageFromBytes(path.toStdString(), bytes, kFlashBase, &endRecord);
    if (!endRecord)
        fail("Firmware image is incomplete: no end-of-file record.");
    return image;
}

// Adds the build identities of the span to identities. A pairing needs only
// to know whether an image names exactly one build, so the scan stops at the
// second distinct identity; false then.
bool scanIdentities(const fenkflash::ImageSpan &span, QSet<QString> &identities)
{
    const QByteArrayView segment(reinterpret_cast<const char *>(span.data.data()), qsizetype(span.data.size()));
    QByteArrayView lastText; // the text of the last identity taken, compared before it is converted
    for (const QByteArrayView brand : {QByteArrayView("Dralvex "), QByteArrayView("rusEFI ")}) {
        for (qsizetype p = segment.indexOf(brand); p >= 0; p = segment.indexOf(brand, p + brand.size())) {
            // The zero byte is looked for only as far as an identity may
            // reach, so the scan stays linear in the image's size.
            const QByteArrayView window = segment.sliced(p, std::min<qsizetype>(segment.size() - p, kMaxIdentityLength + 1));
            const qsizetype length = window.indexOf('\0');
            if (length < 0 || window.first(length) == lastText)
                continue;
            const QString identity = stripBrandPrefix(QString::fromLatin1(window.first(length)));
            if (boardFromSignature(identity).isEmpty())
                continue;
            lastText = window.first(length);
            identities.insert(identity);
            if (identities.size() > 1)
                return false;
        }
    }
    return true;
}

QString vectorProblem(const fenkflash::Image &image)
{
    if (image.spans.empty() || image.spans.front().address != kFlashBase || image.spans.front().data.size() < 8)
        return QStringLiteral("Firmware vector table is missing.");
    if (!fenkflash::isVectorTable(image.spans.front().data.data(), image.end))
        return QStringLiteral("Firmware has an invalid STM32 stack/reset vector.");
    return {};
}

ImageFacts imageFacts(const QString &path)
{
    ImageFacts facts;
    facts.path = path;
    // The image is read from the bytes read for its hash.
    const std::string bytes = readFileLimitedText(path, kImageReadLimit);
    facts.sha256 = sha256Hex(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    facts.size = qint64(bytes.size());
    fenkflash::Image image;
    try {
        image = firmwareImageFromBytes(path, bytes);
    } catch (const std::exception &error) {
        facts.loadError = QString::fromUtf8(error.what());
        return facts;
    }
    if (image.start != kFlashBase || image.bytesInRecords < 8 || image.end > kFlashWindowEnd) {
        facts.loadError = QStringLiteral("Image is not a supported STM32 Internal Flash image at 0x08000000.");
        return facts;
    }
    for (const fenkflash::ImageSpan &span : image.spans) {
        if (!scanIdentities(span, facts.identities))
            break;
    }
    facts.vectorError = vectorProblem(image);
    return facts;
}

IniFacts iniFacts(const QString &path)
{
    IniFacts facts;
    facts.path = path;
    facts.data = readFileLimited(path, kIniReadLimit);
    facts.sha256 = sha256Hex(facts.data);
    ini::IniParser parser;
    const ini::IniFile definition = parser.parse(path, facts.data);
    if (!parser.readError().isEmpty())
        throw std::runtime_error(parser.readError().toStdString());
    facts.signature = definition.Signature;
    facts.board = boardFromSignature(facts.signature);
    // Each text says what the definition lacks: an ECU's own definition,
    // whose signature names its firmware but no build of this kind, holds
    // a signature and tune pages all the same.
    if (facts.signature.trimmed().isEmpty())
        facts.error = QStringLiteral("The chosen definition has no signature, so no firmware image can be matched "
                                     "to it. Choose the definition shipped with this exact firmware.");
    else if (facts.board.isEmpty())
        facts.error = QStringLiteral("The chosen definition's signature \"%1\" names no firmware build and board "
                                     "(as <branch>.<year>.<month>.<day>.<board>.<build>), which a firmware image is "
                                     "matched against here. Choose the definition shipped with this exact "
                                     "firmware.")
                          .arg(facts.signature);
    else if (definition.NPages <= 0 || definition.Pages.isEmpty())
        facts.error = QStringLiteral("The chosen definition declares no tune pages. Choose the definition shipped "
                                     "with this exact firmware.");
    return facts;
}

// The package of the pair, or the first reason in inspection order why the
// two do not belong together.
FirmwarePackage pairPackage(const ImageFacts &image, const IniFacts &ini)
{
    if (!ini.error.isEmpty())
        throw std::runtime_error(ini.error.toStdString());
    if (!image.loadError.isEmpty())
        throw std::runtime_error(image.loadError.toStdString());
    if (image.identities.size() != 1 || *image.identities.cbegin() != stripBrandPrefix(ini.signature))
        fail("Firmware and INI build signatures do not match (or image identity is missing/ambiguous). "
             "Select the INI shipped with this exact firmware.");
    if (!image.vectorError.isEmpty())
        throw std::runtime_error(image.vectorError.toStdString());
    FirmwarePackage package;
    package.imagePath = image.path;
    package.iniPath = ini.path;
    package.signature = ini.signature;
    package.board = ini.board;
    package.imageSha256 = image.sha256;
    package.iniSha256 = ini.sha256;
    package.iniData = ini.data;
    package.imageSize = image.size;
    return package;
}

bool unsafeEntryPath(const ZipEntry &entry)
{
    QString path = entry.name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char(':'))
           || path.split(QLatin1Char('/')).contains(QStringLiteral("..")) || entry.isSymbolicLink();
}

enum class EntryKind { Other, Image, Ini };

EntryKind entryKind(const QString &name)
{
    static const QStringList images{QStringLiteral("dralvex.bin"), QStringLiteral("dralvex.hex"),
                                    QStringLiteral("rusefi.bin"), QStringLiteral("rusefi.hex")};
    if (images.contains(name))
        return EntryKind::Image;
    if (name.endsWith(QLatin1String(".ini")))
        return EntryKind::Ini;
    return EntryKind::Other;
}

void extractEntry(ZipReader &zip, const ZipEntry &entry, const QString &target)
{
    SaveFileWriter file(target);
    QString error;
    if (!file.open(&error))
        throw std::runtime_error(QStringLiteral("Cannot save %1: %2").arg(target, error).toStdString());
    qint64 written = 0;
    try {
        zip.read(entry, [&](QByteArrayView piece) {
            written += piece.size();
            file.write(piece);
        });
    } catch (const ZipError &zipError) {
        if (zipError.kind() == ZipError::Kind::Payload)
            fail("Truncated firmware bundle entry.");
        fail("Cannot open firmware bundle ZIP.");
    }
    if (written != qint64(entry.uncompressedSize))
        fail("Truncated firmware bundle entry.");
    if (!file.commit(&error))
        throw std::runtime_error(QStringLiteral("Cannot save %1: %2").arg(target, error).toStdString());
}

} // namespace

void FirmwarePackage::verifyUnchanged() const
{
    const char *changed = "Firmware or INI changed after inspection. Load the package again before flashing.";
    if (sha256HexOfFile(imagePath, kImageReadLimit) != imageSha256)
        fail(changed);
    if (sha256HexOfFile(iniPath, kIniRecheckLimit) != iniSha256)
        fail(changed);
}

fenkflash::Image loadFirmwareImage(const QString &path)
{
    return firmwareImageFromBytes(path, readFileLimitedText(path, kImageReadLimit));
}

FirmwarePackage inspectFirmware(const QString &imagePath, const QString &iniPath)
{
    const ImageFacts image = imageFacts(QFileInfo(imagePath).absoluteFilePath());
    const IniFacts ini = iniFacts(QFileInfo(iniPath).absoluteFilePath());
    return pairPackage(image, ini);
}

FirmwarePackage unpackBundle(const QString &zipPath, const QString &outputDir, const QString &board)
{
    if (QFileInfo(zipPath).size() > kBundleFileLimit)
        fail("Firmware bundle exceeds 256 MiB.");
    std::optional<ZipReader> zip;
    try {
        ZipReadOptions options;
        options.checkCrc = true;
        zip.emplace(zipPath, options);
    } catch (const std::exception &) {
        fail("Cannot open firmware bundle ZIP.");
    }
    QDir().mkpath(outputDir);
    if (zip->entries().size() > kBundleEntryLimit)
        fail("Too many entries in firmware bundle.");

    QStringList imagePaths;
    QStringList iniPaths;
    qint64 total = 0;
    int extracted = 0;
    for (const ZipEntry &entry : zip->entries()) {
        if (unsafeEntryPath(entry))
            fail("Unsafe firmware bundle entry.");
        if (entry.isDirectory())
            continue;
        QString path = entry.name;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString name = path.section(QLatin1Char('/'), -1).toLower();
        const EntryKind kind = entryKind(name);
        if (kind == EntryKind::Other)
            continue;
        const qint64 size = entry.uncompressedSize;
        total += size;
        if (size > (kind == EntryKind::Image ? kBundleImageEntryLimit : kBundleIniEntryLimit) || total > kBundleTotalLimit)
            fail("Firmware bundle content exceeds size limit.");
        const QString target = QDir(outputDir).absoluteFilePath(QString::number(extracted) + QLatin1Char('-') + name);
        extractEntry(*zip, entry, target);
        (kind == EntryKind::Image ? imagePaths : iniPaths).append(target);
        ++extracted;
    }

    // Each file is read, hashed and scanned or parsed once; the pairs are
    // then compared in image-major order.
    std::vector<std::optional<ImageFacts>> images;
    for (const QString &path : imagePaths) {
        try {
            images.emplace_back(imageFacts(path));
        } catch (const std::exception &) {
            images.emplace_back();
        }
    }
    std::vector<std::optional<IniFacts>> inis;
    for (const QString &path : iniPaths) {
        try {
            inis.emplace_back(iniFacts(path));
        } catch (const std::exception &) {
            inis.emplace_back();
        }
    }
    QList<FirmwarePackage> candidates;
    for (const auto &image : images) {
        for (const auto &ini : inis) {
            if (!image || !ini)
                continue;
            try {
                FirmwarePackage package = pairPackage(*image, *ini);
                if (board.isEmpty() || sameBoard(package.board, board))
                    candidates.append(std::move(package));
            } catch (const std::exception &) {
            }
        }
    }
    if (candidates.isEmpty())
        fail("No matching firmware/INI pair for this board was found in the bundle.");
    QSet<QString> builds;
    for (const FirmwarePackage &package : candidates)
        builds.insert(stripBrandPrefix(package.signature));
    if (builds.size() > 1)
        fail("Bundle contains multiple firmware builds; select the HEX/BIN and INI explicitly.");
    for (const FirmwarePackage &package : candidates) {
        if (package.imagePath.endsWith(QLatin1String(".hex"), Qt::CaseInsensitive))
            return package;
    }
    return candidates.first();
}

} // namespace vl::firmware
