// Installing packages and switching versions: inspection, staging,
// activation, settings snapshots, probation and rollback.

#include "plugins/PluginManager.h"

#include "base/FileIo.h"
#include "plugins/InstalledVersion.h"
#include "plugins/ManagerFiles.h"
#include "plugins/PackageArchive.h"
#include "plugins/StagedDirectoryActivation.h"
#include "plugins/WireChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUuid>

namespace vl::plugins {
namespace {

// Manifest order and duplicates are kept, because installInspected compares two of these lists
// with != and a mere reordering counts as a change there. A missing or non-array entry gives an
// empty list, and a word that is not a string becomes an empty string.
QStringList capabilityWords(const PackageInfo &package)
{
    QStringList words;
    for (const QJsonValue &word : package.manifest.value(QStringLiteral("capabilities")).toArray())
        words.append(word.toString());
    return words;
}

// Reads the package once and checks those bytes; the digest is of the same
// bytes, so what was checked is what was hashed.
bool readVerifiedPackage(const QString &path, const QString &trustStorePath, PackageInfo *package,
                         QByteArray *digest, QString *error)
{
    QByteArray bytes;
    // When the read fails, digest keeps its old value. In installInspected that value is empty and
    // differs from the inspected digest, so a file that has gone away is reported as changed. A
    // package that reads but fails the check still gets its digest.
    if (!readPackageBytes(path, &bytes, error))
        return false;
    *digest = sha256(bytes);
    return readPackageData(bytes, trustStorePath, hostPlatform(), package, error);
}

// Both signed by the same key: key id and public key.
bool signedAlike(const PackageInfo &a, const PackageInfo &b)
{
    // Two packages without a public key do not count as alike, even when their key ids match.
    return a.keyId == b.keyId && !a.publicKey.isEmpty() && a.publicKey == b.publicKey;
}

} // namespace

// The path, the digest and the shown values are dropped together. An empty inspectedPath is what
// installInspected takes as nothing to install.
void PluginManager::clearInspection()
{
    inspected_.clear();
    inspectedPath.clear();
    inspectedDigest.clear();
}

// Checks a package without installing it and keeps what installInspected later compares against.
// Refusals are put straight into error_ rather than through setError, so that listeners get one
// notification, at the end, with the finished result.
bool PluginManager::inspectPackage(const QString &path)
{
    error_.clear();
    // The earlier result goes before anything can fail; otherwise a refused package would leave
    // the previous one ready to install.
    clearInspection();
    if (safeMode_)
        error_ = QStringLiteral("Safe mode disables installation");
    else if (pluginsDir.isEmpty())
        error_ = QStringLiteral("Plugin store unavailable");
    const QString absolute = localAbsolutePath(path);
    PackageInfo package;
    QByteArray digest;
    // error_ is tested first, so in safe mode or without a plug-in store the file is not read at
    // all.
    if (error_.isEmpty() && readVerifiedPackage(absolute, verificationTrustPath(), &package, &digest, &error_)) {
        inspectedPath = absolute;
        inspectedDigest = digest;
        QSet<QString> granted;
        const PluginEntry *installedEntry = nullptr;
        bool sameKey = false;
        for (const PluginEntry &entry : entries) {
            // A development entry with the same id grants nothing and has no key to compare.
            // Installing over it is refused later, in installInspected.
            if (!entry.isSigned || entry.id != package.id)
                continue;
            installedEntry = installedEntry ? installedEntry : &entry;
            PackageInfo installed;
            QString ignored;
            // An installed version that no longer verifies grants nothing and leaves sameKey
            // false, so each requested capability is shown as added and the key as changed.
            if (verifyActiveVersion(entry, &installed, &ignored)) {
                for (const QString &word : capabilityWords(installed))
                    granted.insert(word);
                sameKey = sameKey || signedAlike(installed, package);
            }
        }
        const QStringList capabilities = capabilityWords(package);
        QStringList added;
        for (const QString &word : capabilities) {
            // With "a" granted to the installed version and "a", "b" requested, only "b" is added.
            // For a first installation granted is empty, so the whole request is listed.
            if (!granted.contains(word))
                added.append(word);
        }
        // The hex text under publicKey is the form that installInspected expects back as
        // acceptedKey. keyChanged stays false for a first installation, since there is no key to
        // differ from.
        inspected_ = QVariantMap{
            {QStringLiteral("id"), package.id},
            {QStringLiteral("name"), package.manifest.value(QStringLiteral("name")).toString()},
            {QStringLiteral("version"), package.version},
            {QStringLiteral("publisher"), package.publisher},
            {QStringLiteral("keyId"), package.keyId},
            {QStringLiteral("publicKey"), QString::fromLatin1(package.publicKey.toHex())},
            {QStringLiteral("installedKeyId"), installedEntry ? installedEntry->keyId : QString()},
            {QStringLiteral("keyChanged"), installedEntry && !sameKey},
            {QStringLiteral("capabilities"), capabilities},
            {QStringLiteral("addedCapabilities"), added},
        };
    }
    emit changed();
    return error_.isEmpty();
}

// Reads the package again, holds it against the inspection, stages it and hands it to a
// StagedDirectoryActivation. True means that the activation was set up; the switch itself happens
// in finishActivation, which reports a later failure through setError.
bool PluginManager::installInspected(const QString &acceptedKey)
{
    error_.clear();
    const QString changedText = QStringLiteral("Inspected package changed or safe mode is active");
    if (safeMode_ || inspectedPath.isEmpty()) {
        setError(changedText);
        return false;
    }
    // One read: the bytes hashed here are the bytes checked and staged.
    PackageInfo package;
    QByteArray digest;
    QString reason;
    const bool verified = readVerifiedPackage(inspectedPath, verificationTrustPath(), &package, &digest, &reason);
    // The digest is compared before the result of the check is looked at, so that a file replaced
    // since the inspection is reported as changed even when its new contents would also fail
    // verification.
    if (digest != inspectedDigest) {
        setError(changedText);
        return false;
    }
    if (!verified) {
        setError(reason);
        return false;
    }
    // What the user agreed to must be what gets installed.
    if (package.id != inspected_.value(QStringLiteral("id")).toString()
        || package.version != inspected_.value(QStringLiteral("version")).toString()
        || package.publisher != inspected_.value(QStringLiteral("publisher")).toString()
        || capabilityWords(package) != inspected_.value(QStringLiteral("capabilities")).toStringList()) {
        setError(changedText);
        return false;
    }
    // One activation per id: a second one would overwrite the first one's pointer in the map. The
    // id is free again once finishActivation or disable takes it out.
    if (pendingActivations.contains(package.id)) {
        setError(QStringLiteral("Package installation already in progress"));
        return false;
    }
    const PluginEntry *existing = findEntry(package.id);
    // An unsigned entry, which is a development plug-in, blocks the installation of a package with
    // the same id.
    if (existing
        && (!existing->isSigned || existing->publisher != package.publisher
            || !isNewerVersion(package.version, existing->version))) {
        setError(QStringLiteral("Update requires same publisher and newer version"));
        return false;
    }
    // Another key of the same publisher may not take over an installed
    // plug-in unless the user accepted that very key.
    if (existing) {
        // When the installed version does not verify, its key cannot vouch for the update, so the
        // accepted key is needed even if both were signed alike.
        PackageInfo installed;
        QString ignored;
        const bool sameKey = verifyActiveVersion(*existing, &installed, &ignored) && signedAlike(installed, package);
        if (!sameKey && acceptedKey != QString::fromLatin1(package.publicKey.toHex())) {
            setError(QStringLiteral("Update is signed with a different key than the installed version"));
            return false;
        }
    }
    // An empty previous marks a first installation all the way through activation: no settings
    // snapshot, no probation and no version to roll back to.
    const QString previous = existing ? existing->version : QString();
    const QString versionDir = versionDirectory(package.id, package.version);
    // For version 1.2.0 this is "1.2.0.stage-" and a fresh UUID, beside the final directory. The
    // UUID keeps a new attempt apart from anything an interrupted one left behind.
    const QString staging =
        versionDir + QStringLiteral(".stage-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // exists() follows links and is false for one that leads nowhere, so a dangling link at this
    // place needs the second test.
    if (QFileInfo::exists(versionDir) || QFileInfo(versionDir).isSymLink()) {
        setError(QStringLiteral("Version already installed"));
        return false;
    }
    // From here until the activation takes over, each failure has to remove the staging directory
    // itself.
    if (!writePackagePayload(package, staging, &reason)) {
        QDir(staging).removeRecursively();
        setError(reason);
        return false;
    }
    // The runtime manifest goes in before the check below, so that the directory is verified in
    // the form it will have when activated. startPlugin later builds the same contents and accepts
    // the file as it is.
    if (writeRuntimeManifest(package, staging).isEmpty()) {
        QDir(staging).removeRecursively();
        setError(QStringLiteral("Cannot stage runtime manifest"));
        return false;
    }
    PackageInfo staged;
    // This checks the files as written to disk, where the earlier check saw only the bytes in
    // memory.
    if (!verifyInstalledVersion(staging, verificationTrustPath(), &staged, &reason)) {
        QDir(staging).removeRecursively();
        setError(reason);
        return false;
    }
    const QString id = package.id;
    const QString version = package.version;
    // The callback runs after this method has returned, so it captures copies of the id and
    // versions and no pointer to the entry, which may be gone by then.
    pendingActivations.insert(
        id, new StagedDirectoryActivation(
                staging, versionDir,
                [this, id, version, previous](bool ok, const QString &message) {
                    finishActivation(id, version, previous, ok, message);
                },
                this));
    // The inspection is used up. The earlier failures leave it in place, so the call can be
    // repeated with an accepted key.
    clearInspection();
    emit changed();
    return true;
}

// Ends an installation once the activation reports back. The id leaves the pending map first, so
// that isIdle, rollback and remove no longer see an installation in progress when listeners are
// told.
void PluginManager::finishActivation(const QString &id, const QString &version, const QString &previous, bool ok,
                                     const QString &message)
{
    pendingActivations.remove(id);
    if (!ok) {
        setError(message);
        return;
    }
    // An update finds the entry's session here, even a stopped one, and switches only after its
    // worker has ended. A first installation has no entry yet and is activated directly.
    if (PluginSession *running = session(id)) {
        stopSessionThen(running, [this, id, version, previous] { switchAfterStop(id, version, previous); });
        return;
    }
    if (!previous.isEmpty())
        probation.insert(id);
    // When activateVersion fails it has already put the old version back, so a later failure of
    // the session must not trigger another rollback.
    if (!activateVersion(id, version, previous, true))
        probation.remove(id);
}

void PluginManager::switchAfterStop(const QString &id, const QString &version, const QString &previous)
{
    // Probation is set before the start, so that watchProbation catches a state change made during
    // it. It applies to updates only, since a first installation has nothing to return to.
    if (!previous.isEmpty())
        probation.insert(id);
    if (!activateVersion(id, version, previous, true))
        probation.remove(id);
}

// Writes the plug-in's settings group as strings to a JSON file for that version. Keys are
// relative to the group, with nested ones in full such as "a/b", so restoreSettings can write them
// back under the same group.
bool PluginManager::snapshotSettings(const QString &id, const QString &version)
{
    const QString path = settingsSnapshotPath(id, version);
    // If the settings file does not open, the snapshot fails. An empty one would later be restored
    // in place of the real settings.
    if (!QDir().mkpath(QFileInfo(path).path()) || !settingsFileOpens(settingsPath()))
        return false;
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(settingsGroupName(id));
    QJsonObject values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key).toString());
    settings.endGroup();
    return writeJsonObject(path, QJsonObject{{QStringLiteral("schema"), 1}, {QStringLiteral("values"), values}});
}

