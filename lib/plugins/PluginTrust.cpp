// The publisher trust store and the program's own package folder.

#include "plugins/PluginManager.h"

#include "base/FileKey.h"
#include "base/TemporaryFolder.h"
#include "plugins/IdentityRules.h"
#include "plugins/InstalledVersion.h"
#include "plugins/ManagerFiles.h"
#include "plugins/PackageArchive.h"
#include "plugins/PackageSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>

namespace vl::plugins {
namespace {

// Keeps the list of publisher keys that plug-in packages are checked against, and offers the
// packages in one folder for installation. Keys live in two places: the store file, and runKeys,
// which this code holds in memory only. Adding and revoking work on these two, and
// verificationTrustPath merges them into one file for the package check. Listing the folder checks
// each package against that file and caches the outcome under a stamp of package and trust, so a
// change to either forces a new check. Installing starts from the same list, then verifies the
// chosen file again.
QFileInfoList packageFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.vlplugin")}, QDir::Files, QDir::Name);
}

} // namespace

// Runs its checks in sequence and collects the outcome in error_; the key is added only if error_
// is still empty at the end. Nothing is stored before that point, so a refused key leaves both the
// store and runKeys as they were.
bool PluginManager::trustPublisher(const QString &path, TrustScope scope)
{
    error_.clear();
    const QJsonObject file = readJsonObject(localAbsolutePath(path));
    const QString publisher = file.value(QStringLiteral("publisher")).toString();
    const QString keyId = file.value(QStringLiteral("keyId")).toString();
    const QString publicKey = file.value(QStringLiteral("publicKey")).toString();
    // Exactly three members are accepted, so a file with an extra field is refused even if the
    // three known ones are good. The key id must pass the same rule as the publisher id, and the
    // hex text must decode to 32 bytes, that is 64 digits.
    const bool validFile = file.size() == 3 && isValidPluginId(publisher) && isValidPluginId(keyId)
                           && file.value(QStringLiteral("publicKey")).isString()
                           && publicKeyFromHex(publicKey).size() == 32;
    if (!validFile)
        error_ = QStringLiteral("Invalid public key file");

    // A store that exists but cannot be read is never replaced by a new one:
    // that would drop every key (and every revocation) it holds.
    QJsonObject store = readJsonObject(trustStorePath_);
    const bool storeExists = !trustStorePath_.isEmpty() && QFileInfo(trustStorePath_).exists();
    // Only a store file that does not exist yet starts out as an empty list with schema 1.
    if (store.isEmpty() && !storeExists)
        store = QJsonObject{{QStringLiteral("schema"), 1}, {QStringLiteral("keys"), QJsonArray()}};
    const bool storeValid =
        store.value(QStringLiteral("schema")) == QJsonValue(1) && store.value(QStringLiteral("keys")).isArray();
    if (error_.isEmpty() && !storeValid)
        error_ = QStringLiteral("Invalid trust store");

    QJsonArray keys = store.value(QStringLiteral("keys")).toArray();
    // The duplicate check depends on the scope. A key for this run is compared with the stored
    // keys and runKeys, a key to be saved with the stored ones only. So a key first trusted for
    // this run can still be saved later, but a saved key cannot be added again for the run.
    QJsonArray known = keys;
    if (scope == TrustScope::ThisRun) {
        for (const QJsonValue &key : std::as_const(runKeys))
            known.append(key);
    }
    // Publisher and key id alone make a duplicate. A different public key under a known pair is
    // refused, and so is a pair whose entry is revoked, so adding a key cannot undo its
    // revocation.
    for (const QJsonValue &key : std::as_const(known)) {
        const QJsonObject entry = key.toObject();
        if (entry.value(QStringLiteral("publisher")) == QJsonValue(publisher)
            && entry.value(QStringLiteral("keyId")) == QJsonValue(keyId))
            error_ = QStringLiteral("Publisher key already exists");
    }
    // The built-in publisher's id belongs to the built-in key; that key is
    // trusted already and needs no entry.
    if (publisher == QLatin1String(kBuiltInPublisher)) {
        // Both outcomes set an error, so no entry for this publisher gets past the check below.
        // Only the message differs.
        const bool builtIn =
            keyId == QLatin1String(kBuiltInKeyId) && publicKeyFromHex(publicKey) == builtInPublisherKey();
        error_ = builtIn ? QStringLiteral("Publisher key already exists") : reservedPublisherRefusal();
    }

    if (error_.isEmpty()) {
        const QJsonObject entry{{QStringLiteral("publisher"), publisher},
                                {QStringLiteral("keyId"), keyId},
                                {QStringLiteral("publicKey"), publicKey},
                                {QStringLiteral("revoked"), false}};
        if (scope == TrustScope::ThisRun) {
            runKeys.append(entry);
        } else {
            keys.append(entry);
            store.insert(QStringLiteral("keys"), keys);
            // The conditions run left to right: without a data folder, or if it cannot be created,
            // no write is tried. keys and store are local copies, so a failed save leaves no trace
            // in memory.
            if (dataDir.isEmpty() || !QDir().mkpath(dataDir) || !writeJsonObject(trustStorePath_, store))
                error_ = QStringLiteral("Cannot save trust store");
        }
    }
    // Sent after a failure too, since error_ may have changed.
    emit changed();
    return error_.isEmpty();
}

