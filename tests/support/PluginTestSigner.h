/*
 * Builds the parts of a plug-in package that its checks read: a manifest describing a set of
 * files, a signature over the manifest's bytes and a library stub that is only a header. A caller
 * first makes the manifest, changes what its test needs, turns it into canonical bytes once, and
 * passes those same bytes to the signing step. Editing the manifest after that leaves both its
 * hash and its signature stale.
 */
#pragma once

// Signs plug-in packages for tests with the throwaway Ed25519 keys that the
// build made in its own tree (OpenSSL), and builds package manifests with a
// correct inventory for a set of files.

#include "plugins/IdentityRules.h"
#include "plugins/PackageInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

// Signs the message with the PEM private key at path; empty on failure.
inline QByteArray signEd25519(const QString &pemPath, const QByteArray &message)
{
    FILE *file = std::fopen(pemPath.toLocal8Bit().constData(), "rb");
    if (!file)
        return {};
    // A missing or malformed key gives null here, which is tested only after fclose so that the
    // file is closed on every path.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr),
                                                            &EVP_PKEY_free);
    std::fclose(file);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing and OpenSSL refuses a
    // digest named for it.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    // An Ed25519 signature is always 64 bytes; length goes in as the room in the buffer and comes
    // back as the bytes written.
    QByteArray signature(64, '\0');
    size_t length = 64;
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
        != 1)
        return {};
    return signature;
}

// The signature.json of canonical manifest bytes.
inline QByteArray signatureFile(const QString &pemPath, const QString &keyId, const QByteArray &manifestBytes)
{
    // The signature covers the prefix line plus the manifest, while manifestSha256 below covers
    // the manifest bytes alone.
    const QByteArray signature = signEd25519(pemPath, QByteArrayLiteral("VelmoraPluginManifest/v1\n") + manifestBytes);
    return vl::plugins::canonicalJson(
        {{"schema", 1},
         {"algorithm", "Ed25519"},
         {"keyId", keyId},
         {"manifestSha256", vl::plugins::sha256Hex(manifestBytes)},
         {"signature",
          QString::fromLatin1(signature.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}});
}

// A 64-bit little-endian x86-64 ELF header, enough for the platform check.
inline QByteArray fakeElfLibrary()
{
    // The literal is split after \x7F because the E of ELF is a hex digit and would be read into
    // the escape. The zero runs put the machine number at offset 7 + 11 = 18 and fill the header
    // to 7 + 11 + 2 + 44 = 64 bytes.
    QByteArray elf("\x7F" "ELF\x02\x01\x01", 7);
    elf.append(QByteArray(11, '\0'));
    elf.append(QByteArray("\x3E\x00", 2));
    elf.append(QByteArray(44, '\0'));
    return elf;
}

// A package manifest listing the given files (path -> role/platform derived
// from the folder) with a linux-x64 target whose entry is entryPath.
inline QJsonObject packageManifest(const vl::plugins::PackageFiles &files, const QString &entryPath,
                                   const QString &id = "dev.velmora.echo", const QString &publisher = "dev.velmora",
                                   const QString &keyId = "dev.velmora.test")
{
    QJsonArray inventory;
    QJsonArray dependencies;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QString role = "asset";
        QString platform = "any";
        // For payload/linux-x64/libecho.so the section between the first two slashes gives the
        // platform linux-x64. A payload file other than entryPath becomes a dependency and needs a
        // record in both lists, with the same path and platform.
        if (it.key().startsWith("payload/")) {
            platform = it.key().section('/', 1, 1);
            role = it.key() == entryPath ? "entry" : "dependency";
            if (role == "dependency")
                dependencies.append(QJsonObject{{"name", "dep"}, {"version", "1"}, {"license", "MIT"},
                                                {"path", it.key()}, {"platform", platform}});
        } else if (it.key().startsWith("licenses/")) {
            role = "license";
        }
        inventory.append(QJsonObject{{"path", it.key()}, {"bytes", double(it.value().size())},
                                     {"sha256", vl::plugins::sha256Hex(it.value())}, {"role", role},
                                     {"platform", platform}});
    }
    return {{"schema", 1},
            {"id", id},
            {"name", "Echo"},
            {"description", "Answers events"},
            {"version", "1.0.0"},
            {"publisher", QJsonObject{{"id", publisher}, {"name", "Velmora developers"}, {"keyId", keyId}}},
            {"urls", QJsonObject{{"home", "https://example.org/"}, {"help", "https://example.org/help"},
                                 {"support", "https://example.org/support"}}},
            {"host", QJsonObject{{"minimum", "0.1.0"}, {"maximumExclusive", "0.2.0"}}},
            {"abi", QJsonObject{{"major", 1}, {"minMinor", 0}}},
            {"requiredFeatures", QJsonArray{"vl.context.v1"}},
            {"optionalFeatures", QJsonArray{}},
            {"capabilities", QJsonArray{"log", "events"}},
            {"targets", QJsonArray{QJsonObject{{"platform", "linux-x64"}, {"entry", entryPath}}}},
            {"panels", QJsonArray{}},
            {"services", QJsonArray{}},
            {"settingsSchema", 0},
            {"files", inventory},
            {"dependencies", dependencies}};
}
