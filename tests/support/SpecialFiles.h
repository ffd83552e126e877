#pragma once

// Entries that stand where a document is expected but hold no regular file:
// a named pipe without a writer (an ordinary open for reading waits for a
// writer forever) and a link to /dev/zero (a read never ends). A reader
// that checks what it opened refuses both at once.

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

enum class SpecialFile { Pipe, LinkToZero };

// Puts the special entry at path (which must not exist); false on failure.
inline bool makeSpecialFile(const QString &path, SpecialFile kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == SpecialFile::Pipe)
        return ::mkfifo(name.constData(), 0600) == 0;
    return ::symlink("/dev/zero", name.constData()) == 0;
}
