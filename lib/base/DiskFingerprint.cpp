#include "base/DiskFingerprint.h"

#include "base/FileIo.h"
#include "base/ContentDigest.h"

#include <QFile>

#include <algorithm>
#include <cstring>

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

// The content of the regular file at the print's path, hashed a piece at a
// time as it is read: the print is readable where the file opens as one and
// stays within the limit to its end.
void hashInto(DiskFingerprint &print, qint64 readLimit)
{
    QFile file;
    if (!openRegularFile(file, print.path, readLimit))
        return;
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    ContentDigest hash;
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(piece.data(), std::min(kPiece, readLimit + 1 - total));
        if (got < 0)
            return;
        if (got == 0)
            break;
        total += got;
        if (total > readLimit)
            return;
        hash.add(QByteArrayView(piece.constData(), got));
    }
    print.readable = true;
    print.size = total;
    print.contentHash = hash.result();
}

// Whether the regular file at the print's path holds exactly `held`, read
// a piece at a time and compared as it is read.
bool holdsExactly(const DiskFingerprint &print, const QByteArray &held, qint64 readLimit)
{
    QFile file;
    if (!openRegularFile(file, print.path, readLimit))
        return false;
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(piece.data(), std::min(kPiece, readLimit + 1 - total));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (total + got > held.size() || total + got > readLimit
            || std::memcmp(piece.constData(), held.constData() + total, size_t(got)) != 0)
            return false;
        total += got;
    }
    return total == held.size();
}

} // namespace

DiskFingerprint DiskFingerprint::of(const QString &path, qint64 readLimit)
{
    DiskFingerprint print;
    print.path = path;
    if (statInto(print))
        hashInto(print, readLimit);
    return print;
}

DiskFingerprint DiskFingerprint::ofRead(const QString &path, qint64 readLimit, FileReadResult &read,
                                        BytesRead keep)
{
    DiskFingerprint print;
    print.path = path;
    read = readFileLimited(path, readLimit);
    // The size, time and inode only tell; the bytes read decide.
    statInto(print);
    if (read.ok) {
        print.exists = true;
        print.readable = true;
        print.size = read.bytes.size();
        if (keep == BytesRead::Digested)
            print.contentHash = ContentDigest::of(read.bytes);
    }
    return print;
}

DiskFingerprint DiskFingerprint::ofAbsent(const QString &path)
{
    DiskFingerprint print;
    print.path = path;
    return print;
}

DiskFingerprint DiskFingerprint::ofWritten(const QString &path, const QByteArray &bytes)
{
    DiskFingerprint print = ofWrittenHeld(path, bytes);
    print.digestHeld();
    return print;
}

DiskFingerprint DiskFingerprint::ofWrittenHeld(const QString &path, const QByteArray &bytes)
{
    DiskFingerprint print;
    print.path = path;
    statInto(print);
    print.exists = true;
    print.readable = true;
    print.size = bytes.size();
    print.content = bytes;
    return print;
}

void DiskFingerprint::holdRead(const QByteArray &bytes)
{
    if (readable)
        content = bytes;
}

void DiskFingerprint::digestRead(const QByteArray &bytes)
{
    if (readable)
        contentHash = ContentDigest::of(bytes);
}

void DiskFingerprint::digestHeld()
{
    if (!readable || !contentHash.isEmpty())
        return;
    contentHash = ContentDigest::of(content);
    content = QByteArray();
}

DiskChange changeSince(const DiskFingerprint &then, qint64 readLimit)
{
    if (!then.taken())
        return DiskChange::None;
    DiskFingerprint now;
    now.path = then.path;
    if (!statInto(now))
        return then.exists ? DiskChange::Removed : DiskChange::None;
    if (!then.exists)
        return DiskChange::Appeared;
    // What could not be read then cannot be shown to be the same; a file of
    // another size holds another content.
    if (!then.readable || now.size != then.size)
        return DiskChange::Changed;
    if (then.contentHash.isEmpty())
        return holdsExactly(now, then.content, readLimit) ? DiskChange::None : DiskChange::Changed;
    hashInto(now, readLimit);
    if (!now.readable || now.size != then.size || now.contentHash != then.contentHash)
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
