// Store installs and ratings.

#include "plugins/RegistryClient.h"

#include "base/TemporaryFolder.h"
#include "base/WholeDownload.h"

#include "plugins/IdentityRules.h"
#include "plugins/ManagerFiles.h"
#include "plugins/PackageInfo.h"
#include "plugins/PluginManager.h"
#include "plugins/WireChecks.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

namespace vl::plugins {
namespace {

QStringList sorted(QStringList words)
{
    // Works on its own copy, so the caller's list keeps its order.
    words.sort();
    return words;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // An invalid address matches nothing. port() is -1 when the address names none, so an address
    // that spells out the default port differs from one that leaves it out.
    return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host() == b.host()
           && a.port() == b.port();
}

QByteArray percentEncoded(const QString &id)
{
    // Encodes "/" as "%2F", so the id stays a single segment of the request path.
    return id.toUtf8().toPercentEncoding();
}

} // namespace

void RegistryClient::install(const QString &id)
{
    // One install at a time: a second call is dropped without an error until busy_ is cleared.
    if (!busy_.isEmpty())
        return;
    // Bundled packages come first because they need no network. The loop must end after its one
    // attempt: if the manager emits changed() during the install, managerChanged() can replace the
    // very list being walked.
    for (const QVariant &item : std::as_const(plugins_)) {
        const QVariantMap entry = item.toMap();
        if (entry.value(QStringLiteral("id")).toString() != id
            || entry.value(QStringLiteral("action")).toString() != QLatin1String("installBundled"))
            continue;
        busy_ = id;
        emit changed();
        const bool ok = pluginManager && pluginManager->installBundled(id);
        busy_.clear();
        // The id is announced only on success; a failure goes through setError() with the
        // manager's own text.
        if (ok)
            emit installed(id);
        else
            setError(pluginManager ? pluginManager->error() : QString());
        emit changed();
        return;
    }

    // Each lookup gives an empty object when it finds nothing, so an unknown id runs through to
    // the single test below instead of needing a check at each step.
    const QJsonObject plugin = catalogPlugin(id);
    const QJsonObject version = offeredVersion(plugin);
    const QJsonObject file = version.value(QStringLiteral("files")).toObject().value(hostPlatform()).toObject();
    const QString path = file.value(QStringLiteral("path")).toString();
    const QJsonValue bytesValue = file.value(QStringLiteral("bytes"));
    const double bytesNumber = bytesValue.toDouble(0);
    // Only a whole number counts as a size: 12.5 turns into 12, which is not equal, so bytes
    // becomes 0 and the test below refuses it.
    const qint64 bytes = bytesValue.isDouble() && bytesNumber == double(qint64(bytesNumber)) ? qint64(bytesNumber) : 0;
    // The id names the downloaded file and the path names the request, so
    // both are checked before either is used.
    const QUrl url(baseUrl + u'/' + path);
    // The path must lie under "files/" without "..", and the finished address must still have the
    // base address's origin. The size must be from 1 to kMaxDownloadBytes, since it becomes the
    // cap of the request.
    if (plugin.isEmpty() || !isValidPluginId(id) || path.isEmpty() || path.contains(QStringLiteral(".."))
        || !path.startsWith(QStringLiteral("files/")) || bytes < 1 || bytes > kMaxDownloadBytes
        || !sameOrigin(url, QUrl(baseUrl))) {
        setError(QStringLiteral("This plugin has no download for ") + hostPlatform());
        return;
    }
    busy_ = id;
    error_.clear();
    emit changed();
    QStringList capabilities;
    for (const QJsonValue &word : version.value(QStringLiteral("capabilities")).toArray())
        capabilities.append(word.toString());
    // Size, digest, publisher and capabilities are copied now, so a refresh that ends during the
    // download cannot change what the package is compared with.
    const Download download{id, file.value(QStringLiteral("sha256")).toString(), bytes,
                            plugin.value(QStringLiteral("publisher")).toString(), capabilities};
    // The listed size is itself the cap, so a longer body is aborted as soon as the excess is
    // noticed.
    QNetworkReply *reply = send(request(url), "GET", {}, bytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, download] { handleDownload(reply, download); });
}

