#pragma once

// What a process has read so far, for the tests and benchmarks that hold a
// file to being read once.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Bytes the process (and those it reaped) has read from files and pipes so
// far, from its accounts under /proc ("self" or a process number); -1 where
// the system does not tell it.
inline qint64 bytesReadByProcess(const QString &process)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(process));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &row : io.read(4096).split('\n')) {
        if (row.startsWith("rchar:"))
            return row.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Bytes this process has read so far.
inline qint64 bytesReadSoFar()
{
    return bytesReadByProcess(QStringLiteral("self"));
}
