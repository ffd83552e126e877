/*
 * Decides whether a package manifest was signed by a key that may speak for its publisher. The
 * manifest must be in canonical form and signature.json must name its digest and key id; then the
 * key is chosen, from the build for the reserved publisher and from the trust store for others,
 * and the Ed25519 signature is checked last. The signature covers the payload files only through
 * the digests in the manifest, so checkPackageManifest must have passed on the same manifest and
 * filled info.
 */
#include "plugins/PackageSignature.h"

#include "plugins/Ed25519.h"
#include "plugins/IdentityRules.h"
#include "plugins/PluginBuildKeys.h"
#include "base/RegularFile.h"
#include "plugins/WireChecks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vl::plugins {
namespace {

bool fail(QString *error, const char *message)
{
    *error = QString::fromLatin1(message);
    return false;
}

// The caller has to test ok: after a failure the result is just an empty object.
QJsonObject parseObject(const QByteArray &bytes, bool *ok)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    *ok = parseError.error == QJsonParseError::NoError && document.isObject();
    return document.object();
}

} // namespace

QByteArray publicKeyFromHex(const QString &text)
{
    // Trust-store keys must be strict: exactly 64 lowercase hex digits.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    // An empty result means refusal; an accepted key is 32 bytes long.
    if (!pattern.match(text).hasMatch())
        return {};
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray builtInPublisherKey()
{
    return QByteArray::fromHex(QByteArrayLiteral(VL_BUILTIN_PUBLISHER_KEY_HEX));
}

QString reservedPublisherRefusal()
{
    return QStringLiteral("The publisher %1 is reserved for plug-ins that ship with Velmora.")
        .arg(QLatin1String(kBuiltInPublisher));
}

bool verifyPackageSignature(const QByteArray &manifestBytes, const QByteArray &signatureBytes,
                            const QString &trustStorePath, const PackageInfo &info, QString *error,
                            QByteArray *signingKey)
{
    bool ok = false;
    const QJsonObject manifest = parseObject(manifestBytes, &ok);
    // The parsed object is written out again and compared byte for byte, so other spacing, another
    // key order or a repeated key is refused even if the values are the same.
    if (!ok || canonicalJson(manifest) != manifestBytes)
        return fail(error, "Manifest must be canonical UTF-8 JSON");
    const QJsonObject signature = parseObject(signatureBytes, &ok);
    if (!ok)
        return fail(error, "Invalid signature JSON");
    // Ties signature.json to this manifest: the key id must be the one the manifest names, and the
    // digest must be that of its exact bytes.
    if (!hasOnlyKnownKeys(signature, {"schema", "algorithm", "keyId", "manifestSha256", "signature"}, {})
        || !isNumber(signature.value(QLatin1String("schema")), 1)
        || signature.value(QLatin1String("algorithm")) != QJsonValue(QStringLiteral("Ed25519"))
        || signature.value(QLatin1String("keyId")).toString() != info.keyId
        || signature.value(QLatin1String("manifestSha256")).toString() != sha256Hex(manifestBytes))
        return fail(error, "Signature metadata mismatch");
    const QByteArray encoded = signature.value(QLatin1String("signature")).toString().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    // 64 bytes are 512 bits, which take 86 Base64 characters without padding and leave 4 bits of
    // the last one unused. Encoding the result again refuses text with those bits set, so a
    // signature has one accepted spelling.
    if (encoded.size() != 86 || !decoded || decoded.decoded.size() != 64
        || decoded.decoded.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) != encoded)
        return fail(error, "Invalid signature encoding");

    QByteArray key;
    // The trust store is not read on this branch, so a missing store does not matter to the
    // built-in publisher.
    if (info.publisher == QLatin1String(kBuiltInPublisher)) {
        // The built-in publisher is served by the built-in key alone: no
        // trust-store entry can speak for it.
        if (info.keyId != QLatin1String(kBuiltInKeyId)) {
            *error = reservedPublisherRefusal();
            return false;
        }
        key = builtInPublisherKey();
    } else {
        QByteArray bytes;
        if (!readRegularFile(trustStorePath, kMaxTrustStoreBytes, LastLink::Follow, &bytes))
            return fail(error, "Publisher trust store is missing or oversized");
        const QJsonObject store = parseObject(bytes, &ok);
        if (!ok || !hasExactKeys(store, {QStringLiteral("schema"), QStringLiteral("keys")})
            || !isNumber(store.value(QLatin1String("schema")), 1) || !store.value(QLatin1String("keys")).isArray())
            return fail(error, "Invalid publisher trust store");
        bool found = false;
        // The loop goes on after a match to find a second entry for the same publisher and key id.
        // Entries of other publishers must be well formed too: one bad entry fails the lookup.
        for (const QJsonValue &element : store.value(QLatin1String("keys")).toArray()) {
            const QJsonObject entry = element.toObject();
            if (!hasExactKeys(entry, {QStringLiteral("publisher"), QStringLiteral("keyId"), QStringLiteral("publicKey"),
                                      QStringLiteral("revoked")})
                || !entry.value(QLatin1String("revoked")).isBool())
                return fail(error, "Invalid publisher trust entry");
            if (entry.value(QLatin1String("publisher")) != QJsonValue(info.publisher)
                || entry.value(QLatin1String("keyId")) != QJsonValue(info.keyId))
                continue;
            if (entry.value(QLatin1String("revoked")).toBool() || found)
                return fail(error, "Publisher key revoked or duplicated");
            key = publicKeyFromHex(entry.value(QLatin1String("publicKey")).toString());
            if (key.isEmpty())
                return fail(error, "Invalid publisher public key");
            found = true;
        }
        if (!found)
            return fail(error, "Publisher key is not trusted");
    }
    // The fixed first line is part of what is signed, so a signature over the bare manifest bytes
    // does not verify.
    const QByteArray message = QByteArrayLiteral("VelmoraPluginManifest/v1\n") + manifestBytes;
    if (!verifyEd25519(key, decoded.decoded, message))
        return fail(error, "Invalid Ed25519 package signature");
    // Written after the last use of info, because readPackageData passes a field of the same
    // PackageInfo. A null pointer means that the caller does not want the key.
    if (signingKey)
        *signingKey = key;
    return true;
}

} // namespace vl::plugins
