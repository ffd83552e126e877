// velmora-plugin-package-check PACKAGE TRUST.json [--installed]
// Verifies a plug-in package file (or, with --installed, an installed version
// directory) against a publisher trust store with the program's own checks.
// Prints the package identity as one compact JSON line and exits 0, or the
// refusal on standard error and exits 1; wrong arguments exit 2.

#include "plugins/InstalledVersion.h"
#include "plugins/PackageArchive.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if ((args.size() != 2 && args.size() != 3) || (args.size() == 3 && args[2] != QLatin1String("--installed"))) {
        std::fputs("usage: velmora-plugin-package-check PACKAGE TRUST.json [--installed]\n", stderr);
        return 2;
    }
    vl::plugins::PackageInfo info;
    QString error;
    const bool ok = args.size() == 3
                        ? vl::plugins::verifyInstalledVersion(args[0], args[1], &info, &error)
                        : vl::plugins::verifyPackageFile(args[0], args[1], &info, &error);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    const QJsonObject identity{{"entry", info.entry},
                               {"id", info.id},
                               {"keyId", info.keyId},
                               {"publisher", info.publisher},
                               {"version", info.version}};
    std::fprintf(stdout, "%s\n", QJsonDocument(identity).toJson(QJsonDocument::Compact).constData());
    return 0;
}