void PluginManager::revokePublisherKeys(const QList<PublisherKey> &revoked)
{
    // Marks matching entries and tells whether it changed one. Entries already revoked are
    // skipped, so a second call with the same keys reports no change and causes no write, no
    // signal and no stopped session. Publisher, key id and public key must all match.
    const auto revokeIn = [&revoked](QJsonArray *keys) {
        bool changedAny = false;
        for (qsizetype i = 0; i < keys->size(); ++i) {
            QJsonObject entry = keys->at(i).toObject();
            if (entry.value(QStringLiteral("revoked")) == QJsonValue(true))
                continue;
            for (const PublisherKey &key : revoked) {
                if (entry.value(QStringLiteral("publisher")) == QJsonValue(key.publisher)
                    && entry.value(QStringLiteral("keyId")) == QJsonValue(key.keyId)
                    && entry.value(QStringLiteral("publicKey")) == QJsonValue(key.publicKey)) {
                    entry.insert(QStringLiteral("revoked"), true);
                    // entry is a copy taken out of the array, so the flag takes effect only when
                    // the copy is put back.
                    keys->replace(i, entry);
                    changedAny = true;
                    break;
                }
            }
        }
        return changedAny;
    };
    if (revoked.isEmpty())
        return;
    QJsonObject store = readJsonObject(trustStorePath_);
    QJsonArray stored = store.value(QStringLiteral("keys")).toArray();
    const bool storeChanged = store.value(QStringLiteral("keys")).isArray() && revokeIn(&stored);
    // Kept as a statement of its own: joined to the line above with ||, it would be skipped
    // whenever the store had changed, and the run's keys would stay trusted.
    const bool runChanged = revokeIn(&runKeys);
    if (storeChanged) {
        store.insert(QStringLiteral("keys"), stored);
        if (!writeJsonObject(trustStorePath_, store))
            error_ = QStringLiteral("Cannot save trust store");
    }
    if (!storeChanged && !runChanged)
        return;
    // A plug-in running on a key that is no longer trusted stops now, like
    // one that the check before its next start would refuse.
    for (PluginEntry &entry : entries) {
        // Only signed entries with a live worker process matter here; a process id of 0 means
        // there is nothing to stop.
        if (!entry.isSigned || !entry.session || entry.session->processId() == 0)
            continue;
        PackageInfo installed;
        QString reason;
        if (verifyActiveVersion(entry, &installed, &reason))
            continue;
        // startRefusal looks the key up again in the store and runKeys, so this must come after
        // both were updated above.
        entry.refusal = startRefusal(entry, reason);
        entry.session->stop();
    }
    emit changed();
}