// Version 1.2.0 of com.example.tool goes to plugin-settings-snapshots/com.example.tool/1.2.0.json.
// There is one file per version, so a later snapshot of the same version replaces the earlier one.
QString PluginManager::settingsSnapshotPath(const QString &id, const QString &version) const
{
    return QDir(dataDir).filePath(QStringLiteral("plugin-settings-snapshots/%1/%2.json").arg(id, version));
}

// Makes an installed version the active one: verify, snapshot the settings, change the entry, save
// the registry, start. A failed save or start puts the old entry back, or erases a new one.
bool PluginManager::activateVersion(const QString &id, const QString &version, const QString &previous,
                                    bool enabled, bool snapshotPrevious)
{
    PackageInfo package;
    QString reason;
    if (!verifyInstalledVersion(versionDirectory(id, version), verificationTrustPath(), &package, &reason)) {
        setError(reason);
        return false;
    }
    if (package.id != id) {
        emit changed();
        return false;
    }
    PluginEntry *entry = findEntry(id);
    std::optional<PluginEntry> copy;
    if (entry) {
        // Taken under the old version's name before the new version runs, because both use the
        // same settings group.
        if (snapshotPrevious && !previous.isEmpty() && !snapshotSettings(id, previous)) {
            setError(QStringLiteral("Cannot snapshot settings"));
            return false;
        }
        // The copy is the undo state for both failures below, so it must be taken before the first
        // field changes.
        copy = *entry;
    } else {
        PluginEntry fresh;
        fresh.id = id;
        fresh.isSigned = true;
        entry = &addEntry(std::move(fresh));
    }
    entry->name = package.manifest.value(QStringLiteral("name")).toString();
    entry->version = version;
    entry->previous = previous;
    entry->enabled = enabled;
    entry->publisher = package.publisher;
    entry->keyId = package.keyId;
    // The entry is put back so that memory again matches the registry file, which still names the
    // old version.
    if (!saveRegistry()) {
        if (copy)
            *entry = *copy;
        else
            eraseEntry(id);
        setError(QStringLiteral("Cannot switch active version"));
        return false;
    }
    // Cleared so that whatever error_ holds after the start comes from the start itself.
    error_.clear();
    if (enabled && !startPlugin(*entry)) {
        // The cause is copied first, since starting the old version again can overwrite error_. If
        // startPlugin left no text, the session's own error is used.
        QString why = error_;
        if (why.isEmpty() && entry->session)
            why = entry->session->error();
        if (copy) {
            *entry = *copy;
            // The file already names the new version, so undoing the switch in memory needs a
            // second save.
            saveRegistry();
            if (copy->enabled)
                startPlugin(*entry);
        } else {
            eraseEntry(id);
            saveRegistry();
        }
        setError(QStringLiteral("New version could not start: %1").arg(why));
        return false;
    }
    emit changed();
    return error_.isEmpty();
}

