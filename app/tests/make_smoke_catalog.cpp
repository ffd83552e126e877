// Builds the self-test's signed test catalog: a publisher key file that the
// plug-in manager accepts and one signed package per example plug-in, all
// signed with a throwaway key of the build.
//
//   make_smoke_catalog <out dir> <key.pem> <key.hex> <publisher> <keyId>
//                      <stem>=<plug-in id>=<library>=<capability,...> ...

#include "PluginTestSigner.h"
#include "TestPackages.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

// Writes publisher.json from a public key given in hex and then builds and writes one signed
// package for each remaining argument. It stops at the first failure, so packages made before a
// bad argument stay in the folder. A malformed call ends with 2, a key, build or write that fails
// with 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's name, the five fixed arguments and at least one package make 7.
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: make_smoke_catalog <out dir> <key.pem> <key.hex> <publisher> <keyId> "
                             "<stem>=<id>=<library>=<capabilities> ...\n");
        return 2;
    }
    const QDir out(args[1]);
    QFile hex(args[3]);
    // Trimmed, so a line end after the key does no harm. A file that does not open gives an empty
    // array, which the check for 64 digits, 32 bytes in hex, refuses as well.
    const QByteArray publicKey = hex.open(QIODevice::ReadOnly) ? hex.read(128).trimmed() : QByteArray();
    if (publicKey.size() != 64 || !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "make_smoke_catalog: cannot read the key or make the folder\n");
        return 1;
    }
    const QJsonObject publisher{{"publisher", args[4]}, {"keyId", args[5]}, {"publicKey", QString::fromLatin1(publicKey)}};
    if (!writeTestFile(out.filePath("publisher.json"), QJsonDocument(publisher).toJson())) {
        std::fprintf(stderr, "make_smoke_catalog: cannot write publisher.json\n");
        return 1;
    }
    for (qsizetype i = 6; i < args.size(); ++i) {
        // "a=dev.a=a.so=x,y" gives four parts; a further equals sign, in the library's path for
        // instance, would give five and be refused.
        const QStringList parts = args[i].split(QLatin1Char('='));
        if (parts.size() != 4) {
            std::fprintf(stderr, "make_smoke_catalog: bad package argument %s\n", qPrintable(args[i]));
            return 2;
        }
        TestPackage package;
        package.library = parts[2];
        package.pem = args[2];
        package.id = parts[1];
        package.name = parts[0];
        package.capabilities = parts[3].split(QLatin1Char(','), Qt::SkipEmptyParts);
        package.publisher = args[4];
        package.keyId = args[5];
        const QByteArray bytes = buildTestPackage(package);
        if (bytes.isEmpty() || !writeTestFile(out.filePath(parts[0] + ".vlplugin"), bytes)) {
            std::fprintf(stderr, "make_smoke_catalog: cannot build %s\n", qPrintable(parts[0]));
            return 1;
        }
    }
    return 0;
}
