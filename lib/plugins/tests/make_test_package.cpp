// Builds the signed test package of the echo plug-in and a trust store that
// trusts its (throwaway, third-party) publisher key:
//   make_test_package <plugin.so> <key.pem> <key.hex> <out.vlplugin> <trust.json> [<publisher> <keyId>]
// The publisher and key id default to dev.velmora and dev.velmora.test.

#include "PluginTestSigner.h"
#include "ZipBuilder.h"

#include "plugins/IdentityRules.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {

// An unreadable file and an empty one both come back as empty bytes, so main tests the content
// rather than a separate error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any existing content, and counts a short write as a failure.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as one, so five arguments give 6 and the optional pair gives 8. A
    // publisher without a key id gives 7 and is refused.
    if (args.size() != 6 && args.size() != 8) {
        std::fprintf(stderr, "usage: make_test_package <plugin.so> <key.pem> <key.hex> <out.vlplugin> <trust.json> "
                             "[<publisher> <keyId>]\n");
        return 2;
    }
    const QString publisher = args.size() == 8 ? args[6] : QStringLiteral("dev.velmora");
    const QString keyId = args.size() == 8 ? args[7] : QStringLiteral("dev.velmora.test");
    const QString entry = QStringLiteral("payload/linux-x64/plugin-echo.so");
    // This one map feeds both the manifest and the archive, so the two describe the same bytes.
    const vl::plugins::PackageFiles files{{entry, readAll(args[1])}, {"licenses/LICENSE", "Test plug-in, no licence.\n"}};
    // Trimming drops a final newline from the hex file, which would otherwise make 65 characters
    // and fail the length test below.
    const QByteArray publicKey = readAll(args[3]).trimmed();
    if (files.value(entry).isEmpty() || publicKey.size() != 64) {
        std::fprintf(stderr, "make_test_package: cannot read the library or the key\n");
        return 1;
    }
    QJsonObject manifest = packageManifest(files, entry, QStringLiteral("dev.velmora.echo"), publisher, keyId);
    // The capabilities must go in before the manifest is serialized, or the signature would not
    // cover them.
    manifest.insert("capabilities", QJsonArray{"log", "events", "ui", "project.read", "jobs"});
    const QByteArray manifestBytes = vl::plugins::canonicalJson(manifest);
    // The signature is made over the very bytes stored as plugin.json below. Serializing the
    // manifest a second time for the archive would risk a mismatch.
    const QByteArray signature = signatureFile(args[2], keyId, manifestBytes);

    testzip::Archive archive;
    // Stored, not deflated: a changed byte then reaches the digest checks.
    archive.entries << testzip::file("plugin.json", manifestBytes, 0) << testzip::file("signature.json", signature, 0);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        archive.entries << testzip::file(it.key().toUtf8(), it.value(), 0);
    // The publisher and key id are the same values given to the manifest, so the trust entry can
    // be matched to the package when either default is overridden.
    const QJsonObject trust{{"schema", 1},
                            {"keys", QJsonArray{QJsonObject{{"publisher", publisher},
                                                            {"keyId", keyId},
                                                            {"publicKey", QString::fromLatin1(publicKey)},
                                                            {"revoked", false}}}}};
    // The package is written first; if that fails, the trust store is not touched. Exit code 1
    // means a failed read or write, 2 a wrong argument count.
    if (!writeAll(args[4], archive.build()) || !writeAll(args[5], QJsonDocument(trust).toJson(QJsonDocument::Compact))) {
        std::fprintf(stderr, "make_test_package: cannot write the package\n");
        return 1;
    }
    return 0;
}
