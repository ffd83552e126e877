#pragma once

// One verified plug-in package: its manifest, identity, publisher key and the
// host's entry library, plus the package files once both checks passed.

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <memory>

namespace vl::plugins {

using PackageFiles = QMap<QString, QByteArray>;

struct PackageInfo {
    QJsonObject manifest;
    QString id;
    QString version;
    QString publisher;
    QString keyId;
    QString entry;
    // The 32-byte public key that verified the signature.
    QByteArray publicKey;
    std::shared_ptr<const PackageFiles> files;
};

// The plug-in API version that package host ranges must hold.
inline constexpr char kHostApiVersion[] = "0.1.0";

// Checks everything the package manifest says against the package files
// (all but plugin.json and signature.json). Fills out on success.
bool checkPackageManifest(const QJsonObject &manifest, const std::shared_ptr<const PackageFiles> &files,
                          PackageInfo *out, QString *error, const QString &hostPlatform);

// The SHA-256 digest of the bytes as 64 lowercase hex digits.
QString sha256Hex(const QByteArray &bytes);

} // namespace vl::plugins
