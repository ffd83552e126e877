#include "dash/DashboardPackage.h"

#include "base/FileKey.h"
#include "base/JsonRepeatedKeys.h"
#include "base/Sha256.h"
#include "base/TemporaryFolder.h"
#include "base/ZipReader.h"
#include "dash/DashboardAssets.h"
#include "dash/LayoutJson.h"
#include "dash/LegacyDashboardImport.h"
#include "dash/WidgetBound.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryFile>

#include <atomic>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <cerrno>
#include <unistd.h>

namespace vl::dash {

// How a reading sets members aside in a CheckedPackage and takes them back.
struct CheckedPackageAccess {
    static void start(CheckedPackage &checked, const QString &fileKey) { checked.m_fileKey = fileKey; }

    // Whether a member can be set aside now: the temporary file is made on
    // the first, and nothing more is set aside once a write failed.
    static bool open(CheckedPackage &checked)
    {
        if (!checked.m_writable)
            return false;
        if (!checked.m_file) {
            const QString pattern = temporaryTemplate(QStringLiteral("velmora-package-XXXXXX"));
            auto file = pattern.isEmpty() ? nullptr : std::make_unique<QTemporaryFile>(pattern);
            if (!file || !file->open()) {
                checked.m_writable = false;
                return false;
            }
            checked.m_file = std::move(file);
        }
        return true;
    }

    // Straight to the file, past what is kept: nothing is buffered on the
    // way, so what was written reads back at once.
    static bool write(CheckedPackage &checked, qint64 &at, QByteArrayView piece)
    {
        const int handle = checked.m_file->handle();
        for (qsizetype done = 0; done < piece.size();) {
            const ssize_t put = ::pwrite(handle, piece.data() + done, size_t(piece.size() - done), off_t(at));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                checked.m_writable = false;
                return false;
            }
            done += put;
            at += put;
        }
        return true;
    }

    // The member written from `offset` to `at` is kept when that is all of it.
    static void keep(CheckedPackage &checked, const ZipEntry &entry, qint64 offset, qint64 at)
    {
        const qint64 size = qint64(entry.uncompressedSize);
        if (at != offset + size) {
            checked.m_writable = false;
            return;
        }
        checked.m_kept[entry.name] = {offset, size, entry.crc32};
        checked.m_end = at;
    }

    static qint64 end(const CheckedPackage &checked) { return checked.m_end; }

