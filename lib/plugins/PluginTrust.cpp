// The publisher trust store and the program's own package folder.

#include "plugins/PluginManager.h"

#include "plugins/ManagerFiles.h"
#include "plugins/PackageArchive.h"
#include "plugins/PackageSignature.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace vl::plugins {
namespace {

QFileInfoList packageFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.vlplugin")}, QDir::Files, QDir::Name);
}

} // namespace

bool PluginManager::trustPublisher(const QString &path)
{
    error_.clear();
    const QJsonObject file = readJsonObject(localAbsolutePath(path));
    const QString publisher = file.value(QStringLiteral("publisher")).toString();
    const QString keyId = file.value(QStringLiteral("keyId")).toString();
    const QString publicKey = file.value(QStringLiteral("publicKey")).toString();
    const bool validFile = file.size() == 3 && !publisher.isEmpty() && !keyId.isEmpty()
                           && file.value(QStringLiteral("publicKey")).isString()
                           && publicKeyFromHex(publicKey).size() == 32;
    if (!validFile)
        error_ = QStringLiteral("Invalid public key file");

    // A store that exists but cannot be read is never replaced by a new one:
    // that would drop every key (and every revocation) it holds.
    QJsonObject store = readJsonObject(trustStorePath_);
    const bool storeExists = !trustStorePath_.isEmpty() && QFileInfo(trustStorePath_).exists();
    if (store.isEmpty() && !storeExists)
        store = QJsonObject{{QStringLiteral("schema"), 1}, {QStringLiteral("keys"), QJsonArray()}};
    const bool storeValid =
        store.value(QStringLiteral("schema")) == QJsonValue(1) && store.value(QStringLiteral("keys")).isArray();
    if (error_.isEmpty() && !storeValid)
        error_ = QStringLiteral("Invalid trust store");

    QJsonArray keys = store.value(QStringLiteral("keys")).toArray();
    for (const QJsonValue &key : keys) {
        const QJsonObject entry = key.toObject();
        if (entry.value(QStringLiteral("publisher")) == QJsonValue(publisher)
            && entry.value(QStringLiteral("keyId")) == QJsonValue(keyId))
            error_ = QStringLiteral("Publisher key already exists");
    }

    if (error_.isEmpty()) {
        keys.append(QJsonObject{{QStringLiteral("publisher"), publisher},
                                {QStringLiteral("keyId"), keyId},
                                {QStringLiteral("publicKey"), publicKey},
                                {QStringLiteral("revoked"), false}});
        store.insert(QStringLiteral("keys"), keys);
        if (dataDir.isEmpty() || !QDir().mkpath(dataDir) || !writeJsonObject(trustStorePath_, store))
            error_ = QStringLiteral("Cannot save trust store");
    }
    emit changed();
    return error_.isEmpty();
}

QVariantList PluginManager::bundledPackages() const
{
    QVariantList list;
    if (bundledPluginsDir.isEmpty())
        return list;
    for (const QFileInfo &file : packageFiles(bundledPluginsDir)) {
        PackageInfo package;
        QString reason;
        if (!verifyPackageFile(file.absoluteFilePath(), trustStorePath_, &package, &reason)) {
            list.append(QVariantMap{{QStringLiteral("id"), file.completeBaseName()},
                                    {QStringLiteral("name"), file.fileName()},
                                    {QStringLiteral("error"), reason}});
            continue;
        }
        bool installed = false;
        for (const PluginEntry &entry : entries) {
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
    return list;
}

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
        for (const QFileInfo &file : packageFiles(bundledPluginsDir)) {
            PackageInfo candidate;
            QString reason;
            if (verifyPackageFile(file.absoluteFilePath(), trustStorePath_, &candidate, &reason) && candidate.id == id)
                return inspectPackage(file.absoluteFilePath()) && installInspected();
        }
    }
    setError(QStringLiteral("No bundled plugin \"%1\"").arg(id));
    return false;
}

} // namespace vl::plugins
