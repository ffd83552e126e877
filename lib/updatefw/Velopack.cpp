// The stand-in update framework: a package marker, a releases list, a
// checked download and an apply step that only records what it would do.

#include "updatefw/Velopack.h"

#include "base/FileIo.h"
#include "base/WholeDownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QVersionNumber>

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>

struct vpkc_update_manager_t {
    QString root;      // the package folder
    QString feedDir;   // a local feed, or empty
    QUrl feedUrl;      // an http feed on the local host, or empty
    QString packageId;
    QString version;
};

namespace {

constexpr qint64 kMarkerLimit = 64 * 1024;
constexpr qint64 kReleasesLimit = 1024 * 1024;
constexpr int kIdleTimeoutMs = 10000;
const QString kMarker = QStringLiteral("velmora-package.json");
const QString kReleases = QStringLiteral("releases.json");
const QString kApply = QStringLiteral("apply.json");

thread_local std::string t_lastError;
bool t_autoApply = true;

bool fail(const QString &message)
{
    t_lastError = message.toStdString();
    return false;
}

size_t copyOut(const std::string &text, char *buffer, size_t size)
{
    if (buffer && size > 0) {
        const size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

char *duplicate(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    char *copy = static_cast<char *>(std::malloc(size_t(utf8.size()) + 1));
    std::memcpy(copy, utf8.constData(), size_t(utf8.size()) + 1);
    return copy;
}

QString packageRoot()
{
    const QString configured = qEnvironmentVariable("VPKC_APP_ROOT");
    if (!configured.isEmpty())
        return configured;
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString packagesDir(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("packages"));
}

bool localHost(const QUrl &url)
{
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A release file name: one plain name inside the packages folder.
bool plainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

bool fetch(const vpkc_update_manager_t &manager, const QString &name, qint64 limit, QByteArray &bytes)
{
    if (!manager.feedDir.isEmpty()) {
        const vl::FileReadResult read = vl::readFileLimited(QDir(manager.feedDir).filePath(name), limit);
        if (!read.ok)
            return fail(QStringLiteral("Update feed: %1").arg(read.error));
        bytes = read.bytes;
        return true;
    }
    QUrl url = manager.feedUrl;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + name);
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(kIdleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    vl::requestWholeBody(request);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > limit) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString error = reply->errorString();
    const QByteArray body = tooLarge ? QByteArray() : reply->readAll();
    const QString cut = tooLarge || status != 200 ? QString() : vl::incompleteBody(*reply, body.size());
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200 && cut.isEmpty();
    if (ok)
        bytes = body;
    delete reply;
    if (tooLarge)
        return fail(QStringLiteral("Update feed: %1 is larger than expected").arg(name));
    if (!cut.isEmpty())
        return fail(QStringLiteral("Update feed: the download of %1 is incomplete: %2").arg(name, cut));
    if (!ok)
        return fail(QStringLiteral("Update feed: cannot download %1: %2").arg(name, error));
    return true;
}

bool readMarker(const QString &root, QString &id, QString &version)
{
    const vl::FileReadResult read = vl::readFileLimited(QDir(root).filePath(kMarker), kMarkerLimit);
    if (!read.ok)
        return fail(QStringLiteral("Update framework: no installed package in %1").arg(root));
    const QJsonObject marker = QJsonDocument::fromJson(read.bytes).object();
    id = marker.value(QLatin1String("id")).toString();
    version = marker.value(QLatin1String("version")).toString();
    if (id.isEmpty() || QVersionNumber::fromString(version).isNull())
        return fail(QStringLiteral("Update framework: the package marker in %1 is damaged").arg(root));
    return true;
}

bool writeJson(const QString &path, const QJsonObject &object)
{
    QString error;
    if (!vl::writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented), &error))
        return fail(QStringLiteral("Update framework: %1").arg(error));
    return true;
}

// Finishes an apply handed over by an earlier run: the downloaded file must
// still be the one that was checked, then the marker moves to its version.
void finishPendingApply(const QString &root)
{
    const QString applyPath = QDir(packagesDir(root)).filePath(kApply);
    const vl::FileReadResult read = vl::readFileLimited(applyPath, kMarkerLimit);
    if (!read.ok)
        return;
    QFile::remove(applyPath);
    const QJsonObject apply = QJsonDocument::fromJson(read.bytes).object();
    const QString file = apply.value(QLatin1String("file")).toString();
    const QString version = apply.value(QLatin1String("version")).toString();
    QString id;
    QString installed;
    if (!plainFileName(file) || !readMarker(root, id, installed))
        return;
    const vl::FileReadResult package = vl::readFileLimited(QDir(packagesDir(root)).filePath(file));
    if (!package.ok || sha256Hex(package.bytes) != apply.value(QLatin1String("sha256")).toString()) {
        fail(QStringLiteral("Update framework: the downloaded package %1 changed; it is not applied").arg(file));
        return;
    }
    writeJson(QDir(root).filePath(kMarker),
              QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("version"), version}});
}

