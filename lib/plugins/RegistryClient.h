#pragma once

// The program's client of the plug-in registry: the signed catalog (checked
// with the catalog key, never older than one already accepted), the store
// list of catalog plug-ins for this platform followed by the program's own
// packages, installs from the store (download checked against the catalog's
// size and digest, then the manager's usual checks) and ratings. Every
// accepted catalog's revoked keys are revoked in the manager's trust store.
// Views reach it as "Registry". It fetches only when asked.
//
// Every request stays on the base address's scheme, host and port
// (redirects elsewhere are refused), and every body is read only up to its
// cap. TLS peers are verified; tests add their own CA with
// setCaCertificates.
//
// Thread: the GUI thread only.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QVariantList>

class QNetworkReply;
class QNetworkRequest;

namespace vl::plugins {

class PluginManager;

class RegistryClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY changed)
    Q_PROPERTY(QVariantList plugins READ plugins NOTIFY changed)
    Q_PROPERTY(QString busy READ busy NOTIFY changed)
    Q_PROPERTY(int updates READ updates NOTIFY changed)

public:
    static constexpr qint64 kMaxCatalogBytes = 4194304;
    static constexpr qint64 kMaxDownloadBytes = 134217728;
    static constexpr qint64 kMaxRatingReplyBytes = 65536;
    static constexpr int kTransferTimeoutMs = 30000;

    RegistryClient(PluginManager *pluginManager, const QString &dataDir, const QString &appVersion,
                   QObject *parent);

    QString state() const { return state_; }
    QString error() const { return error_; }
    // What the views say while the registry is offline: the reason, as a
    // sentence that names the registry's state; empty in any other state.
    QString offlineText() const { return state_ == QLatin1String("offline") ? offlineText_ : QString(); }
    QVariantList plugins() const { return plugins_; }
    QString busy() const { return busy_; }
    int updates() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void install(const QString &id);
    Q_INVOKABLE void rate(const QString &id, int stars);
    Q_INVOKABLE QVariantList featured() const;

    static bool verifyCatalog(const QJsonObject &document, const QByteArray &key, QString *error);
    static int compareVersions(const QString &a, const QString &b);
    static QJsonObject readRegistryJson(const QString &path);
    static bool writeRegistryJson(const QString &path, const QJsonObject &object);

    // Extra certificate authorities for the registry's TLS peer (tests use a
    // throwaway CA for their 127.0.0.1 server). Verification stays on.
    void setCaCertificates(const QList<QSslCertificate> &certificates);

signals:
    void changed();
    void installed(const QString &id);

private:
    // Set on a reply whose body passed its cap; the reply was aborted.
    static constexpr char kOverCapProperty[] = "vlOverCap";

    struct Download {
        QString id;
        QString sha256;
        qint64 bytes = 0;
        QString publisher;
        QStringList capabilities; // what the catalog entry, and so the review, showed
    };

    void setError(const QString &message);
    void setOffline(const QString &reason);
    // The first version of a catalog plug-in with a file for this platform.
    static QJsonObject offeredVersion(const QJsonObject &plugin);
    QJsonObject catalogPlugin(const QString &id) const;
    // Lists the store's plug-ins again and tells the views.
    void rebuildPlugins();
    // The manager's plug-ins changed (one started, stopped, logged, was
    // installed): the list is made again, and the views are told only
    // where it reads differently, as most such changes leave it as it was.
    void managerChanged();
    // The store's list as the catalog and the manager give it now.
    QVariantList listedPlugins() const;
    QString installId();
    QString registryPath() const;
    QNetworkRequest request(const QUrl &url) const;
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body,
                        qint64 cap);
    void handleCatalog(QNetworkReply *reply);
    void applyRevocations(const QJsonObject &catalog);
    void handleDownload(QNetworkReply *reply, const Download &download);
    void handleRating(QNetworkReply *reply, const QString &id, int stars);
    bool installDownloaded(const QString &packagePath, const QString &folder, const Download &download);

    PluginManager *pluginManager;
    QString dataDir;
    QString appVersion;
    QString baseUrl;
    QByteArray catalogKey;
    // The catalog key came from VL_PLUGIN_REGISTRY_KEY and differs from the
    // built-in one: keys learnt from such a catalog are trusted for this run
    // only.
    bool catalogKeyOverridden = false;
    QNetworkAccessManager networkManager;
    QString state_ = QStringLiteral("idle");
    QString error_;
    QString offlineText_;
    QString busy_;
    QJsonObject verifiedCatalog;
    QVariantList plugins_;
    QHash<QString, int> myRatings;
    QList<QSslCertificate> extraCaCertificates;
};

} // namespace vl::plugins
