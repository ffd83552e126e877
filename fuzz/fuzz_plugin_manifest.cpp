// Plug-in manifests: the runtime manifest reader on a file of any bytes, and
// the package manifest check on any JSON object (with no package files).

#include "FuzzInput.h"

#include "plugins/PackageInfo.h"
#include "plugins/PluginManifest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString path = dir.filePath(QStringLiteral("plugin.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
        vl::plugins::PluginManifest manifest;
        QString error;
        vl::plugins::readRuntimeManifest(path, &manifest, &error);
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        vl::plugins::PackageInfo info;
        QString error;
        vl::plugins::checkPackageManifest(document.object(), nullptr, &info, &error, QStringLiteral("linux-x64"));
    }
    return 0;
}