struct Release {
    QString version;
    QString file;
    quint64 size = 0;
    QString sha256;
};

bool newestRelease(const QByteArray &bytes, const QString &installed, Release &best, bool &found)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject() || !document.object().value(QLatin1String("releases")).isArray())
        return fail(QStringLiteral("Update feed: releases.json is not a release list"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    QVersionNumber bestVersion = QVersionNumber::fromString(installed);
    found = false;
    for (const QJsonValue &value : document.object().value(QLatin1String("releases")).toArray()) {
        const QJsonObject entry = value.toObject();
        Release release{entry.value(QLatin1String("version")).toString(),
                        entry.value(QLatin1String("file")).toString(),
                        quint64(entry.value(QLatin1String("size")).toDouble(-1)),
                        entry.value(QLatin1String("sha256")).toString().toLower()};
        const QVersionNumber version = QVersionNumber::fromString(release.version);
        if (version.isNull() || !plainFileName(release.file) || entry.value(QLatin1String("size")).toDouble(-1) < 0
            || !hex.match(release.sha256).hasMatch())
            return fail(QStringLiteral("Update feed: release \"%1\" is incomplete").arg(release.version));
        if (QVersionNumber::compare(version, bestVersion) > 0) {
            bestVersion = version;
            best = release;
            found = true;
        }
    }
    return true;
}

void freeAsset(vpkc_asset_t *asset)
{
    if (!asset)
        return;
    for (char *text : {asset->PackageId, asset->Version, asset->Type, asset->FileName, asset->SHA1, asset->SHA256,
                       asset->NotesMarkdown, asset->NotesHtml})
        std::free(text);
    std::free(asset);
}

} // namespace

