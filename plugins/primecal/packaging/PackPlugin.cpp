// Packs a built native plug-in into a signed .vlplugin package:
//   pack-plugin <runtime manifest> <package template> <library> <key.pem> <out.vlplugin>
// The plug-in's identity (id, name, version, ABI, features, capabilities)
// comes from its runtime manifest, the package facts (description,
// publisher, addresses, host range, panels) from the template; the library
// goes under payload/linux-x64/. The manifest is signed with the private key
// for the template's publisher key id, and the written package must pass the
// program's own verification (for the built-in publisher: against the key
// the program carries), so a key pair that does not match fails the build.

#include "PluginTestSigner.h"

#include "base/FileIo.h"
#include "base/ZipWriter.h"
#include "plugins/PackageArchive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr qint64 kMaxManifestBytes = 1024 * 1024;

QJsonObject readObject(const QString &path)
{
    const vl::FileReadResult read = vl::readFileLimited(path, kMaxManifestBytes);
    if (!read.ok)
        throw std::runtime_error(read.error.toStdString());
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error(path.toStdString() + " is not a JSON object");
    return document.object();
}

// The package manifest: the template, the runtime manifest's identity and
// the inventory of the one library.
QJsonObject packageManifest(const QJsonObject &runtime, QJsonObject manifest, const QString &entry,
                            const QByteArray &library)
{
    for (const char *key : {"id", "name", "version", "abi", "requiredFeatures", "optionalFeatures", "capabilities"})
        manifest.insert(QLatin1String(key), runtime.value(QLatin1String(key)));
    const QString platform = runtime.value(QLatin1String("platform")).toString();
    manifest.insert(QStringLiteral("targets"), QJsonArray{QJsonObject{{"platform", platform}, {"entry", entry}}});
    manifest.insert(QStringLiteral("files"),
                    QJsonArray{QJsonObject{{"path", entry},
                                           {"bytes", double(library.size())},
                                           {"sha256", vl::plugins::sha256Hex(library)},
                                           {"role", "entry"},
                                           {"platform", platform}}});
    manifest.insert(QStringLiteral("dependencies"), QJsonArray{});
    return manifest;
}

void pack(const QStringList &args)
{
    const QJsonObject runtime = readObject(args[1]);
    const QJsonObject templ = readObject(args[2]);
    const vl::FileReadResult library = vl::readFileLimited(args[3]);
    if (!library.ok)
        throw std::runtime_error(library.error.toStdString());
    const QString entry = QStringLiteral("payload/%1/%2")
                              .arg(runtime.value(QLatin1String("platform")).toString(), QFileInfo(args[3]).fileName());
    const QByteArray manifestBytes = vl::plugins::canonicalJson(packageManifest(runtime, templ, entry, library.bytes));
    const QString keyId = templ.value(QLatin1String("publisher")).toObject().value(QLatin1String("keyId")).toString();
    if (signEd25519(args[4], manifestBytes).isEmpty())
        throw std::runtime_error("cannot sign with " + args[4].toStdString());
    const QByteArray signature = signatureFile(args[4], keyId, manifestBytes);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    vl::ZipWriter zip(buffer);
    zip.addFile(QStringLiteral("plugin.json"), manifestBytes);
    zip.addFile(QStringLiteral("signature.json"), signature);
    zip.addFile(entry, library.bytes);
    zip.finish();
    QString error;
    if (!vl::writeFileAtomically(args[5], buffer.data(), &error))
        throw std::runtime_error(error.toStdString());

    vl::plugins::PackageInfo info;
    if (!vl::plugins::verifyPackageFile(args[5], QString(), &info, &error)) {
        QFile::remove(args[5]);
        throw std::runtime_error("the package does not verify: " + error.toStdString());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fputs("usage: pack-plugin <runtime manifest> <package template> <library> <key.pem> <out.vlplugin>\n",
                   stderr);
        return 2;
    }
    try {
        pack(args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pack-plugin: %s\n", e.what());
        return 1;
    }
    return 0;
}
