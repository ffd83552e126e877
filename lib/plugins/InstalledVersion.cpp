/*
 * Checks an installed plug-in version on disk against its manifest and signature, and writes the
 * payload of a package into a new version directory. Verification loads the metadata, reads the
 * files the manifest lists, refuses other entries in the tree, then checks the manifest and
 * finally the signature. Each step relies on the ones before it, and the first failure ends the
 * check with its message. Writing is separate: it stores only the payload files and verifies no
 * signature.
 */
#include "plugins/InstalledVersion.h"

#include "base/FileIo.h"
#include "plugins/IdentityRules.h"
#include "plugins/PackageSignature.h"
#include "base/RegularFile.h"
#include "plugins/WireChecks.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace vl::plugins {
namespace {

constexpr qint64 kMaxMetadataBytes = 65536;
constexpr qint64 kMaxFileBytes = 67108864;

// Returns false so that a caller can set the message and leave in one statement; error must not be
// null.
bool fail(QString *error, const char *message)
{
    *error = QString::fromLatin1(message);
    return false;
}

bool insideRoot(const QFileInfo &info, const QString &root)
{
    // The resolved path is compared, so a link in a parent folder that leads outside is noticed.
    // The added slash matters: with root "/p/1.0", "/p/1.0-old/x" does not pass. A missing file
    // resolves to an empty path and fails.
    return info.canonicalFilePath().startsWith(root + QLatin1Char('/'));
}

// Reads the inventory files named by the manifest; false with the message of
// the first bad one.
bool readInventory(const QJsonArray &records, const QString &root, const QDir &dir, PackageFiles *files,
                   QString *error)
{
    // A record that is not an object, or has no text path, yields an empty path, which the path
    // rule refuses.
    for (const QJsonValue &record : records) {
        const QString path = record.toObject().value(QLatin1String("path")).toString();
        if (!isSafeRelativePath(path))
            return fail(error, "Unsafe installed file path");
        const QFileInfo info(dir.filePath(path));
        QByteArray bytes;
        if (info.isSymLink() || !insideRoot(info, root)
            || !readRegularFile(info.filePath(), kMaxFileBytes, LastLink::Refuse, &bytes))
            return fail(error, "Installed payload missing or linked");
        files->insert(path, bytes);
    }
    return true;
}

// Every entry but plain folders, hidden ones included, links never followed.
// Each must be a regular file: a pipe or socket under an expected name (the
// runtime manifest's, say) would hold up whoever opens it next.
bool onlyExpectedEntries(const QString &root, const QDir &dir, const PackageFiles &files)
{
    // The host platform's runtime manifest may be present without being in the inventory; one for
    // another platform is refused unless listed.
    const QString runtime = QStringLiteral("payload/%1/runtime.json").arg(hostPlatform());
    QDirIterator it(dir.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A linked folder does not pass here and is refused by the next test.
        if (info.isDir() && !info.isSymLink())
            continue;
        if (info.isSymLink() || !insideRoot(info, root) || !isRegularFileEntry(info.filePath()))
            return false;
        const QString rel = dir.relativeFilePath(info.absoluteFilePath());
        if (!files.contains(rel) && rel != QLatin1String("plugin.json") && rel != QLatin1String("signature.json")
            && rel != runtime)
            return false;
    }
    return true;
}

} // namespace

bool verifyInstalledVersion(const QString &versionDir, const QString &trustStorePath, PackageInfo *out,
                            QString *error)
{
    *out = PackageInfo();
    // Resolved once at the start, because the later prefix tests compare resolved paths with this
    // text.
    const QString root = QFileInfo(versionDir).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return fail(error, "Installed version directory missing");
    const QDir dir(root);

    QByteArray manifestBytes;
    QByteArray signatureBytes;
    if (!readRegularFile(dir.filePath(QStringLiteral("plugin.json")), kMaxMetadataBytes, LastLink::Refuse,
                         &manifestBytes)
        || !readRegularFile(dir.filePath(QStringLiteral("signature.json")), kMaxMetadataBytes, LastLink::Refuse,
                            &signatureBytes))
        return fail(error, "Installed package metadata missing");

    // Bytes that do not parse give a null document, which the object test below turns into a
    // failure.
    const QJsonDocument document = QJsonDocument::fromJson(manifestBytes);
    const QJsonObject manifest = document.object();
    if (!document.isObject() || !manifest.value(QLatin1String("files")).isArray())
        return fail(error, "Installed manifest is invalid");

    auto files = std::make_shared<PackageFiles>();
    if (!readInventory(manifest.value(QLatin1String("files")).toArray(), root, dir, files.get(), error))
        return false;
    if (!onlyExpectedEntries(root, dir, *files))
        return fail(error, "Unexpected or linked installed file");
    // Must run before the signature check, which is handed the same out.
    if (!checkPackageManifest(manifest, files, out, error, hostPlatform()))
        return false;
    // The signature check gets the manifest bytes exactly as read, not a new serialization of the
    // parsed object.
    if (!verifyPackageSignature(manifestBytes, signatureBytes, trustStorePath, *out, error, &out->publicKey))
        return false;
    // Attached only after the last check. Callers should use out only when the result is true,
    // since earlier steps may have written to it.
    out->files = std::move(files);
    error->clear();
    return true;
}

bool writePackagePayload(const PackageInfo &info, const QString &versionDir, QString *error)
{
    const QFileInfo target(versionDir);
    // mkpath also succeeds for an existing folder, so existence is tested first. The link test
    // catches a dangling link, for which exists() is false.
    if (target.exists() || target.isSymLink() || !QDir().mkpath(versionDir))
        return fail(error, "Cannot create new version directory");
    const QDir dir(versionDir);
    // A package without a file map leaves an empty directory and counts as success.
    if (!info.files)
        return true;
    for (auto it = info.files->cbegin(); it != info.files->cend(); ++it) {
        if (!isSafeRelativePath(it.key()))
            return fail(error, "Cannot create package payload directory");
        const QString path = dir.filePath(it.key());
        if (!QDir().mkpath(QFileInfo(path).path()))
            return fail(error, "Cannot create package payload directory");
        // A failure stops the loop; the directory and the files written before it stay on disk.
        if (!writeFileAtomically(path, it.value()))
            return fail(error, "Cannot write package payload");
    }
    return true;
}

} // namespace vl::plugins