extern "C" {

void vpkc_app_set_auto_apply_on_startup(bool auto_apply)
{
    // The stand-in never applies a merely downloaded update on its own.
    t_autoApply = auto_apply;
}

void vpkc_app_run(void *)
{
    finishPendingApply(packageRoot());
}

bool vpkc_new_update_manager(const char *url_or_path, vpkc_update_options_t *, vpkc_locator_config_t *,
                             vpkc_update_manager_t **manager)
{
    if (!manager)
        return fail(QStringLiteral("Update framework: no manager to fill"));
    *manager = nullptr;
    auto created = std::make_unique<vpkc_update_manager_t>();
    created->root = packageRoot();
    if (!readMarker(created->root, created->packageId, created->version))
        return false;
    const QString feed = QString::fromUtf8(url_or_path ? url_or_path : "").trimmed();
    if (QDir::isAbsolutePath(feed)) {
        created->feedDir = feed;
    } else {
        const QUrl url(feed, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().toLower() != QLatin1String("http") || !localHost(url))
            return fail(QStringLiteral("Update framework: feed \"%1\" is neither a folder nor on this computer")
                            .arg(feed));
        created->feedUrl = url;
    }
    *manager = created.release();
    return true;
}

size_t vpkc_get_current_version(vpkc_update_manager_t *manager, char *buffer, size_t size)
{
    return copyOut(manager ? manager->version.toStdString() : std::string(), buffer, size);
}

int16_t vpkc_check_for_updates(vpkc_update_manager_t *manager, vpkc_update_info_t *update)
{
    if (!manager || !update)
        return fail(QStringLiteral("Update framework: no manager")), -1;
    QByteArray bytes;
    if (!fetch(*manager, kReleases, kReleasesLimit, bytes))
        return -1;
    Release best;
    bool found = false;
    if (!newestRelease(bytes, manager->version, best, found))
        return -1;
    if (!found)
        return 1;
    auto *asset = static_cast<vpkc_asset_t *>(std::calloc(1, sizeof(vpkc_asset_t)));
    asset->PackageId = duplicate(manager->packageId);
    asset->Version = duplicate(best.version);
    asset->Type = duplicate(QStringLiteral("Full"));
    asset->FileName = duplicate(best.file);
    asset->SHA1 = duplicate(QString());
    asset->SHA256 = duplicate(best.sha256);
    asset->Size = best.size;
    asset->NotesMarkdown = duplicate(QString());
    asset->NotesHtml = duplicate(QString());
    *update = vpkc_update_info_t{asset, nullptr, nullptr, 0, false};
    return 0;
}

bool vpkc_download_updates(vpkc_update_manager_t *manager, vpkc_update_info_t *update, vpkc_progress_callback_t,
                           void *)
{
    if (!manager || !update || !update->TargetFullRelease)
        return fail(QStringLiteral("Update framework: nothing to download"));
    const vpkc_asset_t &asset = *update->TargetFullRelease;
    const QString file = QString::fromUtf8(asset.FileName ? asset.FileName : "");
    if (!plainFileName(file))
        return fail(QStringLiteral("Update framework: the release file name is not a plain name"));
    QByteArray bytes;
    if (!fetch(*manager, file, qint64(asset.Size), bytes))
        return false;
    if (quint64(bytes.size()) != asset.Size
        || sha256Hex(bytes) != QString::fromUtf8(asset.SHA256 ? asset.SHA256 : "").toLower())
        return fail(QStringLiteral("Update framework: the downloaded package %1 does not match its checksum").arg(file));
    QDir().mkpath(packagesDir(manager->root));
    QString error;
    if (!vl::writeFileAtomically(QDir(packagesDir(manager->root)).filePath(file), bytes, &error))
        return fail(QStringLiteral("Update framework: %1").arg(error));
    return true;
}

bool vpkc_wait_exit_then_apply_updates(vpkc_update_manager_t *manager, vpkc_asset_t *asset, bool silent,
                                       bool restart, char **restart_args, size_t restart_args_count)
{
    if (!manager || !asset || !asset->FileName || !asset->Version)
        return fail(QStringLiteral("Update framework: nothing to apply"));
    const QString file = QString::fromUtf8(asset->FileName);
    if (!plainFileName(file) || !QFileInfo::exists(QDir(packagesDir(manager->root)).filePath(file)))
        return fail(QStringLiteral("Update framework: the update has not been downloaded"));
    QJsonArray arguments;
    for (size_t i = 0; i < restart_args_count; ++i)
        arguments.append(QString::fromUtf8(restart_args[i] ? restart_args[i] : ""));
    return writeJson(QDir(packagesDir(manager->root)).filePath(kApply),
                     QJsonObject{{QStringLiteral("version"), QString::fromUtf8(asset->Version)},
                                 {QStringLiteral("file"), file},
                                 {QStringLiteral("sha256"), QString::fromUtf8(asset->SHA256 ? asset->SHA256 : "")},
                                 {QStringLiteral("silent"), silent},
                                 {QStringLiteral("restart"), restart},
                                 {QStringLiteral("arguments"), arguments}});
}

void vpkc_free_update_info(vpkc_update_info_t *update)
{
    if (!update)
        return;
    freeAsset(update->TargetFullRelease);
    freeAsset(update->BaseRelease);
    for (size_t i = 0; i < update->DeltasToTargetCount; ++i)
        freeAsset(update->DeltasToTarget[i]);
    std::free(update->DeltasToTarget);
    *update = vpkc_update_info_t{};
}

void vpkc_free_update_manager(vpkc_update_manager_t *manager)
{
    delete manager;
}

size_t vpkc_get_last_error(char *buffer, size_t size)
{
    return copyOut(t_lastError, buffer, size);
}

} // extern "C"
