#pragma once

// The one object of the program that knows which plug-ins exist and runs
// them: installed plug-ins from verified packages (kept in
// plugins/registry.json) and unsigned development plug-ins, one worker
// session each. It inspects and installs packages through a staging
// directory, switches and rolls back versions with a snapshot of the
// plug-in's settings, keeps the publisher trust store and lists the
// program's own package folder. Views reach it as "Plugins".
//
// Failures come back as a false result with the text in `error`, followed
// by `changed`. Operations that must wait for a worker to end return at once
// and finish on a later turn of the event loop (25 ms polls).
//
// Thread: the GUI thread only.

#include "plugins/PackageInfo.h"
#include "plugins/PluginSession.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace vl::plugins {

class StagedDirectoryActivation;

// One publisher key as the trust store and the catalog name it: publisher
// id, key id and the public key as 64 lower-case hexadecimal digits.
struct PublisherKey {
    QString publisher;
    QString keyId;
    QString publicKey;
};

class PluginManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList plugins READ plugins NOTIFY changed)
    Q_PROPERTY(bool safeMode READ safeMode CONSTANT)
    Q_PROPERTY(bool developmentEnabled READ developmentEnabled CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantMap inspected READ inspected NOTIFY changed)

public:
    static constexpr int kMaxPlugins = 32;
    static constexpr int kMaxLogCharacters = 16384;

    PluginManager(const QString &workerPath, bool developmentEnabled, bool safeMode, QObject *parent,
                  const QString &dataDir);
    ~PluginManager() override;

    // The folder of the packages that ship with the program. Setting it
    // announces `changed`, so every list built from those packages (the
    // store's among them) is built again.
    void setBundledPluginsDir(const QString &folder);
    QString bundledPluginsDir() const { return bundledPluginsDir_; }

    QVariantList plugins() const;
    bool safeMode() const { return safeMode_; }
    bool developmentEnabled() const { return developmentEnabled_; }
    QString error() const { return error_; }
    QVariantMap inspected() const { return inspected_; }

    // Lifecycle.
    Q_INVOKABLE bool loadDevelopment(const QString &path);
    Q_INVOKABLE bool enable(const QString &id);
    Q_INVOKABLE void disable(const QString &id);
    Q_INVOKABLE bool restart(const QString &id);
    Q_INVOKABLE bool remove(const QString &id, bool keepSettings);
    Q_INVOKABLE bool remove(const QString &id) { return remove(id, true); }
    Q_INVOKABLE void stopAll();
    Q_INVOKABLE bool requestShutdown();

    // Installation and versions. An update signed with another key than
    // the installed version's (`inspected` says "keyChanged") installs only
    // when the call names the new key: acceptedKey equal to the inspected
    // "publicKey", which the user confirmed.
    Q_INVOKABLE bool inspectPackage(const QString &path);
    Q_INVOKABLE bool installInspected() { return installInspected(QString()); }
    Q_INVOKABLE bool installInspected(const QString &acceptedKey);
    Q_INVOKABLE bool rollback(const QString &id);

    // Publisher trust and the package folder. A key trusted for this run is
    // used by every check of this manager but never written to the store.
    enum class TrustScope { Stored, ThisRun };
    Q_INVOKABLE bool trustPublisher(const QString &path) { return trustPublisher(path, TrustScope::Stored); }
    bool trustPublisher(const QString &path, TrustScope scope);
    // Marks each trusted key that equals one of these (publisher, key id and
    // public key) revoked, and stops the running plug-ins whose version no
    // longer verifies.
    void revokePublisherKeys(const QList<PublisherKey> &keys);
    Q_INVOKABLE QVariantList bundledPackages() const;
    Q_INVOKABLE bool installBundled(const QString &id);

    // Used by the other plug-in services and the self-test.
    PluginSession *session(const QString &id) const;
    bool isIdle() const;
    bool saveRegistry();
    QString versionDirectory(const QString &id, const QString &version) const;
    QString trustStorePath() const { return trustStorePath_; }
    QString settingsSnapshotPath(const QString &id, const QString &version) const;

signals:
    void changed();
    void sessionAdded(vl::plugins::PluginSession *session);
    void shutdownFinished();
    // A plug-in asks to be shown.
    void activationRequested(const QString &id);
    // The registry file did not read and was kept aside before anything
    // could write it: which file, why and where (base/UnreadableFile.h).
    void registrySetAside(const QString &note);

private:
    QString bundledPluginsDir_;
    struct PluginEntry {
        QString manifestPath;
        QString id;
        QString name;
        QString logs;
        QPointer<PluginSession> session;
        bool isSigned = false;
        bool enabled = false;
        QString version;
        QString previous;
        QString publisher;
        QString keyId;
        // Why the installed version was last refused a start; empty once it
        // starts.
        QString refusal;
    };
    using Continuation = std::function<void()>;

    PluginEntry *findEntry(const QString &id);
    PluginEntry *findSignedEntry(const QString &id);
    void setError(const QString &message);
    void loadRegistry();
    bool startPlugin(PluginEntry &entry);
    QString writeRuntimeManifest(const PackageInfo &package, const QString &versionDir) const;
    PluginEntry &addEntry(PluginEntry entry);
    void eraseEntry(const QString &id);
    void wireSession(PluginEntry &entry);
    void appendLog(PluginSession *session, quint32 level, const QString &message);
    void stopSessionThen(PluginSession *session, Continuation continuation);
    void finishRemove(const QString &id, bool keepSettings);
    QString settingsPath() const;

    void clearInspection();
    bool verifyActiveVersion(const PluginEntry &entry, PackageInfo *installed, QString *reason) const;
    QString startRefusal(const PluginEntry &entry, const QString &reason) const;
    QString verificationTrustPath() const;
    bool isKeyRevoked(const QString &publisher, const QString &keyId) const;
    void finishActivation(const QString &id, const QString &version, const QString &previous, bool ok,
                          const QString &message);
    void switchAfterStop(const QString &id, const QString &version, const QString &previous);
    bool activateVersion(const QString &id, const QString &version, const QString &previous, bool enabled,
                         bool snapshotPrevious = true);
    bool snapshotSettings(const QString &id, const QString &version);
    bool restoreSettings(const QString &id, const QString &version);
    void watchProbation(PluginSession *session, PluginSession::State state);
    // Tells shutdownFinished once nothing runs any more, after a close
    // request that had to wait.
    void checkShutdownSoon();
    void finishRollback(const QString &id, const QString &target, const QString &current);

    std::vector<PluginEntry> entries;
    const QString workerPath;
    QString error_;
    const QString dataDir;
    QString pluginsDir;
    QString trustStorePath_;
    QJsonArray runKeys; // trust-store entries of this run only
    mutable std::unique_ptr<QTemporaryDir> runTrustDir;
    QString inspectedPath;
    QByteArray inspectedDigest;
    QVariantMap inspected_;
    QSet<QString> probation;
    QHash<QString, StagedDirectoryActivation *> pendingActivations;
    const bool developmentEnabled_;
    const bool safeMode_;
    // The last list's check of each bundled package, with the state of the
    // package file and the trust it was made with.
    struct BundledCheck {
        QString stamp;
        bool verified = false;
        PackageInfo package;
        QString reason;
    };
    mutable QHash<QString, BundledCheck> bundledChecks_;
    static QString fileStamp(const QFileInfo &file);
    QString trustStamp() const;
    bool shutdownWaiting_ = false;
    bool shutdownCheckPosted_ = false;
};

} // namespace vl::plugins