void RegistryClient::handleDownload(QNetworkReply *reply, const Download &download)
{
    reply->deleteLater();
    const bool overCap = reply->property(kOverCapProperty).toBool();
    // With 1000 bytes listed, up to 1001 are read; a body that is too long then differs in size
    // and is refused below.
    const QByteArray body = overCap ? QByteArray() : reply->read(download.bytes + 1);
    if (const QString cut = overCap ? QString() : vl::incompleteBody(*reply, body.size()); !cut.isEmpty()) {
        setError(QStringLiteral("Download is incomplete: ") + cut + QStringLiteral("; nothing was installed"));
        return;
    }
    // A reply stopped at the cap also carries an error, so it is let through here to get the
    // mismatch message instead of a network one.
    if (reply->error() != QNetworkReply::NoError && !overCap) {
        setError(QStringLiteral("Download failed: ") + reply->errorString());
        return;
    }
    // The digest is compared as text, so the catalog must write it in the same form as
    // sha256Hex().
    if (overCap || body.size() != download.bytes || sha256Hex(body) != download.sha256) {
        setError(QStringLiteral("The download does not match the catalog; nothing was installed"));
        return;
    }
    // Private to this download, removed with everything in it.
    const std::unique_ptr<QTemporaryDir> folder = makeTemporaryFolder();
    const QString packagePath = folder ? folder->filePath(download.id + QStringLiteral(".vlplugin")) : QString();
    QFile package(packagePath);
    if (!folder || !package.open(QIODevice::WriteOnly) || package.write(body) != body.size()) {
        setError(QStringLiteral("Cannot save the download"));
        return;
    }
    package.close();
    // The package was closed first so that its bytes are on file when the manager opens it. The
    // folder has to outlive this call, because the package and the key files are read from it. The
    // result needs no handling, as each failure has already gone through setError().
    installDownloaded(packagePath, folder->path(), download);
}

bool RegistryClient::installDownloaded(const QString &packagePath, const QString &folder, const Download &download)
{
    // The publisher's keys go to the manager before the package is inspected. They come from the
    // catalog held at this moment, so a key revoked by a refresh during the download is skipped.
    for (const QJsonValue &value : verifiedCatalog.value(QStringLiteral("publishers")).toArray()) {
        const QJsonObject publisher = value.toObject();
        if (publisher.value(QStringLiteral("id")).toString() != download.publisher)
            continue;
        for (const QJsonValue &keyValue : publisher.value(QStringLiteral("keys")).toArray()) {
            const QJsonObject key = keyValue.toObject();
            const QString keyId = key.value(QStringLiteral("keyId")).toString();
            // A key id names a file; one that is no valid key id cannot sign a
            // package either, so it is not trusted.
            if (key.value(QStringLiteral("revoked")).toBool(false) || !isValidPluginId(keyId))
                continue;
            const QString keyPath = QDir(folder).filePath(QStringLiteral("key-") + keyId + QStringLiteral(".json"));
            QJsonObject keyFile;
            keyFile.insert(QStringLiteral("keyId"), keyId);
            keyFile.insert(QStringLiteral("publicKey"), key.value(QStringLiteral("publicKey")).toString());
            keyFile.insert(QStringLiteral("publisher"), download.publisher);
            QFile file(keyPath);
            const QByteArray text = QJsonDocument(keyFile).toJson(QJsonDocument::Indented);
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
                setError(QStringLiteral("Cannot save the download"));
                return false;
            }
            file.close();
            const auto scope = catalogKeyOverridden ? PluginManager::TrustScope::ThisRun
                                                    : PluginManager::TrustScope::Stored;
            // A key trusted by an earlier install is reported as a failure whose text has "already
            // exists", and that counts as success here. If the manager's wording changes, a second
            // install from the same publisher stops at this point.
            if (!pluginManager->trustPublisher(keyPath, scope)
                && !pluginManager->error().contains(QStringLiteral("already exists"))) {
                setError(pluginManager->error());
                return false;
            }
        }
    }
    // inspectPackage(), inspected() and installInspected() work on the package the manager
    // currently holds, so they must run in this order with no other inspection between them.
    if (!pluginManager->inspectPackage(packagePath)) {
        setError(pluginManager->error());
        return false;
    }
    // The user agreed to what the catalog entry listed; a package that asks
    // for anything else (more or less) is not what was reviewed.
    if (sorted(pluginManager->inspected().value(QStringLiteral("capabilities")).toStringList())
        != sorted(download.capabilities)) {
        setError(QStringLiteral("Plugin capabilities differ from the catalog"));
        return false;
    }
    if (!pluginManager->installInspected()) {
        setError(pluginManager->error());
        return false;
    }
    // busy_ is cleared before the signal, so a slot on installed() may start the next install. The
    // changed() from rebuildPlugins() then tells the views about both the list and busy_.
    busy_.clear();
    emit installed(download.id);
    rebuildPlugins();
    return true;
}

