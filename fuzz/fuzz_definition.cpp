// Definition parse: the input is cut at zero bytes into the main file, an
// include beside it and one in projectCfg/, written into a temporary folder
// that is removed after every run. Includes resolve only inside that folder,
// so nothing outside it is read or written. A parse throws nothing.

#include "FuzzInput.h"

#include "ini/IniParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> parts = fuzz::bytesOf(data, size).split('\0');
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    QDir(dir.path()).mkdir(QStringLiteral("projectCfg"));
    const QString main = dir.filePath(QStringLiteral("main.ini"));
    writeFile(main, parts.value(0));
    writeFile(dir.filePath(QStringLiteral("inc.ini")), parts.value(1));
    writeFile(dir.filePath(QStringLiteral("projectCfg/custom.ini")), parts.value(2));
    vl::ini::IniParser().parse(main);
    return 0;
}
