#include "base/DiskFingerprint.h"

#include "base/FileIo.h"
#include "base/Sha256.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vl {

namespace {

// The size, time and inode of the file at the path; false when there is none.
bool statInto(DiskFingerprint &print)
{
    struct stat info {};
    if (::stat(QFile::encodeName(print.path).constData(), &info) != 0)
        return false;
    print.exists = true;
    print.size = qint64(info.st_size);
    print.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
    print.inode = quint64(info.st_ino);
    print.device = quint64(info.st_dev);
    return true;
}

QByteArray hashOf(const QByteArray &bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.result();
}

} // namespace

DiskFingerprint DiskFingerprint::of(const QString &path, qint64 readLimit)
{
    DiskFingerprint print;
    print.path = path;
    if (!statInto(print))
        return print;
    const FileReadResult read = readFileLimited(path, readLimit);
    if (read.ok) {
        print.readable = true;
        print.size = read.bytes.size();
        print.contentHash = hashOf(read.bytes);
    }
    return print;
}

DiskFingerprint DiskFingerprint::ofWritten(const QString &path, const QByteArray &bytes)
{
    DiskFingerprint print;
    print.path = path;
    statInto(print);
    print.exists = true;
    print.readable = true;
    print.size = bytes.size();
    print.contentHash = hashOf(bytes);
    return print;
}

DiskChange changeSince(const DiskFingerprint &then, qint64 readLimit)
{
    if (!then.taken())
        return DiskChange::None;
    const DiskFingerprint now = DiskFingerprint::of(then.path, readLimit);
    if (!then.exists)
        return now.exists ? DiskChange::Appeared : DiskChange::None;
    if (!now.exists)
        return DiskChange::Removed;
    // What could not be read then or now cannot be shown to be the same.
    if (!then.readable || !now.readable || now.size != then.size || now.contentHash != then.contentHash)
        return DiskChange::Changed;
    return DiskChange::None;
}

bool isReadOnlyFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(name.constData(), W_OK) != 0;
}

} // namespace vl
