#pragma once

// The second half of package verification: plugin.json is canonical,
// signature.json signs "VelmoraPluginManifest/v1\n" + plugin.json with
// Ed25519, and the key belongs to the manifest's publisher and is trusted
// (the built-in publisher, or a usable entry of the trust store).

#include "plugins/PackageInfo.h"

#include <QByteArray>
#include <QString>

namespace vl::plugins {

inline constexpr char kBuiltInPublisher[] = "com.halvern";
inline constexpr char kBuiltInKeyId[] = "com.halvern.2026";
inline constexpr qint64 kMaxTrustStoreBytes = 65536;

bool verifyPackageSignature(const QByteArray &manifestBytes, const QByteArray &signatureBytes,
                            const QString &trustStorePath, const PackageInfo &info, QString *error);

// Strict lowercase hex of exactly 64 digits; the 32 key bytes, else empty.
QByteArray publicKeyFromHex(const QString &text);

} // namespace vl::plugins
