/*
 * Turns package bytes into a PackageInfo in memory and stops at the first check that fails. The
 * package's own entry rules run as a callback of the ZIP reader and leave it by throwing Refusal;
 * readPackageData turns that and ZipError into the error message. The manifest check must come
 * before the signature check, which looks up the key by the publisher and key id that the manifest
 * check stored in out. The file map is handed to out last, so a non-null files means that both
 * checks passed.
 */
#include "plugins/PackageArchive.h"

#include "base/RegularFile.h"
#include "base/ZipReader.h"
#include "plugins/IdentityRules.h"
#include "plugins/PackageSignature.h"
#include "plugins/WireChecks.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

namespace vl::plugins {
namespace {

// The manifest check admits 4096 file records; plugin.json and signature.json bring that to 4098.
constexpr int kMaxRecords = 4098;
constexpr qint64 kMaxEntryBytes = 67108864;
constexpr qint64 kMaxTotalBytes = 268435456;
constexpr int kMaxExpansion = 100;
constexpr qint64 kMaxMetadataBytes = 65536;
constexpr quint16 kUtf8NameFlag = 0x0800;
constexpr quint16 kTypeMask = 0xF000;
constexpr quint16 kRegularFile = 0x8000;
constexpr quint16 kDirectoryType = 0x4000;
// The type bits other than 0x4000, the directory bit. A symbolic link (0xA000) or a pipe (0x1000)
// has one of them set, but so has a regular file (0x8000), which therefore needs its own
// exception.
constexpr quint16 kSpecialBits = 0xB000;

const char kManifestName[] = "plugin.json";
const char kSignatureName[] = "signature.json";

// A refusal of the package's own rules, with its message.
struct Refusal {
    const char *message;
};

// Payload and checksum errors share the message after the switch. With no default case, a compiler
// that checks enum switches can point out a Kind that has no message yet.
const char *messageFor(ZipError::Kind kind)
{
    switch (kind) {
    case ZipError::Kind::Unreadable:
    case ZipError::Kind::TooLarge:
        return "Package archive size is invalid";
    case ZipError::Kind::Directory:
        return "Invalid ZIP directory";
    case ZipError::Kind::Zip64:
        return "ZIP64 or inconsistent ZIP directory";
    case ZipError::Kind::DamagedEntry:
        return "Damaged ZIP entry";
    case ZipError::Kind::DamagedEntryLength:
        return "Damaged ZIP entry length";
    case ZipError::Kind::Unsupported:
        return "Unsupported or unsafe ZIP entry";
    case ZipError::Kind::ExtraField:
        return "ZIP64 or malformed extra field";
    case ZipError::Kind::LocalHeader:
        return "ZIP local entry disagrees with directory";
    case ZipError::Kind::ExtraData:
        return "ZIP directory has extra data";
    case ZipError::Kind::Payload:
    case ZipError::Kind::Checksum:
        break;
    }
    return "Damaged ZIP payload";
}

bool fail(QString *error, const char *message)
{
    *error = QString::fromLatin1(message);
    return false;
}

// Flags, file types and the shape of directory entries: what the shared
// reader leaves to its callers.
bool hasSafeKind(const ZipEntry &entry)
{
    const quint16 mode = entry.unixMode();
    const quint16 type = mode & kTypeMask;
    if ((entry.flags & ~kUtf8NameFlag) != 0)
        return false;
    // Content cannot come from no stored bytes. With this refused, an entry without stored bytes
    // is an empty file, which readPackageData takes without calling the reader.
    if (entry.compressedSize == 0 && entry.uncompressedSize != 0)
        return false;
    // Refuses links, pipes, devices and sockets. A mode without type bits passes, since an archive
    // need not carry Unix modes.
    if (type != kRegularFile && (mode & kSpecialBits) != 0)
        return false;
    // A directory must be a stored entry without data. The bits are tested again because the
    // regular file type passed the test above.
    if (entry.isDirectory())
        return entry.compressedSize == 0 && entry.uncompressedSize == 0 && (mode & kSpecialBits) == 0
               && entry.method == 0;
    return type != kDirectoryType;
}

// The entry path (without a directory's final "/") when the name is valid
// UTF-8 and a safe relative path; else empty.
QString safePath(const ZipEntry &entry)
{
    // Bytes that are not UTF-8 decode to a replacement character and encode back differently, so
    // the comparison catches them.
    if (entry.name.toUtf8() != entry.rawName)
        return {};
    QString path = entry.name;
    if (entry.isDirectory())
        path.chop(1);
    return isSafeRelativePath(path) ? path : QString();
}

// The callback keeps the pointer: the set must start empty and outlive the reader that gets these
// options.
ZipReadOptions packageOptions(QSet<QString> *seen)
{
    ZipReadOptions options;
    // The manifest check compares the SHA-256 digest of every listed file, and the signature
    // covers the manifest bytes, so a CRC would add nothing for them.
    options.checkCrc = false;
    options.allowDataDescriptor = false;
    options.maxArchiveSize = kMaxPackageBytes;
    options.maxEntries = kMaxRecords;
    options.maxEntrySize = kMaxEntryBytes;
    options.maxTotalSize = kMaxTotalBytes;
    options.maxExpansion = kMaxExpansion;
    options.checkEntry = [seen](const ZipEntry &entry) {
        if (!hasSafeKind(entry))
            throw Refusal{"Unsupported or unsafe ZIP entry"};
        const QString path = safePath(entry);
        // The path has lost a directory's final slash here, so a directory "a/" collides with a
        // file "A". On a file system that ignores case the two would claim the same name.
        if (path.isEmpty() || seen->contains(path.toCaseFolded()))
            throw Refusal{"Unsafe, duplicate or case-colliding ZIP path"};
        seen->insert(path.toCaseFolded());
    };
    return options;
}

} // namespace

bool readPackageBytes(const QString &packagePath, QByteArray *bytes, QString *error)
{
    bytes->clear();
    QFile file;
    const RegularFileOpen opened = openRegularFile(file, packagePath, kMaxPackageBytes);
    if (opened.refusal == FileRefusal::NotRegular)
        return fail(error, "Plugin package is not a regular file");
    if (!opened)
        return fail(error, "Cannot open bounded plugin package");
    // One read, one byte past what the file says it holds, so a file that
    // grows under the reader shows as too large without a 128 MiB buffer.
    *bytes = file.read(std::min(file.size(), kMaxPackageBytes) + 1);
    // The end record of a ZIP archive alone takes 22 bytes, so anything shorter is no archive. A
    // file of exactly kMaxPackageBytes passes; one byte more shows through the extra byte read.
    if (bytes->size() < 22 || bytes->size() > kMaxPackageBytes) {
        bytes->clear();
        return fail(error, "Package archive size is invalid");
    }
    return true;
}

bool readPackageData(const QByteArray &bytes, const QString &trustStorePath, const QString &platform,
                     PackageInfo *out, QString *error)
{
    *out = PackageInfo();
    // The bounds are tested again because callers may pass bytes that did not come from
    // readPackageBytes.
    if (bytes.size() < 22 || bytes.size() > kMaxPackageBytes)
        return fail(error, "Package archive size is invalid");

    QByteArray manifestBytes;
    QByteArray signatureBytes;
    bool haveManifest = false;
    bool haveSignature = false;
    auto files = std::make_shared<PackageFiles>();
    try {
        // Declared before the reader, whose callback writes to it.
        QSet<QString> seen;
        ZipReader reader(bytes, packageOptions(&seen));
        if (reader.entries().isEmpty())
            return fail(error, "Invalid ZIP directory");
        for (const ZipEntry &entry : reader.entries()) {
            // Directories have passed the entry rules by now but hold no data. Left in the map
            // they would count as unlisted files in the manifest check.
            if (entry.isDirectory())
                continue;
            const QByteArray data = entry.uncompressedSize == 0 && entry.compressedSize == 0 ? QByteArray()
                                                                                             : reader.read(entry);
            if (entry.name == QLatin1String(kManifestName)) {
                manifestBytes = data;
                haveManifest = true;
            } else if (entry.name == QLatin1String(kSignatureName)) {
                signatureBytes = data;
                haveSignature = true;
            } else {
                files->insert(entry.name, data);
            }
        }
    } catch (const Refusal &refusal) {
        return fail(error, refusal.message);
    } catch (const ZipError &zipError) {
        return fail(error, messageFor(zipError.kind()));
    }
    if (!haveManifest || !haveSignature || manifestBytes.isEmpty() || signatureBytes.isEmpty()
        || manifestBytes.size() > kMaxMetadataBytes || signatureBytes.size() > kMaxMetadataBytes)
        return fail(error, "Missing or oversized package metadata");

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(manifestBytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(error, "Package manifest is not a JSON object");
    // The map must not hold the two metadata files yet: the manifest check requires as many files
    // as there are file records.
    if (!checkPackageManifest(document.object(), files, out, error, platform))
        return false;
    if (!verifyPackageSignature(manifestBytes, signatureBytes, trustStorePath, *out, error, &out->publicKey))
        return false;

    files->insert(QString::fromLatin1(kManifestName), manifestBytes);
    files->insert(QString::fromLatin1(kSignatureName), signatureBytes);
    // When the signature check fails, out already holds the manifest fields but files is still
    // null, so out is to be used only when the result is true.
    out->files = std::move(files);
    error->clear();
    return true;
}

bool readPackageArchive(const QString &packagePath, const QString &trustStorePath, const QString &platform,
                        PackageInfo *out, QString *error)
{
    *out = PackageInfo();
    QByteArray bytes;
    if (!readPackageBytes(packagePath, &bytes, error))
        return false;
    return readPackageData(bytes, trustStorePath, platform, out, error);
}

bool verifyPackageFile(const QString &packagePath, const QString &trustStorePath, PackageInfo *out, QString *error)
{
    return readPackageArchive(packagePath, trustStorePath, hostPlatform(), out, error);
}

} // namespace vl::plugins
