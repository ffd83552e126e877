#pragma once

// What a file on disk was when the program last read or wrote it: its size,
// modification time, inode and a hash of its content. A later write compares
// the file as it is then with it, to tell whether another program changed
// the file in between; the content decides, so that a file rewritten with
// the same bytes (or only touched) counts as unchanged.

#include <QByteArray>
#include <QString>

namespace vl {

struct FileReadResult;

// What a fingerprint of a file read is given of its bytes: their digest,
// or nothing yet, for the caller to give it the bytes or their digest once
// it is done with them (holdRead, digestRead).
enum class BytesRead { Digested, ByCaller };

struct DiskFingerprint {
    QString path;          // the file it was taken of; empty: none taken
    bool exists = false;   // false: there was no file at the path
    bool readable = false; // its content was read (within the limit)
    qint64 size = 0;
    qint64 modifiedNs = 0; // nanoseconds since the epoch
    quint64 inode = 0;
    quint64 device = 0;
    // The content's digest (ContentDigest) when readable: held in memory
    // only, compared only with one this program took.
    QByteArray contentHash;
    // Or, where the digest is empty, the content itself, where the program
    // keeps those bytes anyway (ofWrittenHeld, holdRead): compared byte for
    // byte.
    QByteArray content;

    bool taken() const { return !path.isEmpty(); }
    // The content held given up for its digest, for a caller that no
    // longer keeps those bytes.
    void digestHeld();
    // Of a fingerprint read ByCaller, the very bytes read: held, shared
    // with a caller that keeps them, or digested.
    void holdRead(const QByteArray &bytes);
    void digestRead(const QByteArray &bytes);

    // The file at the path now, its content read within the limit. The
    // content is hashed as it is read, a piece at a time: it is never held
    // whole.
    static DiskFingerprint of(const QString &path, qint64 readLimit);
    // The file read once, as readFileLimited reads it, its bytes (or why
    // not) in `read`: the fingerprint is of exactly the bytes the caller
    // then parses, so a change made while they were read counts as a
    // change, never as what was read. ByCaller: no digest is worked out
    // here; the caller gives one, or the bytes (holdRead, digestRead).
    static DiskFingerprint ofRead(const QString &path, qint64 readLimit, FileReadResult &read,
                                  BytesRead keep = BytesRead::Digested);
    // No file at the path: one found there later has appeared.
    static DiskFingerprint ofAbsent(const QString &path);
    // The file the program has just written there with these bytes: its
    // content is the bytes, whatever another program put there since.
    static DiskFingerprint ofWritten(const QString &path, const QByteArray &bytes);
    // The same where the caller keeps the bytes written for as long as the
    // fingerprint: they are held, shared, in place of a digest, so that no
    // digest of them is worked out, and a later comparison reads the file
    // against them.
    static DiskFingerprint ofWrittenHeld(const QString &path, const QByteArray &bytes);
};

enum class DiskChange {
    None,     // the file holds what it held (or, absent then, is absent still)
    Changed,  // another content, or a content that no longer reads
    Appeared, // there was no file then, there is one now
    Removed,  // there was a file then, there is none now
};

// How the file at the fingerprint's path differs from it now. A fingerprint
// never taken knows nothing of the file: None. A file of another size is
// changed without a byte of it read.
DiskChange changeSince(const DiskFingerprint &then, qint64 readLimit);

// True when a file is at the path and nobody may write it: no write
// permission bit is set, or this process is refused writing it. A process
// that may write anything (the superuser) still sees a file made read-only.
bool isReadOnlyFile(const QString &path);

} // namespace vl