// Ends an update's probation at the first Ready or Failed state; other states leave it running.
// wireSession connects this to the state changes of each session.
void PluginManager::watchProbation(PluginSession *session, PluginSession::State state)
{
    for (const PluginEntry &entry : entries) {
        if (entry.session != session || !probation.contains(entry.id))
            continue;
        const QString id = entry.id;
        if (state == PluginSession::Ready) {
            probation.remove(id);
        } else if (state == PluginSession::Failed) {
            // Probation ends before the rollback is queued, so a second failure cannot queue
            // another one. The rollback waits for the event loop because this code runs inside the
            // session's own signal and rollback stops that session.
            probation.remove(id);
            QTimer::singleShot(0, this, [this, id] { rollback(id); });
        }
        return;
    }
}

// True means that the rollback has begun. It goes on in finishRollback when the worker has ended,
// and errors from there arrive through setError.
bool PluginManager::rollback(const QString &id)
{
    if (pendingActivations.contains(id)) {
        setError(QStringLiteral("Package installation in progress"));
        return false;
    }
    error_.clear();
    for (PluginEntry &entry : entries) {
        if (entry.id != id || !entry.isSigned || entry.previous.isEmpty())
            continue;
        PackageInfo package;
        QString reason;
        // The earlier version is verified while the current one still runs, so a damaged one does
        // not cost the user a working plug-in.
        if (!verifyInstalledVersion(versionDirectory(id, entry.previous), verificationTrustPath(), &package,
                                    &reason)) {
            setError(reason);
            return false;
        }
        // The two versions change places. With 1.2.0 active and 1.1.0 previous, the result is
        // 1.1.0 active and 1.2.0 previous, so a second rollback goes forward again.
        const QString target = entry.previous;
        const QString current = entry.version;
        stopSessionThen(entry.session, [this, id, target, current] { finishRollback(id, target, current); });
        return true;
    }
    setError(QStringLiteral("No verified rollback version"));
    return false;
}

