/*
 * Opens files by one pattern: open(2) without blocking, fstat on the descriptor, then the
 * descriptor handed over to a QFile. The outcome travels in a RegularFileOpen, whose refusal picks
 * the sentence that refusalText and refusalReason build. readRegularFile rests on openRegularFile
 * but still counts the bytes itself, as a file can grow after its size was checked.
 * isRegularFileEntry looks at the path alone and opens nothing.
 */
#include "base/RegularFile.h"

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {
namespace {

// What the entry is, for a refusal of anything but a regular file.
QString kindOfNode(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a regular file");
    if (S_ISCHR(mode))
        return QStringLiteral("it is a character device, not a regular file");
    if (S_ISBLK(mode))
        return QStringLiteral("it is a block device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    // Both callers pass a mode from fstat on an open descriptor, so a link does not show up here
    // as such.
    return QStringLiteral("it is not a regular file");
}

} // namespace

RegularFileOpen openRegularFile(QFile &file, const QString &path, qint64 limit, LastLink links)
{
    RegularFileOpen opened;
    if (path.isEmpty()) {
        opened.refusal = FileRefusal::CannotOpen;
        opened.reason = QString::fromLocal8Bit(std::strerror(ENOENT));
        return opened;
    }
    if (path.startsWith(u':')) {
        // A resource compiled into the program: never a pipe or a device.
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            opened.refusal = FileRefusal::CannotOpen;
            opened.reason = file.errorString();
        } else if (opened.size = file.size(); opened.size > limit) {
            opened.refusal = FileRefusal::TooLarge;
            file.close();
        }
        return opened;
    }
    // The type is checked only after the open, so the open itself must be harmless: O_NONBLOCK
    // returns at once on a pipe without a writer, O_NOCTTY keeps a terminal from becoming the
    // controlling one, and O_CLOEXEC keeps the descriptor out of programs started later.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == LastLink::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // O_NOFOLLOW makes a link in the last component fail with ELOOP, hence no regular file.
        // Where links are followed, ELOOP means too many of them and is a plain failure to open.
        opened.refusal = errno == ELOOP && links == LastLink::Refuse ? FileRefusal::NotRegular
                                                                     : FileRefusal::CannotOpen;
        opened.reason = QString::fromLocal8Bit(std::strerror(errno));
        return opened;
    }
    struct stat status {};
    // Asking the descriptor, not the path, ties the check to the very file that is read, even if
    // the entry at the path is exchanged meanwhile.
    if (::fstat(fd, &status) != 0) {
        opened.refusal = FileRefusal::CannotOpen;
        opened.reason = QString::fromLocal8Bit(std::strerror(errno));
    } else if (S_ISDIR(status.st_mode)) {
        // A folder cannot be opened as a file, as it always could not.
        opened.refusal = FileRefusal::CannotOpen;
        opened.reason = QString::fromLocal8Bit(std::strerror(EISDIR));
    } else if (!S_ISREG(status.st_mode)) {
        opened.refusal = FileRefusal::NotRegular;
        opened.reason = kindOfNode(status.st_mode);
    } else if (opened.size = qint64(status.st_size); opened.size > limit) {
        // A file of exactly limit bytes passes: with a limit of 100, size 100 is taken and 101
        // refused.
        opened.refusal = FileRefusal::TooLarge;
    } else {
        // Reads of a regular file do not block anyway; the flag goes so that
        // the descriptor behaves like any other file's.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // On success the QFile owns the descriptor and closes it, so this return must skip the
        // close below.
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return opened;
        opened.refusal = FileRefusal::CannotOpen;
        opened.reason = file.errorString();
    }
    ::close(fd);
    return opened;
}

RegularFileOpen openRegularFileToAppend(QFile &file, const QString &path)
{
    RegularFileOpen opened;
    // An empty path and a resource never reach open(2), so errno says nothing about them; the -1
    // leads to the block below, which picks their error itself.
    const int fd = path.isEmpty() || path.startsWith(u':')
                       ? -1
                       : ::open(QFile::encodeName(path).constData(),
                                O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int error = path.isEmpty() ? ENOENT : path.startsWith(u':') ? EROFS : errno;
        opened.refusal = error == ELOOP ? FileRefusal::NotRegular : FileRefusal::CannotOpen;
        opened.reason = error == ELOOP ? QStringLiteral("it is a symbolic link")
                                       : QString::fromLocal8Bit(std::strerror(error));
        return opened;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        opened.refusal = FileRefusal::CannotOpen;
        opened.reason = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(status.st_mode)) {
        // A folder does not get this far: open(2) fails with EISDIR when one is opened for
        // writing.
        opened.refusal = FileRefusal::NotRegular;
        opened.reason = kindOfNode(status.st_mode);
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // No limit applies here; a file just created gives 0.
        opened.size = qint64(status.st_size);
        if (file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle) && file.seek(opened.size))
            return opened;
        opened.refusal = FileRefusal::CannotOpen;
        opened.reason = file.errorString();
        file.close();
        return opened;
    }
    ::close(fd);
    return opened;
}

QString refusalText(const QString &path, const RegularFileOpen &opened, qint64 limit)
{
    switch (opened.refusal) {
    case FileRefusal::None:
        return {};
    case FileRefusal::CannotOpen:
        return QStringLiteral("Cannot open %1: %2").arg(path, opened.reason);
    case FileRefusal::NotRegular:
        return QStringLiteral("%1 is not a regular file.").arg(path);
    case FileRefusal::TooLarge:
        return QStringLiteral("%1 is too large (%2 bytes; the limit is %3 bytes).")
            .arg(path)
            .arg(opened.size)
            .arg(limit);
    }
    return {};
}

QString refusalReason(const RegularFileOpen &opened, qint64 limit)
{
    switch (opened.refusal) {
    case FileRefusal::None:
        return {};
    case FileRefusal::CannotOpen:
        return opened.reason;
    case FileRefusal::NotRegular:
        return opened.reason.isEmpty() ? QStringLiteral("it is not a regular file") : opened.reason;
    case FileRefusal::TooLarge:
        return QStringLiteral("it is %1 bytes, larger than the %2 bytes read at most").arg(opened.size).arg(limit);
    }
    return {};
}

bool readRegularFile(const QString &path, qint64 limit, LastLink links, QByteArray *bytes)
{
    if (limit < 0)
        return false;
    QFile file;
    const RegularFileOpen opened = openRegularFile(file, path, limit, links);
    if (!opened)
        return false;
    // Read what fstat reported plus one byte, and on up to the limit plus
    // one when the file grew meanwhile.
    const qint64 cap = limit + 1;
    // The spare byte lets the end show without growing the buffer: 10 bytes under a limit of 100
    // get a buffer of 11, the first read fills 10 and the next returns 0. If the file keeps
    // growing, the buffer goes 11, 22, 44, 88, 101 and stops at the cap. It starts with at least
    // one byte, so doubling works for an empty file too.
    QByteArray data(std::min<qint64>(opened.size + 1, cap), Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (data.size() >= cap)
                break;
            data.resize(std::min<qint64>(data.size() * 2, cap));
        }
        const qint64 count = file.read(data.data() + filled, data.size() - filled);
        if (count < 0)
            return false;
        if (count == 0)
            break;
        filled += count;
    }
    // The one byte beyond the limit is proof enough that the file is too large; the caller's bytes
    // are still untouched.
    if (filled > limit)
        return false;
    data.truncate(filled);
    *bytes = std::move(data);
    return true;
}

bool isRegularFileEntry(const QString &path)
{
    struct stat status {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Takes the number as an argument, so a caller can save errno before other calls change it.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace vl
