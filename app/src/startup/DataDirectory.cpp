#include "startup/DataDirectory.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A real folder (not a link) of this user's alone: nobody else can plant or
// read a file in it.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// "velmora-crashes" in the temporary folder when it is, or can be made, this
// user's private folder; else a new private folder next to it.
QString selfTestCrashDirectory()
{
    const QDir temporary(QDir::tempPath());
    const QString shared = temporary.filePath(QStringLiteral("velmora-crashes"));
    ::mkdir(QFile::encodeName(shared).constData(), 0700);
    if (isPrivateFolder(shared))
        return shared;
    QByteArray fresh = QFile::encodeName(temporary.filePath(QStringLiteral("velmora-crashes-XXXXXX")));
    if (::mkdtemp(fresh.data()))
        return QFile::decodeName(fresh);
    return QDir(dataDirectory()).filePath(QStringLiteral("crashes"));
}

} // namespace

QString dataDirectory()
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("Velmora"));
}

QString crashDirectory(bool selfTest)
{
    const QString overridden = qEnvironmentVariable("VL_CRASH_DIR");
    if (!overridden.isEmpty())
        return overridden;
    if (selfTest)
        return selfTestCrashDirectory();
    return QDir(dataDirectory()).filePath(QStringLiteral("crashes"));
}
