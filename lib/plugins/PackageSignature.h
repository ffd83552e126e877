#pragma once

// The second half of package verification: plugin.json is canonical,
// signature.json signs "VelmoraPluginManifest/v1\n" + plugin.json with
// Ed25519, and the key belongs to the manifest's publisher and is trusted
// (the built-in publisher, or a usable entry of the trust store). The
// built-in publisher's id is served by the built-in key only.

#include "plugins/PackageInfo.h"

#include <QByteArray>
#include <QString>

namespace vl::plugins {

inline constexpr char kBuiltInPublisher[] = "com.halvern";
inline constexpr char kBuiltInKeyId[] = "com.halvern.2026";
inline constexpr qint64 kMaxTrustStoreBytes = 65536;

// On success signingKey (when given) receives the 32-byte key that verified
// the signature.
bool verifyPackageSignature(const QByteArray &manifestBytes, const QByteArray &signatureBytes,
                            const QString &trustStorePath, const PackageInfo &info, QString *error,
                            QByteArray *signingKey = nullptr);

// Strict lowercase hex of exactly 64 digits; the 32 key bytes, else empty.
QByteArray publicKeyFromHex(const QString &text);

// The key the build carries for the built-in publisher (32 bytes).
QByteArray builtInPublisherKey();

// The refusal of any other key that names the built-in publisher.
QString reservedPublisherRefusal();

} // namespace vl::plugins
