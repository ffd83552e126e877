#pragma once

// A file the program reads and later writes back whole from what it read is
// never written over when it could not be read. Its reader sets it aside:
// the file is moved, beside itself, to a name of its own before anything
// may write its path, and the user is told which file, why and where it is
// kept. The reader goes on with defaults; the next write of the path makes
// a new file and leaves the kept one alone.
//
// A file that cannot be moved, or a folder or device in the file's place,
// stays where it is and its path is held: the save-file helpers (FileIo.h)
// refuse to write it for the rest of the run.
//
// Thread: any; the held paths are shared by the whole program.

#include "base/JsonKinds.h"

#include <QJsonObject>
#include <QString>

namespace vl {

struct UnreadableFile {
    QString path;     // the file that could not be read
    QString keptPath; // where it is kept; empty when it could not be moved and stays, held, at path
    QString message;  // for the user: the file, why it could not be read, where it is kept
};

// Sets the file at path aside, as "<path>.unreadable-<yyyyMMdd-HHmmss>"
// (UTC; "-2", "-3", … added while that name is taken). what names it for the user ("The project
// settings file"), reason says why it could not be read, and fallback what
// the program does instead ("the project opened with default settings").
UnreadableFile setAsideUnreadable(const QString &path, const QString &what, const QString &reason,
                                  const QString &fallback);

// Keeps a copy of a file the program could read only in part (read within
// limit), beside it under the name setAsideUnreadable gives, before the
// program writes the file anew without what it could not read; the file
// itself stays where it is. The message says "<what> <path> could be read
// only in part (<reason>). A copy of it as it was is kept as <kept>;
// <fallback>." A copy that cannot be made holds the path (isWriteHeld), so
// that nothing writes over it, and the message says so.
UnreadableFile keepCopyAside(const QString &path, qint64 limit, const QString &what, const QString &reason,
                             const QString &fallback);

// The same telling for a reader that writes nothing and so leaves the file
// where it is: "<what> <path> could not be read (<reason>). It is left as it
// is; <fallback>."
QString unreadableLeftAsItIs(const QString &path, const QString &what, const QString &reason, const QString &fallback);

// The JSON object in a file the program writes back whole from it. A file
// that is there but cannot be read within the limit, holds no JSON object,
// names a key twice in one object (JsonRepeatedKeys.h), or holds a member
// of a kind that kinds does not allow for it, is set
// aside: the result is then empty and note (when given) tells the user,
// with what and fallback as above. A missing file gives an empty object and
// no note.
QJsonObject readJsonObjectOrSetAside(const QString &path, qint64 limit, const QString &what, const QString &fallback,
                                     QString *note, const JsonKinds &kinds = {});

// True while the path is held: it could not be read, nor moved aside.
bool isWriteHeld(const QString &path);

} // namespace vl
