// Definition parse: the input is cut at zero bytes into the main file, an
// include beside it and one in projectCfg/. A main file that may include
// another (it names #include, or is UTF-16, where that name is not found
// byte for byte) is written with its includes into a temporary folder that
// is removed after every run; includes resolve only inside that folder, so
// nothing outside it is read or written. Any other main file is parsed from
// memory, with nothing written. A parse throws nothing.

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

bool mayInclude(const QByteArray &main)
{
    return main.contains("#include") || main.startsWith("\xFF\xFE") || main.startsWith("\xFE\xFF");
}

void parseWithIncludes(const QList<QByteArray> &parts)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return;
    QDir(dir.path()).mkdir(QStringLiteral("projectCfg"));
    const QString main = dir.filePath(QStringLiteral("main.ini"));
    writeFile(main, parts.value(0));
    writeFile(dir.filePath(QStringLiteral("inc.ini")), parts.value(1));
    writeFile(dir.filePath(QStringLiteral("projectCfg/custom.ini")), parts.value(2));
    vl::ini::IniParser().parse(main);
}

// An empty folder that no parse writes to, for the main files parsed from memory.
const QString &emptyFolder()
{
    static const QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype end = input.indexOf('\0');
    const QByteArray main = end < 0 ? input : input.left(end);
    if (mayInclude(main))
        parseWithIncludes(input.split('\0'));
    else
        vl::ini::IniParser().parse(emptyFolder() + QStringLiteral("/main.ini"), main);
    return 0;
}