// Returns the path of the trust file to verify against. Without run keys that is the store itself,
// otherwise a merged copy in a temporary folder. If the folder or the copy cannot be made, the
// store's path is returned and the run's keys do not count for that check.
QString PluginManager::verificationTrustPath() const
{
    if (runKeys.isEmpty())
        return trustStorePath_;
    QJsonObject store{{QStringLiteral("schema"), 1}, {QStringLiteral("keys"), QJsonArray()}};
    if (QFileInfo(trustStorePath_).exists()) {
        store = readJsonObject(trustStorePath_);
        // A store the check would refuse is handed to it unchanged.
        if (!store.value(QStringLiteral("keys")).isArray())
            return trustStorePath_;
    }
    // The stored keys first; a key of this run whose publisher and key id
    // the store already names adds nothing (the store's entry, revoked or
    // not, decides).
    QJsonArray keys = store.value(QStringLiteral("keys")).toArray();
    const QJsonArray stored = keys;
    // For example, with A/k1 revoked in the store and A/k1 and B/k2 in runKeys, the result holds
    // the revoked A/k1 and B/k2.
    for (const QJsonValue &value : runKeys) {
        const QJsonObject key = value.toObject();
        const bool named = std::any_of(stored.begin(), stored.end(), [&key](const QJsonValue &other) {
            return other.toObject().value(QStringLiteral("publisher")) == key.value(QStringLiteral("publisher"))
                   && other.toObject().value(QStringLiteral("keyId")) == key.value(QStringLiteral("keyId"));
        });
        if (!named)
            keys.append(key);
    }
    store.insert(QStringLiteral("keys"), keys);
    // The folder is created once and kept in a member, so the file outlasts this call. Each later
    // call overwrites the same file with the current keys.
    if (!runTrustDir)
        runTrustDir = makeTemporaryFolder();
    if (!runTrustDir)
        return trustStorePath_;
    const QString path = runTrustDir->filePath(QStringLiteral("plugin-trust.json"));
    if (!writeJsonObject(path, store))
        return trustStorePath_;
    return path;
}

// A revoked key takes precedence over the reason the check gave.
QString PluginManager::startRefusal(const PluginEntry &entry, const QString &reason) const
{
    return isKeyRevoked(entry.publisher, entry.keyId) ? QStringLiteral("Signed with a revoked key") : reason;
}

// One revoked entry in either list is enough, even if the other list holds the same pair
// unrevoked.
bool PluginManager::isKeyRevoked(const QString &publisher, const QString &keyId) const
{
    QJsonArray keys = readJsonObject(trustStorePath_).value(QStringLiteral("keys")).toArray();
    for (const QJsonValue &key : runKeys)
        keys.append(key);
    return std::any_of(keys.begin(), keys.end(), [&](const QJsonValue &value) {
        const QJsonObject entry = value.toObject();
        return entry.value(QStringLiteral("publisher")) == QJsonValue(publisher)
               && entry.value(QStringLiteral("keyId")) == QJsonValue(keyId)
               && entry.value(QStringLiteral("revoked")) == QJsonValue(true);
    });
}

void PluginManager::setBundledPluginsDir(const QString &folder)
{
    if (folder == bundledPluginsDir_)
        return;
    bundledPluginsDir_ = folder;
    emit changed();
}

// A file without a key gets the stamp "missing;", so its later appearance changes the stamp as
// well.
QString PluginManager::fileStamp(const QFileInfo &file)
{
    // Every write of the file, in place or by a new file in its place,
    // changes its key, to the nanosecond.
    const QString key = fileKeyOf(file.absoluteFilePath());
    return (key.isEmpty() ? QStringLiteral("missing") : key) + u';';
}

// Covers both sources of trust: the store file by its key, the run's keys by their full text. With
// no store and no run keys it reads "missing;[]".
QString PluginManager::trustStamp() const
{
    return fileStamp(QFileInfo(trustStorePath_)) + QString::fromUtf8(QJsonDocument(runKeys).toJson(QJsonDocument::Compact));
}

