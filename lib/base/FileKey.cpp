/*
 * Builds a text key from what stat reports for a regular file. Both overloads use one formatter,
 * so the same unchanged file gets the same key by path or by descriptor.
 */
#include "base/FileKey.h"

#include <QFile>

#include <sys/stat.h>

namespace vl {

namespace {

QString keyOf(const QString &path, const struct stat &status)
{
    if (!S_ISREG(status.st_mode))
        return {};
    return QStringLiteral("%1\n%2:%3:%4:%5.%6:%7.%8")
        .arg(path)
        .arg(qulonglong(status.st_dev))
        .arg(qulonglong(status.st_ino))
        .arg(qlonglong(status.st_size))
        .arg(qlonglong(status.st_mtim.tv_sec))
        .arg(qlonglong(status.st_mtim.tv_nsec))
        .arg(qlonglong(status.st_ctim.tv_sec))
        .arg(qlonglong(status.st_ctim.tv_nsec));
}

} // namespace

QString fileKeyOf(const QString &path)
{
    struct stat status {};
    // stat follows symbolic links, so a link is keyed by its target.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return keyOf(path, status);
}

QString fileKeyOf(const QString &path, int descriptor)
{
    // Describes the file actually open, even if the path names another by now.
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return {};
    return keyOf(path, status);
}

} // namespace vl