// Replaces the plug-in's settings group with a version's snapshot. The snapshot's form and the
// settings file are both checked before anything is removed.
bool PluginManager::restoreSettings(const QString &id, const QString &version)
{
    const QJsonObject snapshot = readJsonObject(settingsSnapshotPath(id, version));
    if (snapshot.value(QStringLiteral("schema")) != QJsonValue(1) || !snapshot.value(QStringLiteral("values")).isObject())
        return false;
    const QJsonObject values = snapshot.value(QStringLiteral("values")).toObject();
    // A file that may not be replaced stays as it is (FileIo.h).
    if (!settingsFileRefusal(settingsPath()).isEmpty())
        return false;
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(settingsGroupName(id));
    // With a group open, an empty key removes the whole group. Keys that only the other version
    // had would otherwise remain among the restored ones.
    settings.remove(QString());
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value().isString() ? it.value().toString() : QString());
    settings.endGroup();
    // The sync makes QSettings write now, so that the status below covers the write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Runs once the worker has ended. The target's snapshot is checked first, because a rollback
// without it must stop before any settings are touched.
void PluginManager::finishRollback(const QString &id, const QString &target, const QString &current)
{
    // The current version's settings are kept before the target's replace
    // them, so that rolling forward again finds them.
    if (!readJsonObject(settingsSnapshotPath(id, target)).value(QStringLiteral("values")).isObject()) {
        setError(QStringLiteral("Cannot restore settings"));
        return;
    }
    if (!snapshotSettings(id, current)) {
        setError(QStringLiteral("Cannot snapshot settings"));
        return;
    }
    if (!restoreSettings(id, target)) {
        setError(QStringLiteral("Cannot restore settings"));
        return;
    }
    // No snapshot is taken in this call: the settings are the target's by now and would be saved
    // under the current version's name, over the snapshot made above.
    if (!activateVersion(id, target, current, true, false)) {
        // The current version stays active (and runs again when it was
        // enabled); it gets its own settings back.
        const QString reason = error_;
        restoreSettings(id, current);
        setError(reason);
    }
}

} // namespace vl::plugins
