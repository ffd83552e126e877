#include "base/NewFile.h"
#include "base/RegularFile.h"
#include "base/UnfinishedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {
namespace {

// Names tried before giving up.
constexpr int kMaxNames = 1000;

QString numberedName(const QString &path, int n)
{
    if (n == 1)
        return path;
    const QFileInfo entry(path);
    const QString name = entry.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    return entry.dir().filePath(QStringLiteral("%1 (%2)%3").arg(stem, QString::number(n), suffix));
}

// Writes all bytes to the descriptor and to the disk (the bytes and the
// length; the file's times need not); errno tells why not.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return ::fdatasync(fd) == 0;
}

// Gives the complete file at temporary the name target unless something is
// there; errno tells why not.
bool nameWithoutReplacing(const QByteArray &temporary, const QByteArray &target)
{
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse a taken name in a rename: a hard
    // link refuses it as well, and the temporary name is dropped after.
    if (::link(temporary.constData(), target.constData()) != 0)
        return false;
    ::unlink(temporary.constData());
    return true;
}

} // namespace

NewFileResult writeNewFile(const QString &path, const QByteArray &bytes, const QString &permissionsOf)
{
    struct stat model {};
    const bool modelled = !permissionsOf.isEmpty() && ::stat(QFile::encodeName(permissionsOf).constData(), &model) == 0
                          && S_ISREG(model.st_mode);
    NewFileResult result;
    QByteArray temporary;
    // Until it has its name, an end of the program removes it.
    UnfinishedFile unfinished;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const QString name = path + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() & 0xffffff, 6,
                                                              36, QLatin1Char('0'));
        temporary = QFile::encodeName(name);
        fd = unfinished.create(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                 modelled ? 0600 : 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        result.error = systemReason(errno);
        return result;
    }
    // The bits are set before a byte is written: nobody the model keeps out
    // reads the copy meanwhile.
    if (modelled && ::fchmod(fd, model.st_mode & 07777) != 0) {
        const int modeError = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        result.error = systemReason(modeError);
        return result;
    }
    const bool written = writeAll(fd, bytes);
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        result.error = systemReason(writeError);
        return result;
    }
    for (int n = 1; n <= kMaxNames; ++n) {
        const QString name = numberedName(path, n);
        if (nameWithoutReplacing(temporary, QFile::encodeName(name))) {
            result.path = name;
            return result;
        }
        if (errno != EEXIST)
            break;
    }
    result.error = systemReason(errno);
    ::unlink(temporary.constData());
    return result;
}

} // namespace vl