    // The member's bytes as they were checked (the reader compared their
    // CRC-32 as they were inflated, and the file set aside has no name
    // another program could open it by); nothing when it was not set aside
    // as this entry lists it, or does not read back whole.
    static std::optional<QByteArray> take(const CheckedPackage &checked, const ZipEntry &entry)
    {
        const auto found = checked.m_kept.find(entry.name);
        if (found == checked.m_kept.end() || !checked.m_file)
            return std::nullopt;
        const CheckedPackage::Kept &kept = found->second;
        if (kept.size != qint64(entry.uncompressedSize) || kept.crc32 != entry.crc32
            || kept.size > kMaxPackageMemberSize)
            return std::nullopt;
        QByteArray bytes(qsizetype(kept.size), Qt::Uninitialized);
        const int handle = checked.m_file->handle();
        for (qint64 done = 0; done < kept.size;) {
            const ssize_t got = ::pread(handle, bytes.data() + done, size_t(kept.size - done), off_t(kept.offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return std::nullopt;
            done += got;
        }
        return bytes;
    }
};

CheckedPackage::CheckedPackage() = default;
CheckedPackage::~CheckedPackage() = default;

namespace {

// A member's buffer is taken at its declared size up to this; a larger
// member grows as its data proves to be there.
constexpr qint64 kReservedMemberSize = 64LL * 1024 * 1024;

std::atomic<qint64> membersExtracted{0};
std::atomic<qint64> membersHashed{0};

[[noreturn]] void fail(const char *message)
{
    throw std::runtime_error(message);
}

const char *layoutTooLarge()
{
    return "The dashboard layout is larger than 64 MiB.";
}

bool isZipArchive(const QByteArray &bytes)
{
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
}

// Regular file, directory or no type at all (archives made elsewhere).
bool isFileOrDirectory(const ZipEntry &entry)
{
    const quint16 type = entry.unixMode() & 0xF000;
    return type == 0 || type == 0x8000 || type == 0x4000;
}

ZipReadOptions packageOptions(int &count, qint64 &total, QSet<QString> &folded)
{
    ZipReadOptions options;
    options.allowDataDescriptor = true;
    options.checkEntry = [&count, &total, &folded](const ZipEntry &entry) {
        if (++count > kMaxPackageEntries)
            fail("Dashboard package has too many entries.");
        if (!isSafePackagePath(entry.name) || entry.isSymbolicLink() || !isFileOrDirectory(entry))
            fail("Dashboard package contains an invalid path or link.");
        const QString key = entry.name.toCaseFolded();
        if (folded.contains(key))
            fail("Dashboard package contains duplicate paths.");
        folded.insert(key);
        if (entry.isDirectory())
            return;
        if (entry.name == QLatin1String("dashboard.json") && qint64(entry.uncompressedSize) > kMaxLayoutJsonSize)
            fail(layoutTooLarge());
        total += entry.uncompressedSize;
        if (qint64(entry.uncompressedSize) > kMaxPackageMemberSize || total > kMaxPackageTotalSize)
            fail("Dashboard package exceeds the asset size limit.");
    };
    return options;
}

// Reads the package the opener makes a reader of, with the package's options.
void readPackage(const std::function<std::unique_ptr<ZipReader>(const ZipReadOptions &)> &open,
                 DashboardBundle &bundle, const PackageAssetSink &sink = {}, const PackageReading &reading = {})
{
    const QString checkedKey = reading.checked ? reading.checked->fileKey() : reading.checkedWhole;
    const bool checkedWhole = sink && !checkedKey.isEmpty() && checkedKey == bundle.fileKey;
    // What a check of this very file set aside, taken instead of inflated.
    const CheckedPackage *kept = checkedWhole && reading.checked ? reading.checked.get() : nullptr;
    // What this reading sets aside for the import that follows it.
    const std::shared_ptr<CheckedPackage> keeping = sink && reading.keep ? std::make_shared<CheckedPackage>() : nullptr;
    if (keeping)
        CheckedPackageAccess::start(*keeping, bundle.fileKey);
    bundle.packaged = true;
    int count = 0;
    qint64 total = 0;
    QSet<QString> folded;
    QByteArray layoutText;
    // With a sink: the names the pages taken give, once the layout is read.
    std::optional<QSet<QString>> named;
    const auto readLayout = [&] {
        bundle.layout = parseLayoutJson(layoutText);
        if (!sink)
            return;
        named.emplace();
        const auto name = [&named](QString &path) { named->insert(path); };
        if (reading.page < 0)
            dashboardAssets::forEachAssetPath(bundle.layout, name);
        else if (reading.page < bundle.layout.pages.size())
            dashboardAssets::forEachAssetPath(bundle.layout.pages[reading.page], name);
        for (const auto &[name, bytes] : bundle.assets) {
            if (named->contains(name))
                sink(bundle.layout, name, bytes, bundle.assetDigests.at(name));
        }
        bundle.assets.clear();
    };
    try {
        const std::unique_ptr<ZipReader> opened = open(packageOptions(count, total, folded));
        ZipReader &reader = *opened;
        for (const ZipEntry &entry : reader.entries()) {
            if (entry.isDirectory())
                continue;
            const bool isLayout = entry.name == QLatin1String("dashboard.json");
            // Once the layout is read, a member no page taken names is
            // dropped: in a file checked whole before, it is not even
            // extracted.
            const bool taken = isLayout || !named || named->contains(entry.name);
            if (!taken && checkedWhole) {
                bundle.assetDigests[entry.name] = QString();
                continue;
            }
            // One pass over each member: its bytes land in their final
            // buffer and, when something takes them, are hashed for their
            // content name as they come. A member set aside by the check of
            // this file is read back from there instead; one this reading
            // sets aside goes there as it comes, held in memory only when
            // it is the layout.
            const bool hashed = !isLayout && taken && reading.digests && !keeping;
            QByteArray data;
            Sha256 hash;
            std::optional<QByteArray> fromCheck = kept ? CheckedPackageAccess::take(*kept, entry) : std::nullopt;
            if (fromCheck) {
                data = std::move(*fromCheck);
                if (hashed)
                    hash.add(data);
            } else {
                const bool held = isLayout || !keeping;
                bool aside = keeping && taken && CheckedPackageAccess::open(*keeping);
                const qint64 offset = aside ? CheckedPackageAccess::end(*keeping) : 0;
                qint64 at = offset;
                if (held)
                    data.reserve(qsizetype(std::min<qint64>(entry.uncompressedSize, kReservedMemberSize)));
                reader.read(entry, [&](QByteArrayView piece) {
                    if (held)
                        data.append(piece);
                    if (hashed)
                        hash.add(piece);
                    if (aside)
                        aside = CheckedPackageAccess::write(*keeping, at, piece);
                });
                ++membersExtracted;
                if (aside)
                    CheckedPackageAccess::keep(*keeping, entry, offset, at);
            }
            if (isLayout) {
                layoutText = std::move(data);
                if (sink && !layoutText.isEmpty())
                    readLayout();
                continue;
            }
            if (keeping) {
                bundle.assetDigests[entry.name] = QString();
                continue;
            }
            if (hashed)
                ++membersHashed;
            const QString digest = hashed ? QString::fromLatin1(hash.result().toHex()) : QString();
            bundle.assetDigests[entry.name] = digest;
            if (!named)
                bundle.assets[entry.name] = std::move(data);
            else if (named->contains(entry.name))
                sink(bundle.layout, entry.name, data, digest);
        }
    } catch (const ZipError &error) {
        if (error.kind() == ZipError::Kind::Payload || error.kind() == ZipError::Kind::Checksum)
            fail("Dashboard package contains a damaged asset.");
        fail("Dashboard package is damaged or missing dashboard.json.");
    }
    if (layoutText.isEmpty())
        fail("Dashboard package is damaged or missing dashboard.json.");
    if (!named)
        readLayout();
    bundle.checked = keeping;
    dashboardAssets::forEachAssetPath(bundle.layout, [&bundle](QString &path) {
        if (!isSafePackagePath(path) || bundle.assetDigests.find(path) == bundle.assetDigests.end())
            throw std::runtime_error(
                QStringLiteral("Dashboard package is missing asset: %1").arg(path).toStdString());
    });
}

} // namespace

bool isSafePackagePath(const QString &text)
{
    if (text.isEmpty() || text.contains(u'\\') || text.contains(u':') || text.startsWith(u'/')
        || text.contains(QChar(0)))
        return false;
    const QStringList pieces = text.split(u'/');
    return !pieces.contains(QStringLiteral(".")) && !pieces.contains(QStringLiteral(".."));
}

const char *layoutNestsTooDeeply()
{
    return "This dashboard layout nests too deeply: a layout holds lists and objects at most 1,024 levels deep.";
}

DashboardLayout parseLayoutJson(const QByteArray &bytes)
{
    if (bytes.size() > kMaxLayoutJsonSize)
        fail(layoutTooLarge());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::DeepNesting)
        fail(layoutNestsTooDeeply());
    if (error.error == QJsonParseError::NoError) {
        if (const QString repeated = repeatedJsonKey(bytes, document); !repeated.isEmpty())
            fail(QStringLiteral("This dashboard layout does not read: %1.").arg(repeated).toUtf8().constData());
    }
    const QJsonValue pages = document.object().value(QLatin1String("pages"));
    if (!document.isObject() || !pages.isArray())
        fail("This file does not contain a dashboard layout.");
    if (pages.toArray().size() > kMaxLayoutPages)
        fail("The dashboard has no pages or too many pages.");
    checkLayoutDocument(pages.toArray());
    std::optional<DashboardLayout> read = fromJson(bytes);
    if (!read || read->pages.isEmpty() || read->pages.size() > kMaxLayoutPages)
        fail("The dashboard has no pages or too many pages.");
    DashboardLayout layout = std::move(*read);
    for (const DashboardPage &page : std::as_const(layout.pages)) {
        if (!std::isfinite(page.canvasWidth) || !std::isfinite(page.canvasHeight) || page.canvasWidth <= 0
            || page.canvasHeight <= 0)
            fail("A dashboard page has invalid canvas dimensions.");
        for (const DashboardWidget &widget : page.widgets) {
            if (!std::isfinite(widget.x) || !std::isfinite(widget.y) || !std::isfinite(widget.width)
                || !std::isfinite(widget.height) || widget.width <= 0 || widget.height <= 0)
                fail("A dashboard widget has invalid dimensions.");
        }
    }
    layout.activePageIndex = std::clamp(layout.activePageIndex, 0, int(layout.pages.size()) - 1);
    return layout;
}

LayoutDocumentTooLarge::LayoutDocumentTooLarge()
    : std::runtime_error("The dashboard layout would be larger than the 64 MiB a dashboard file may hold: "
                         "fewer pages, widgets or list rows, or shorter texts, keep it within.")
{
}

qint64 exportedDocumentSize(const DashboardLayout &layout, qint64 documentSize)
{
    // An export names each picture or sound "dashboard_assets/" (a bare
    // file) or "images/" plus 64 digits, a dot and the cleaned extension:
    // a path shorter than that grows to it.
    constexpr qint64 kNamedPath = 17 + 64 + 1;
    qint64 growth = 0;
    const auto grow = [&growth](const QString &path) {
        if (!path.isEmpty())
            growth += std::max<qint64>(0, kNamedPath + dashboardAssets::cleanedExtension(path).size() - path.size());
    };
    const auto growOptional = [&grow](const std::optional<QString> &path) {
        if (path)
            grow(*path);
    };
    // The paths dashboardAssets::forEachAssetPath visits, read only: the
    // layout's lists stay shared.
    for (const DashboardPage &page : layout.pages) {
        growOptional(page.backgroundImagePath);
        for (const DashboardWidget &widget : page.widgets) {
            grow(widget.staticImagePath);
            grow(widget.audioAlertPath);
            for (const ImageState &state : widget.imageStates)
                grow(state.imagePath);
            growOptional(widget.gaugeBackgroundImagePath);
            growOptional(widget.gaugeNeedleImagePath);
            growOptional(widget.barBackgroundImagePath);
            growOptional(widget.barEndImagePath);
        }
    }
    return documentSize + growth;
}

qint64 exportedPageSize(const QJsonObject &page)
{
    // As a layout of its own: the few bytes of its name and index count too.
    DashboardLayout one;
    one.pages = {pageFromJson(page)};
    return exportedDocumentSize(one, toCompactJson(one).size());
}

void checkDocumentSize(const DashboardLayout &layout, qint64 documentSize)
{
    if (exportedDocumentSize(layout, documentSize) > kMaxLayoutJsonSize)
        throw LayoutDocumentTooLarge();
}

QString packageMemberName(const QString &nameSource, const QByteArray &bytes)
{
    const QString extension = dashboardAssets::cleanedExtension(nameSource);
    const QString digest = QString::fromLatin1(Sha256::hexOf(bytes));
    return QStringLiteral("%1/%2%3")
        .arg(dashboardAssets::isAudioExtension(extension) ? QStringLiteral("audio") : QStringLiteral("images"), digest,
             extension.isEmpty() ? QString() : QStringLiteral(".") + extension);
}

PackageWork packageWork()
{
    return {membersExtracted.load(), membersHashed.load()};
}

DashboardBundle readBundle(const QString &pathOrUrl, const PackageAssetSink &sink, const PackageReading &reading)
{
    const QString path = dashboardAssets::localPath(pathOrUrl);
    // A package file is read member by member from the file, not first
    // whole into memory. Every other form goes through the bytes.
    const QFileInfo info(path);
    const bool jsonName = info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
    QFile file;
    dashboardAssets::openAsset(file, path);
    if (!jsonName && isZipArchive(file.peek(4))) {
        DashboardBundle bundle;
        bundle.baseFolder = info.absolutePath();
        bundle.fileKey = fileKeyOf(path, file.handle());
        readPackage(
            [&file](const ZipReadOptions &options) {
                ZipReadOptions limited = options;
                limited.maxArchiveSize = dashboardAssets::kMaxAssetSize; // a file that grew since
                return std::make_unique<ZipReader>(file, limited);
            },
            bundle, sink, reading);
        return bundle;
    }
    if (jsonName && file.size() > kMaxLayoutJsonSize)
        fail(layoutTooLarge());
    return readBundleBytes(dashboardAssets::readOpenAsset(file, path), path);
}

DashboardBundle readBundleBytes(const QByteArray &bytes, const QString &fileName)
{
    DashboardBundle bundle;
    const QFileInfo info(fileName);
    bundle.baseFolder = info.absolutePath();
    const bool jsonName = info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
    if (jsonName) {
        bundle.layout = parseLayoutJson(bytes);
    } else if (!isZipArchive(bytes) && isLegacyDashboard(bytes)) {
        const QString name = info.completeBaseName();
        bundle.layout.name = name;
        bundle.layout.pages = {importLegacyDashboard(bytes, name)};
        bundle.layout.pages.first().id.clear();
        bundle.layout.activePageIndex = 0;
    } else {
        readPackage([&bytes](const ZipReadOptions &options) { return std::make_unique<ZipReader>(bytes, options); },
                    bundle);
    }
    return bundle;
}

} // namespace vl::dash
