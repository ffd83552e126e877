#pragma once

// Where the program's file and folder choosers open: the singleton
// ChooserFolder of Velmora.App 1.0. Every chooser opens in the folder the
// user last chose a file or a folder in, while it is there, else in the
// user's home folder; never in the folder the program was started from.

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <QtQml/qqml.h>

class ChooserFolderElement : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ChooserFolder)
    QML_SINGLETON

public:
    using QObject::QObject;

    // The folder a chooser opens in.
    Q_INVOKABLE QUrl startFolder() const
    {
        if (!m_last.isEmpty() && QFileInfo(m_last).isDir())
            return QUrl::fromLocalFile(m_last);
        return QUrl::fromLocalFile(QDir::homePath());
    }

    // Whether a chooser's folder is one it was given by no view: none, or
    // the folder the program was started from, where a chooser opens when
    // it is told nowhere.
    Q_INVOKABLE bool isUnset(const QUrl &folder) const
    {
        if (folder.isEmpty())
            return true;
        const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
        return QDir::cleanPath(path) == QDir::cleanPath(QDir::currentPath());
    }

    // Remembers the folder of a file the user chose, or the folder chosen.
    Q_INVOKABLE void chose(const QUrl &file, bool isFolder)
    {
        const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
        if (path.isEmpty() || QDir::isRelativePath(path))
            return;
        m_last = isFolder ? QDir::cleanPath(path) : QFileInfo(path).absolutePath();
    }

private:
    QString m_last;
};
