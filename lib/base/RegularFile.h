#pragma once

// Opening a file the program reads as a document, without ever waiting: the
// file is opened without blocking (a named pipe without a writer does not
// hold the open), optionally without following a link in its last
// component, and checked with fstat to be a regular file within its size
// limit before a byte is read. Devices, pipes and sockets are refused as no
// regular file; a folder cannot be opened. A path that begins with ":" names
// a resource compiled into the program and is opened as such.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vl {

enum class LastLink { Refuse, Follow };

// Why a file was not taken.
enum class FileRefusal { None, CannotOpen, NotRegular, TooLarge };

struct RegularFileOpen {
    FileRefusal refusal = FileRefusal::None;
    qint64 size = 0; // as fstat reported it
    QString reason;  // the system's reason when the file cannot be opened; what it is when no regular file
    explicit operator bool() const { return refusal == FileRefusal::None; }
};

// Opens path into file (read-only, blocking reads) when it is a regular file
// of at most limit bytes; file is left closed otherwise.
RegularFileOpen openRegularFile(QFile &file, const QString &path, qint64 limit,
                                LastLink links = LastLink::Follow);

// Opens path into file for reading and writing at its end (a file written
// on across runs), creating it when nothing is there, without ever waiting.
// A link in the last component is not followed: it is refused as no
// regular file, with the reason "it is a symbolic link"; so are devices,
// pipes and sockets; a folder cannot be opened. file is left closed
// otherwise, and on success is positioned at the end.
RegularFileOpen openRegularFileToAppend(QFile &file, const QString &path);

// A sentence naming the path for a refusal: "Cannot open <path>: <reason>",
// "<path> is not a regular file." or "<path> is too large (<size> bytes; the
// limit is <limit> bytes)."
QString refusalText(const QString &path, const RegularFileOpen &opened, qint64 limit);

// The same reason without the path, to follow a text that names it: the
// system's reason, what the entry is ("it is a named pipe, not a regular
// file") or its size against the limit.
QString refusalReason(const RegularFileOpen &opened, qint64 limit);

// The file's bytes; false (bytes unchanged) when it cannot be opened, is no
// regular file, a link refused, larger than limit bytes or unreadable.
bool readRegularFile(const QString &path, qint64 limit, LastLink links, QByteArray *bytes);

// True when the entry at path itself (a link is not followed) is a regular
// file.
bool isRegularFileEntry(const QString &path);

// The system's text for an error number, as the user reads it.
QString systemReason(int error);

} // namespace vl
