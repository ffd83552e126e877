#pragma once

// What a reader left of a file it could not read: the copies kept beside it
// under "<name>.unreadable-…", and their bytes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Full paths of the copies of path kept aside, in name order.
inline QStringList keptAsideCopies(const QString &path)
{
    const QFileInfo info(path);
    QStringList copies;
    for (const QString &name : info.absoluteDir().entryList({info.fileName() + QStringLiteral(".unreadable-*")},
                                                            QDir::Files | QDir::Hidden, QDir::Name))
        copies.append(info.absoluteDir().filePath(name));
    return copies;
}

inline QByteArray bytesOnDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool putFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