void RegistryClient::rate(const QString &id, int stars)
{
    // Only catalog plug-ins can be rated. busy_ is not consulted, so a rating can be sent while a
    // download is running.
    if (stars < 1 || stars > 5 || catalogPlugin(id).isEmpty())
        return;
    QNetworkRequest rating =
        request(QUrl(baseUrl + QStringLiteral("/plugins/") + QString::fromLatin1(percentEncoded(id))
                     + QStringLiteral("/rating")));
    rating.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = "{\"installId\":\"" + installId().toLatin1() + "\",\"stars\":" + QByteArray::number(stars)
                            + "}";
    QNetworkReply *reply = send(rating, "POST", body, kMaxRatingReplyBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, id, stars] { handleRating(reply, id, stars); });
}

void RegistryClient::handleRating(QNetworkReply *reply, const QString &id, int stars)
{
    reply->deleteLater();
    const bool overCap = reply->property(kOverCapProperty).toBool();
    // The body is parsed even after a network error, because the registry's own error text may be
    // in it. A body over the cap parses as nothing, which leads to the general message.
    const QJsonDocument document =
        QJsonDocument::fromJson(overCap ? QByteArray() : reply->read(kMaxRatingReplyBytes + 1));
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    if (!overCap && reply->error() == QNetworkReply::NoError && answer.value(QStringLiteral("ok")).toBool(false)) {
        // Kept in memory for this run; listedPlugins() shows it as "myRating".
        myRatings.insert(id, stars);
        const QJsonValue rating =
            answer.value(QStringLiteral("plugin")).toObject().value(QStringLiteral("rating"));
        // Qt's JSON values are copies, so the changed plug-in is put back into the array and the
        // array into the catalog. The new average lasts until the next accepted catalog replaces
        // it.
        QJsonArray list = verifiedCatalog.value(QStringLiteral("plugins")).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject plugin = list.at(i).toObject();
            if (plugin.value(QStringLiteral("id")).toString() == id) {
                plugin.insert(QStringLiteral("rating"), rating);
                list.replace(i, plugin);
            }
        }
        verifiedCatalog.insert(QStringLiteral("plugins"), list);
        rebuildPlugins();
        return;
    }
    // A rating's failure is shown, but a download that is still running
    // keeps its busy mark until its own reply is handled.
    const QString text = answer.value(QStringLiteral("error")).toString();
    error_ = text.isEmpty() ? QStringLiteral("The rating could not be sent") : text;
    emit changed();
}

QString RegistryClient::installId()
{
    QJsonObject stored = readRegistryJson(registryPath());
    const QString current = stored.value(QStringLiteral("installId")).toString();
    // The length is the only test: a missing id, or one of another length, is replaced by a new
    // one.
    if (current.size() == 32)
        return current;
    // Sixteen bytes are filled as four 32-bit words and give 32 hex characters, the length tested
    // above. Another size must stay a multiple of 4, and that test must change with it.
    QByteArray random(16, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(random.data()),
                                         reinterpret_cast<quint32 *>(random.data() + random.size()));
    const QString fresh = QString::fromLatin1(random.toHex());
    // Added to the object read above, so the stored catalog sequence is kept when the file is
    // replaced.
    stored.insert(QStringLiteral("installId"), fresh);
    QDir().mkpath(dataDir);
    writeRegistryJson(registryPath(), stored);
    return fresh;
}

} // namespace vl::plugins
