#include "plugins/WorkerServerName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::plugins {

namespace {

bool fits(const QString &path)
{
    return QFile::encodeName(path).size() <= kMaxSocketPath;
}

// A folder itself (not a link), of this user, that no one else may enter.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

// Made (with mode 0700) on first use and removed when the program ends.
QString ownFolderUnderTmp()
{
    static std::once_flag made;
    static std::unique_ptr<QTemporaryDir> folder;
    std::call_once(made, [] { folder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velmora-XXXXXX")); });
    return folder->isValid() && isPrivateFolder(folder->path()) ? folder->path() : QString();
}

} // namespace

QString workerServerName(const QString &sessionId)
{
    const QString name = QStringLiteral("vl-plugin-") + sessionId;
    if (fits(QDir(QDir::tempPath()).filePath(name)))
        return name;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime) && fits(QDir(runtime).filePath(name)))
        return QDir(runtime).filePath(name);
    const QString own = ownFolderUnderTmp();
    if (!own.isEmpty() && fits(QDir(own).filePath(name)))
        return QDir(own).filePath(name);
    return {};
}

} // namespace vl::plugins
