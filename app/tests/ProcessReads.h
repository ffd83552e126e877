#pragma once

// What this process has read so far, for the tests that hold a file to
// being read once.

#include <QByteArray>
#include <QFile>
#include <QList>

// Bytes this process has read from files and pipes so far; -1 where the
// system does not tell it.
inline qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &row : io.read(4096).split('\n')) {
        if (row.startsWith("rchar:"))
            return row.mid(6).trimmed().toLongLong();
    }
    return -1;
}
