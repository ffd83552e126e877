// Verifying a signed plug-in package end to end (one read, ZIP directory,
// extraction, inventory digests, signature): a 20 MiB package and one at
// the 128 MiB archive limit.

#include "PluginTestSigner.h"
#include "ZipBuilder.h"

#include "plugins/PackageArchive.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kKeyDir = QStringLiteral(VL_PLUGIN_TEST_KEY_DIR);
const QString kEntry = QStringLiteral("payload/linux-x64/plugin-echo.so");

QByteArray library(qsizetype bytes)
{
    QByteArray data = fakeElfLibrary();
    QByteArray rest(bytes - data.size(), '\0');
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(rest.data()), rest.size() / 4);
    return data + rest;
}

// Writes a signed package whose payload files add up to about the given
// size (stored, so the archive is as large as its files) and a trust store.
void writePackage(const QString &dir, qsizetype payloadBytes)
{
    vl::plugins::PackageFiles files;
    const qsizetype half = payloadBytes / 2;
    files.insert(kEntry, library(half));
    files.insert("payload/linux-x64/libhelper.so", library(payloadBytes - half));
    const QByteArray manifest = vl::plugins::canonicalJson(packageManifest(files, kEntry));
    testzip::Archive archive;
    archive.entries << testzip::file("plugin.json", manifest, 0)
                    << testzip::file("signature.json",
                                     signatureFile(kKeyDir + "/thirdparty.pem", "dev.velmora.test", manifest), 0);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        archive.entries << testzip::file(it.key().toUtf8(), it.value(), 0);
    QFile package(dir + "/package.vlplugin");
    package.open(QIODevice::WriteOnly);
    package.write(archive.build());

    QFile hex(kKeyDir + "/thirdparty.hex");
    hex.open(QIODevice::ReadOnly);
    const QJsonObject store{{"schema", 1},
                            {"keys", QJsonArray{QJsonObject{{"publisher", "dev.velmora"},
                                                            {"keyId", "dev.velmora.test"},
                                                            {"publicKey", QString::fromLatin1(hex.readAll())},
                                                            {"revoked", false}}}}};
    QFile trust(dir + "/plugin-trust.json");
    trust.open(QIODevice::WriteOnly);
    trust.write(QJsonDocument(store).toJson());
}

void verifyPackage(benchmark::State &state)
{
    QTemporaryDir dir;
    // Leave room for the metadata and ZIP headers within the archive limit.
    const qsizetype bytes = state.range(0) * 1024 * 1024 - 64 * 1024;
    writePackage(dir.path(), bytes);
    for (auto _ : state) {
        vl::plugins::PackageInfo info;
        QString error;
        if (!vl::plugins::verifyPackageFile(dir.path() + "/package.vlplugin", dir.path() + "/plugin-trust.json", &info,
                                            &error)) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(info);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

} // namespace

BENCHMARK(verifyPackage)->Arg(20)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
