// The signed catalog, the state file and the store list.

#include "plugins/RegistryClient.h"

#include "base/FileIo.h"
#include "base/RegularFile.h"
#include "base/PlaceholderHost.h"
#include "base/WholeDownload.h"
#include "plugins/Ed25519.h"
#include "plugins/IdentityRules.h"
#include "plugins/PluginBuildKeys.h"
#include "plugins/PluginManager.h"
#include "plugins/WireChecks.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslConfiguration>

#include <utility>

namespace vl::plugins {
namespace {

// setOffline() recognises this text by comparison and then leaves out its usual lead-in, so the
// unreachable case must pass this constant and not a reworded copy.
const QString kUnreachable = QStringLiteral("The plugin registry could not be reached");

QString builtInBaseUrl()
{
    // With no address configured the placeholder is returned, which refresh() detects and reports
    // as offline without sending a request.
    const QString configured = QStringLiteral(VL_PLUGIN_REGISTRY_URL_DEFAULT);
    return configured.isEmpty() ? QStringLiteral("https://plugins.velmora.invalid/api/velmora/plugins") : configured;
}

// The first version whose "files" has a member for this platform; empty
// when there is none.
qint64 versionPart(const QStringList &parts, int index)
{
    // A missing or unreadable part counts as 0, so "1.2" equals "1.2.0" and "1.x.3" reads as
    // 1.0.3.
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const qint64 value = parts.at(index).toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

RegistryClient::RegistryClient(PluginManager *pluginManager, const QString &dataDir, const QString &appVersion,
                               QObject *parent)
    : QObject(parent), pluginManager(pluginManager), dataDir(dataDir), appVersion(appVersion)
{
    // The environment variable wins whenever it is set, even over a configured build address.
    baseUrl = qEnvironmentVariableIsSet("VL_PLUGIN_REGISTRY_URL") ? qEnvironmentVariable("VL_PLUGIN_REGISTRY_URL")
                                                                   : builtInBaseUrl();
    // Request paths are appended with their own leading slash, so a base that ends in "//" loses
    // both slashes here.
    while (baseUrl.endsWith(u'/'))
        baseUrl.chop(1);
    const QByteArray keyText = qEnvironmentVariableIsSet("VL_PLUGIN_REGISTRY_KEY")
                                   ? qEnvironmentVariable("VL_PLUGIN_REGISTRY_KEY").toLatin1()
                                   : QByteArray(VL_CATALOG_KEY_HEX);
    catalogKey = QByteArray::fromHex(keyText);
    // The decoded bytes are compared, not the text, so the same key written in other letter case
    // does not count as an override.
    catalogKeyOverridden = catalogKey != QByteArray::fromHex(QByteArrayLiteral(VL_CATALOG_KEY_HEX));
    networkManager.setTransferTimeout(kTransferTimeoutMs);
    // The manager may be null. The list then treats nothing as installed and has no bundled
    // packages, which is why the uses in this file test the pointer first.
    if (pluginManager)
        connect(pluginManager, &PluginManager::changed, this, &RegistryClient::managerChanged);
    // No catalog is held yet, so this first list has only the manager's bundled packages; catalog
    // entries join it after a successful refresh().
    rebuildPlugins();
}

void RegistryClient::setCaCertificates(const QList<QSslCertificate> &certificates)
{
    // request() reads this list each time it builds a request, so certificates set here count for
    // later requests and not for one already sent.
    extraCaCertificates = certificates;
}

int RegistryClient::updates() const
{
    // Entries marked "needsApp" are not counted, even when a newer plug-in version exists, because
    // they cannot be installed with the running program version.
    return int(std::count_if(plugins_.cbegin(), plugins_.cend(), [](const QVariant &entry) {
        return entry.toMap().value(QStringLiteral("action")).toString() == QLatin1String("update");
    }));
}

QVariantList RegistryClient::featured() const
{
    QVariantList list;
    // Only entries that can be installed now are shown: a featured plug-in drops out once it is
    // installed, or while it needs a newer program.
    for (const QVariant &item : plugins_) {
        const QVariantMap entry = item.toMap();
        if (entry.value(QStringLiteral("featured")).toBool()
            && entry.value(QStringLiteral("action")).toString() == QLatin1String("install"))
            list.append(entry);
    }
    return list;
}

QJsonObject RegistryClient::offeredVersion(const QJsonObject &plugin)
{
    // The catalog's own order decides, not a version comparison: if 2.0.0 has no file for this
    // platform and 1.4.0 comes next with one, 1.4.0 is offered. An empty plug-in object falls
    // through to an empty result, so callers can chain lookups and test at the end.
    for (const QJsonValue &value : plugin.value(QStringLiteral("versions")).toArray()) {
        const QJsonObject version = value.toObject();
        if (version.value(QStringLiteral("files")).toObject().contains(hostPlatform()))
            return version;
    }
    return {};
}

void RegistryClient::setError(const QString &message)
{
    // Clearing busy_ ends the running install, so this is for install failures; handleRating()
    // sets error_ itself for that reason. state_ is left alone, since a failed install says
    // nothing about the catalog.
    error_ = message;
    busy_.clear();
    emit changed();
}

void RegistryClient::setOffline(const QString &reason)
{
    // No signal is sent from here: callers follow with rebuildPlugins(), which emits changed().
    // The reason "The plugin catalog is too large" reads in offlineText_ as "The plugin registry
    // is offline. The plugin catalog is too large."
    state_ = QStringLiteral("offline");
    error_ = reason;
    // A registry that was asked and did not answer says so in its own
    // words; any other reason is told after the state.
    offlineText_ = (reason == kUnreachable ? reason : QStringLiteral("The plugin registry is offline. ") + reason)
                   + QLatin1Char('.');
}

QString RegistryClient::registryPath() const
{
    return QDir(dataDir).filePath(QStringLiteral("plugin-registry.json"));
}

QJsonObject RegistryClient::readRegistryJson(const QString &path)
{
    // A read that fails, text that is not JSON and JSON that is not an object all give an empty
    // object. On a first run that means sequence 0 and no installId.
    QByteArray bytes;
    if (!readRegularFile(path, 65535, LastLink::Follow, &bytes))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object() : QJsonObject();
}

bool RegistryClient::writeRegistryJson(const QString &path, const QJsonObject &object)
{
    // The file is replaced as a whole and holds both "sequence" and "installId", so callers read
    // it, change one member and write the full object back; writing a fresh object would drop the
    // other member.
    return writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QNetworkRequest RegistryClient::request(const QUrl &url) const
{
    QNetworkRequest request(url);
    // A redirect may not leave the registry's scheme, host and port.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The extra authorities are added to the default ones and do not replace them. Without any,
    // the request keeps Qt's default TLS settings.
    if (!extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

QNetworkReply *RegistryClient::send(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body,
                                    qint64 cap)
{
    QNetworkRequest whole = request;
    vl::requestWholeBody(whole);
    // Any verb other than "POST" is sent as a GET, and the body is then ignored.
    QNetworkReply *reply = verb == "POST" ? networkManager.post(whole, body) : networkManager.get(whole);
    // Stop reading one byte past the cap; the handler sees the mark.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, cap] {
        // Nothing reads the reply before it finishes, so bytesAvailable() is the size received so
        // far. The mark must be set before abort(), because aborting finishes the reply and the
        // finished handler looks for the mark.
        if (reply->bytesAvailable() > cap && !reply->property(kOverCapProperty).toBool()) {
            reply->setProperty(kOverCapProperty, true);
            reply->abort();
        }
    });
    return reply;
}

void RegistryClient::refresh()
{
    // One catalog request runs at a time. handleCatalog() leaves the "loading" state on each of
    // its paths, so a later call gets through again.
    if (state_ == QLatin1String("loading"))
        return;
    // A build that names no registry keeps the placeholder address, which
    // is never looked up.
    if (isPlaceholderHost(QUrl(baseUrl))) {
        setOffline(QStringLiteral("No plugin registry is set up in this build"));
        rebuildPlugins();
        return;
    }
    state_ = QStringLiteral("loading");
    error_.clear();
    emit changed();
    QNetworkRequest catalogRequest = request(QUrl(baseUrl + QStringLiteral("/catalog")));
    catalogRequest.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Velmora/") + appVersion);
    QNetworkReply *reply = send(catalogRequest, "GET", {}, kMaxCatalogBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleCatalog(reply); });
}

void RegistryClient::handleCatalog(QNetworkReply *reply)
{
    reply->deleteLater();
    const bool overCap = reply->property(kOverCapProperty).toBool();
    // Reading one byte more than allowed tells a full body from an oversized one: 4194304 bytes
    // pass, while 4194305 fail the size test below.
    const QByteArray body = overCap ? QByteArray() : reply->read(kMaxCatalogBytes + 1);
    const QString cut = overCap ? QString() : vl::incompleteBody(*reply, body.size());
    // The order picks the most exact message. An aborted reply also carries a network error, so
    // the size is tested first, and a cut-off body is named before the general unreachable text.
    if (overCap || body.size() > kMaxCatalogBytes) {
        setOffline(QStringLiteral("The plugin catalog is too large"));
    } else if (!cut.isEmpty()) {
        setOffline(QStringLiteral("The plugin catalog download is incomplete: ") + cut);
    } else if (reply->error() != QNetworkReply::NoError) {
        setOffline(kUnreachable);
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
        QString failure;
        const QJsonObject catalog = object.value(QStringLiteral("catalog")).toObject();
        const qint64 sequence = catalog.value(QStringLiteral("sequence")).toInteger(0);
        // The whole stored object is kept, not just its sequence, because it is written back below
        // and must still hold the installId.
        QJsonObject stored = readRegistryJson(registryPath());
        // The signature comes before the sequence test, so an unsigned number is never compared or
        // stored. A failure leaves verifiedCatalog as it was, and the store goes on listing the
        // last accepted catalog.
        if (!verifyCatalog(object, catalogKey, &failure)) {
            state_ = QStringLiteral("error");
            error_ = failure;
        } else if (sequence < stored.value(QStringLiteral("sequence")).toInteger(0)) {
            state_ = QStringLiteral("error");
            error_ = QStringLiteral("The plugin catalog is older than one Velmora has already seen");
        } else {
            // An equal sequence is accepted, so the same catalog can be fetched again: with 7
            // stored, 6 is refused, while 7 and 8 pass.
            stored.insert(QStringLiteral("sequence"), sequence);
            QDir().mkpath(dataDir);
            writeRegistryJson(registryPath(), stored);
            verifiedCatalog = catalog;
            state_ = QStringLiteral("ready");
            error_.clear();
            applyRevocations(catalog);
        }
    }
    // Runs on failures too, since it also emits the changed() that tells the views about the new
    // state_ and error_.
    rebuildPlugins();
}

void RegistryClient::applyRevocations(const QJsonObject &catalog)
{
    // Call this only with a catalog that passed verifyCatalog(), as its result changes which keys
    // the manager trusts. A key counts as revoked only by its flag; one that is merely absent from
    // the catalog is not passed on.
    QList<PublisherKey> revoked;
    for (const QJsonValue &value : catalog.value(QStringLiteral("publishers")).toArray()) {
        const QJsonObject publisher = value.toObject();
        for (const QJsonValue &keyValue : publisher.value(QStringLiteral("keys")).toArray()) {
            const QJsonObject key = keyValue.toObject();
            if (key.value(QStringLiteral("revoked")).toBool(false))
                revoked.append({publisher.value(QStringLiteral("id")).toString(),
                                key.value(QStringLiteral("keyId")).toString(),
                                key.value(QStringLiteral("publicKey")).toString()});
        }
    }
    if (pluginManager && !revoked.isEmpty())
        pluginManager->revokePublisherKeys(revoked);
}

bool RegistryClient::verifyCatalog(const QJsonObject &document, const QByteArray &key, QString *error)
{
    const QJsonObject catalog = document.value(QStringLiteral("catalog")).toObject();
    // The signature is in the URL form of Base64, with "-" and "_" in place of "+" and "/". A
    // missing one decodes to nothing and fails the length test below, as an Ed25519 signature has
    // 64 bytes.
    const QByteArray signature =
        QByteArray::fromBase64Encoding(document.value(QStringLiteral("signature")).toString().toLatin1(),
                                       QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors)
            .decoded;
    if (catalog.isEmpty() || catalog.value(QStringLiteral("schema")).toInteger(0) != 1 || signature.size() != 64) {
        *error = QStringLiteral("The plugin catalog is not in a known format");
        return false;
    }
    // The signed bytes are this prefix followed by the canonical form of the "catalog" member
    // alone. Members beside it are not covered by the signature, so callers must take data only
    // from "catalog". Changing the prefix or the canonical form makes existing signatures fail.
    const QByteArray message = QByteArrayLiteral("VelmoraPluginCatalog/v1\n") + canonicalJson(catalog);
    if (!verifyEd25519(key, signature, message)) {
        *error = QStringLiteral("The plugin catalog's signature does not match the registry key");
        return false;
    }
    return true;
}

int RegistryClient::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    // Parts are compared as numbers, so 1.10.0 is newer than 1.9.3, which a text comparison would
    // get wrong. A fourth part is ignored. Callers test for exactly -1, so the result must stay
    // -1, 0 or 1.
    for (int i = 0; i < 3; ++i) {
        const qint64 x = versionPart(left, i);
        const qint64 y = versionPart(right, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QJsonObject RegistryClient::catalogPlugin(const QString &id) const
{
    // Searches the accepted catalog and not plugins_, so a bundled package that the catalog does
    // not list is not found.
    for (const QJsonValue &value : verifiedCatalog.value(QStringLiteral("plugins")).toArray()) {
        const QJsonObject plugin = value.toObject();
        if (plugin.value(QStringLiteral("id")).toString() == id)
            return plugin;
    }
    return {};
}

void RegistryClient::rebuildPlugins()
{
    // Emits even when the list is unchanged, because callers have often just altered state_,
    // error_ or busy_, which share this signal.
    plugins_ = listedPlugins();
    emit changed();
}

void RegistryClient::managerChanged()
{
    QVariantList list = listedPlugins();
    if (list == plugins_)
        return;
    plugins_ = std::move(list);
    emit changed();
}

QVariantList RegistryClient::listedPlugins() const
{
    // Only signed plug-ins count as installed here. An unsigned one with the same id leaves the
    // catalog entry at "install".
    QHash<QString, QString> installed;
    const QVariantList managed = pluginManager ? pluginManager->plugins() : QVariantList();
    for (const QVariant &item : managed) {
        const QVariantMap entry = item.toMap();
        if (entry.value(QStringLiteral("signed")).toBool())
            installed.insert(entry.value(QStringLiteral("id")).toString(),
                             entry.value(QStringLiteral("version")).toString());
    }
    QHash<QString, QString> publisherNames;
    for (const QJsonValue &value : verifiedCatalog.value(QStringLiteral("publishers")).toArray()) {
        const QJsonObject publisher = value.toObject();
        publisherNames.insert(publisher.value(QStringLiteral("id")).toString(),
                              publisher.value(QStringLiteral("name")).toString());
    }
    QVariantList list;
    QSet<QString> listed;
    for (const QJsonValue &value : verifiedCatalog.value(QStringLiteral("plugins")).toArray()) {
        const QJsonObject plugin = value.toObject();
        const QJsonObject version = offeredVersion(plugin);
        // A plug-in with no file for this platform is left out and never reaches the listed set,
        // so a bundled package with the same id can still appear below.
        if (version.isEmpty())
            continue;
        const QString id = plugin.value(QStringLiteral("id")).toString();
        const QString offered = version.value(QStringLiteral("version")).toString();
        const QString minimumApp = plugin.value(QStringLiteral("minimumApp")).toString();
        const QString installedVersion = installed.value(id);
        const bool needsApp = !minimumApp.isEmpty() && compareVersions(appVersion, minimumApp) == -1;
        // With 1.3.0 offered, no installed version gives "install" and 1.2.0 gives "update", while
        // 1.3.0 or anything newer stays "installed"; a downgrade is never offered.
        QString action = QStringLiteral("installed");
        if (installedVersion.isEmpty())
            action = QStringLiteral("install");
        else if (compareVersions(installedVersion, offered) == -1)
            action = QStringLiteral("update");
        // A plug-in that is up to date keeps "installed" even if the catalog now asks for a newer
        // program, since there is nothing to install. With program 1.9.0 and minimumApp 2.0.0, an
        // update becomes "needsApp".
        if (needsApp && action != QLatin1String("installed"))
            action = QStringLiteral("needsApp");
        const QString publisherId = plugin.value(QStringLiteral("publisher")).toString();
        const QJsonObject rating = plugin.value(QStringLiteral("rating")).toObject();
        const QJsonObject file = version.value(QStringLiteral("files")).toObject().value(hostPlatform()).toObject();
        // The catalog gives the average as tenths in a whole number, so 47 becomes 4.7. A
        // publisher without an entry is shown by its id, and a myRating of 0 means not rated in
        // this run.
        list.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), plugin.value(QStringLiteral("name")).toString()},
            {QStringLiteral("description"), plugin.value(QStringLiteral("description")).toString()},
            {QStringLiteral("publisher"), publisherNames.value(publisherId, publisherId)},
            {QStringLiteral("version"), offered},
            {QStringLiteral("installedVersion"), installedVersion},
            {QStringLiteral("action"), action},
            {QStringLiteral("minimumApp"), minimumApp},
            {QStringLiteral("featured"), plugin.value(QStringLiteral("featured")).toBool(false)},
            {QStringLiteral("downloads"), plugin.value(QStringLiteral("downloads")).toInteger(0)},
            {QStringLiteral("rating"), double(rating.value(QStringLiteral("average10")).toInteger(0)) / 10.0},
            {QStringLiteral("ratings"), rating.value(QStringLiteral("count")).toInteger(0)},
            {QStringLiteral("myRating"), myRatings.value(id, 0)},
            {QStringLiteral("capabilities"), version.value(QStringLiteral("capabilities")).toArray().toVariantList()},
            {QStringLiteral("bytes"), file.value(QStringLiteral("bytes")).toInteger(0)},
            {QStringLiteral("bundled"), false},
        });
        listed.insert(id);
    }
    const QVariantList bundled = pluginManager ? pluginManager->bundledPackages() : QVariantList();
    for (const QVariant &item : bundled) {
        const QVariantMap package = item.toMap();
        const QString id = package.value(QStringLiteral("id")).toString();
        // The catalog entry wins over a bundled package with the same id, and a package that
        // reports an error is not offered.
        if (listed.contains(id) || !package.value(QStringLiteral("error")).toString().isEmpty())
            continue;
        // The action "installBundled" makes install() take the package from the manager instead of
        // downloading it.
        list.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), package.value(QStringLiteral("name"))},
            {QStringLiteral("description"), package.value(QStringLiteral("description"))},
            {QStringLiteral("publisher"), package.value(QStringLiteral("publisher"))},
            {QStringLiteral("version"), package.value(QStringLiteral("version"))},
            {QStringLiteral("installedVersion"), installed.value(id)},
            {QStringLiteral("action"), package.value(QStringLiteral("installed")).toBool()
                                           ? QStringLiteral("installed")
                                           : QStringLiteral("installBundled")},
            {QStringLiteral("featured"), false},
            {QStringLiteral("downloads"), 0},
            {QStringLiteral("rating"), 0.0},
            {QStringLiteral("ratings"), 0},
            {QStringLiteral("myRating"), 0},
            {QStringLiteral("capabilities"), package.value(QStringLiteral("capabilities"))},
            {QStringLiteral("bytes"), 0},
            {QStringLiteral("bundled"), true},
        });
    }
    return list;
}

} // namespace vl::plugins
