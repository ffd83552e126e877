#pragma once

// Signed .vlplugin packages for manager and store tests: one native library
// under payload/linux-x64/, a licence, and a manifest with the asked id,
// version, name and capabilities, signed with a throwaway key of the build.

#include "PluginTestSigner.h"
#include "ZipBuilder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringList>

struct TestPackage {
    QString library;  // the native library to ship as the entry
    QString pem;      // the signing key
    QString id = QStringLiteral("dev.velmora.echo");
    QString version = QStringLiteral("1.0.0");
    QString name = QStringLiteral("Echo");
    QStringList capabilities{QStringLiteral("log"), QStringLiteral("events")};
    QString publisher = QStringLiteral("dev.velmora");
    QString keyId = QStringLiteral("dev.velmora.test");
};

inline QByteArray buildTestPackage(const TestPackage &package)
{
    QFile library(package.library);
    if (!library.open(QIODevice::ReadOnly))
        return {};
    const QString entry = QStringLiteral("payload/linux-x64/") + QFileInfo(package.library).fileName();
    const vl::plugins::PackageFiles files{{entry, library.readAll()},
                                          {QStringLiteral("licenses/LICENSE"), "Test plug-in, no licence.\n"}};
    QJsonObject manifest = packageManifest(files, entry, package.id, package.publisher, package.keyId);
    manifest.insert(QStringLiteral("version"), package.version);
    manifest.insert(QStringLiteral("name"), package.name);
    manifest.insert(QStringLiteral("capabilities"), QJsonArray::fromStringList(package.capabilities));
    const QByteArray manifestBytes = vl::plugins::canonicalJson(manifest);
    testzip::Archive archive;
    archive.entries << testzip::file("plugin.json", manifestBytes, 0)
                    << testzip::file("signature.json", signatureFile(package.pem, package.keyId, manifestBytes), 0);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        archive.entries << testzip::file(it.key().toUtf8(), it.value(), 0);
    return archive.build();
}

inline bool writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
