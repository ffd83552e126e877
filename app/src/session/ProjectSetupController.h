#pragma once

// Binds a project to a real ECU: identifies the ECU behind a connection
// choice by reading its firmware signature, then finds the definition (INI)
// for that signature in the local cache, in the folder where other tuning
// software keeps definitions, or online, and caches a chosen or downloaded
// definition under its signature.
//
// One operation runs at a time (busy). The identification probe and the
// folder search run on the global thread pool; the availability checks and
// the download run on this object's thread through its own network manager.
// Every asynchronous step remembers the generation it started in; reset and
// cancel advance it first, so a result that arrives afterwards changes
// nothing. All public operations run on the object's thread (the GUI
// thread).
//
// Instances: "ProjectSetup" for the new-project wizard, the application
// controller's definitionRecovery for the signature-mismatch dialog, and
// short-lived ones that install a definition into a project.

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkReply;

class ProjectSetupController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString signature READ signature NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString definitionPath READ definitionPath NOTIFY changed)
    Q_PROPERTY(bool downloadAvailable READ downloadAvailable NOTIFY changed)

public:
    using DownloadUrlProvider = std::function<QStringList(const QString &)>;

    // Largest definition file accepted on every path.
    static constexpr qint64 kMaxDefinitionSize = 16LL * 1024 * 1024;

    // The result of one identification probe.
    struct ProbeResult {
        QString signature; // trimmed; empty on failure
        QString error;     // empty on success
    };

    // An empty provider gives the default download addresses; an empty
    // external folder gives other tuning software's folder under the home
    // folder.
    explicit ProjectSetupController(const QString &cacheDirectory, QObject *parent = nullptr,
                                    DownloadUrlProvider downloadUrlProvider = {},
                                    const QString &externalDefinitionDirectory = {});
    ~ProjectSetupController() override;

    bool busy() const { return m_busy; }
    QString signature() const { return m_signature; }
    QString status() const { return m_status; }
    QString definitionPath() const { return m_definitionPath; }
    bool downloadAvailable() const { return !m_downloadUrl.isEmpty(); }
    QString cacheDirectory() const { return m_cacheDirectory; }
    QString externalDefinitionDirectory() const { return m_externalDefinitionDirectory; }

    void setDownloadUrlProvider(DownloadUrlProvider provider);
    void setSignature(const QString &signature);

    Q_INVOKABLE void reset();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void identify(const QVariantMap &connection);
    Q_INVOKABLE void findDefinition();
    Q_INVOKABLE QString cacheDefinition(const QString &path) const;
    Q_INVOKABLE bool matchesDefinition(const QString &signature) const;
    Q_INVOKABLE void downloadDefinition();

    // The identification probe: opens the transport of the connection map,
    // reads the signature and closes it again. Blocks; runs on a pool thread.
    static ProbeResult probeEcu(const QVariantMap &connection);
    // The first definition in folder (and its subfolders) whose signature is
    // exactly signature; empty when none or when stop was set.
    static QString searchExternalDefinitions(const QString &folder, const QString &signature,
                                             std::shared_ptr<std::atomic_bool> stop);
    // The addresses of the definition services for a signature.
    static QStringList defaultDownloadUrls(const QString &signature);

signals:
    void changed();

private:
    void abortRunning();
    bool definitionFileMatches(const QString &path) const;
    void searchFinished(const QString &found);
    void tryNextDownloadCandidate();
    void availabilityChecked(QNetworkReply *reply, quint64 generation);
    QNetworkReply *send(const QUrl &url, bool head);

    QString m_cacheDirectory;
    QString m_externalDefinitionDirectory;
    QString m_signature;
    QString m_status;
    QString m_definitionPath;
    QString m_downloadUrl;
    QStringList m_downloadCandidates;
    DownloadUrlProvider m_downloadUrlProvider;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_activeReply;
    std::shared_ptr<std::atomic_bool> m_searchCancelled;
    quint64 m_generation = 0;
    bool m_busy = false;
};