QVariantList PluginManager::bundledPackages() const
{
    QVariantList list;
    if (bundledPluginsDir_.isEmpty())
        return list;
    const QString trust = trustStamp();
    // Filled anew from the files found now and swapped in at the end, so results for packages that
    // have left the folder are dropped.
    QHash<QString, BundledCheck> checks;
    for (const QFileInfo &file : packageFiles(bundledPluginsDir_)) {
        // A package is read and checked again only when it or the trust
        // changed since the last list: the list is asked for at every change
        // of a plug-in's state and every line it logs. An install checks
        // the package afresh whatever the list said.
        const QString stamp = fileStamp(file) + trust;
        BundledCheck check = bundledChecks_.value(file.absoluteFilePath());
        if (check.stamp != stamp) {
            check = BundledCheck{stamp, false, {}, {}};
            check.verified =
                verifyPackageFile(file.absoluteFilePath(), verificationTrustPath(), &check.package, &check.reason);
            // The list needs only the id, version and manifest, so the cached result does not hold
            // on to the package's files.
            check.package.files.reset();
        }
        checks.insert(file.absoluteFilePath(), check);
        const PackageInfo &package = check.package;
        const QString &reason = check.reason;
        if (!check.verified) {
            // A package that failed the check has no id to rely on, so its file name without the
            // last suffix stands in.
            list.append(QVariantMap{{QStringLiteral("id"), file.completeBaseName()},
                                    {QStringLiteral("name"), file.fileName()},
                                    {QStringLiteral("error"), reason}});
            continue;
        }
        bool installed = false;
        for (const PluginEntry &entry : entries) {
            // Counts as installed if a signed entry has this version or a later one. With 1.2 in
            // the folder, an installed 1.2 or 1.3 sets the flag, while 1.1 leaves it false and the
            // package can be installed as an update. Unsigned entries do not count.
            if (entry.isSigned && entry.id == package.id && !isNewerVersion(package.version, entry.version))
                installed = true;
        }
        const QJsonObject &manifest = package.manifest;
        list.append(QVariantMap{
            {QStringLiteral("id"), package.id},
            {QStringLiteral("name"), manifest.value(QStringLiteral("name")).toString()},
            {QStringLiteral("description"), manifest.value(QStringLiteral("description")).toString()},
            {QStringLiteral("version"), package.version},
            {QStringLiteral("publisher"),
             manifest.value(QStringLiteral("publisher")).toObject().value(QStringLiteral("name")).toString()},
            {QStringLiteral("capabilities"), manifest.value(QStringLiteral("capabilities")).toArray().toVariantList()},
            {QStringLiteral("installed"), installed},
            {QStringLiteral("error"), QString()},
        });
    }
    bundledChecks_ = std::move(checks);
    return list;
}

// The first list item with this id decides: its error is passed on, and a package already
// installed counts as success without any work.
bool PluginManager::installBundled(const QString &id)
{
    for (const QVariant &item : bundledPackages()) {
        const QVariantMap package = item.toMap();
        if (package.value(QStringLiteral("id")).toString() != id)
            continue;
        const QString failure = package.value(QStringLiteral("error")).toString();
        if (!failure.isEmpty()) {
            setError(failure);
            return false;
        }
        if (package.value(QStringLiteral("installed")).toBool())
            return true;
        // The list does not carry file paths, so the folder is searched again for a package that
        // verifies and has this id. If none does any more, the search ends in the error at the
        // bottom.
        for (const QFileInfo &file : packageFiles(bundledPluginsDir_)) {
            PackageInfo candidate;
            QString reason;
            if (verifyPackageFile(file.absoluteFilePath(), verificationTrustPath(), &candidate, &reason) && candidate.id == id)
                return inspectPackage(file.absoluteFilePath()) && installInspected();
        }
    }
    setError(QStringLiteral("No bundled plugin \"%1\"").arg(id));
    return false;
}

} // namespace vl::plugins
