#pragma once

// What the program's file dialog needs of Qt Quick's built-in file chooser,
// the one shown where the platform has no file dialog of its own: the
// singleton BuiltInFileChooser of Velmora.App 1.0. The chooser's name field
// is an item the view can reach; the file chosen is state of the chooser
// object itself, which the view cannot, so the name is handed over here.
// Its list of files, and the built-in folder chooser's list of folders, is
// the program's own FolderListing, which reads the folder at once, whatever
// its name holds.

#include "DefaultSuffix.h"
#include "FolderListing.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>

class BuiltInFileChooserElement : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BuiltInFileChooser)
    QML_SINGLETON

public:
    using QObject::QObject;

    // Makes the file of that name in the folder the chooser shows its
    // chosen file, which enables its accept button at once; an empty name
    // chooses no file. `part` is any item of the chooser. False when `part`
    // belongs to no built-in chooser.
    Q_INVOKABLE bool chooseName(QObject *part, const QString &name) const
    {
        QObject *chooser = chooserOf(part);
        if (!chooser)
            return false;
        return chooser->setProperty("selectedFile", typedFile(chooser->property("currentFolder").toUrl(), name));
    }

    // The file a name typed or pasted into a chooser's name field stands
    // for: a full path as it is, any other name inside the folder the
    // chooser shows. Empty for an empty name.
    Q_INVOKABLE QUrl typedFile(const QUrl &folder, const QString &name) const
    {
        if (name.isEmpty())
            return {};
        return QUrl::fromLocalFile(QDir::cleanPath(QDir(folder.toLocalFile()).filePath(name)));
    }

    // Whether the file stands for a folder that is there.
    Q_INVOKABLE bool isFolder(const QUrl &file) const
    {
        return file.isLocalFile() && QFileInfo(file.toLocalFile()).isDir();
    }

    // Gives the chooser's list of files (`list`, its ListView) a listing of
    // the chooser's folder under its selected filter, which follows both,
    // or reads the folder again where it has one: Qt's own folder model
    // lists no folder whose path holds "#" or "%" (it shows the folder it
    // listed before, or none). False when `list` belongs to no built-in
    // chooser.
    Q_INVOKABLE bool listFolder(QObject *list) const
    {
        QObject *chooser = chooserOf(list);
        if (!chooser || !list)
            return false;
        if (auto *listing = qobject_cast<FolderListing *>(list->property("model").value<QObject *>())) {
            listing->refresh();
            return true;
        }
        auto *listing = new FolderListing(list);
        listing->setFoldersOnly(chooser->inherits("QQuickFolderDialogImpl"));
        listing->setFolder(chooser->property("currentFolder").toUrl());
        connect(chooser, SIGNAL(currentFolderChanged(QUrl)), listing, SLOT(setFolder(QUrl)));
        if (QObject *filter = chooser->property("selectedNameFilter").value<QObject *>()) {
            listing->setNameFilters(filter->property("globs").toStringList());
            connect(filter, SIGNAL(globsChanged(QStringList)), listing, SLOT(setNameFilters(QStringList)));
        }
        // The list chooses the file it highlights as its rows come; the
        // file chosen before stays chosen, so a save chooser opens with no
        // name until one is typed.
        const QVariant chosen = chooser->property("selectedFile");
        const bool listed = list->setProperty("model", QVariant::fromValue<QObject *>(listing));
        chooser->setProperty("selectedFile", chosen);
        return listed;
    }

    // listFolder() for the built-in chooser's list named `listName` that
    // shows under `root`; false when none shows.
    Q_INVOKABLE bool listShownFolder(QQuickItem *root, const QString &listName) const
    {
        QQuickItem *list = shown(root, listName);
        return list && listFolder(list);
    }

    // Sizes the built-in chooser to the interface size: its texts at the
    // program's base size, and its width grown with them within the room
    // given, so that a file's row shows its size and its date apart. False
    // when `part` belongs to no built-in chooser.
    Q_INVOKABLE bool fitToInterface(QObject *part, int pixelSize, qreal width) const
    {
        QObject *chooser = chooserOf(part);
        if (!chooser || pixelSize <= 0 || width <= 0)
            return false;
        QFont font = chooser->property("font").value<QFont>();
        font.setPixelSize(pixelSize);
        return chooser->setProperty("font", font) && chooser->setProperty("width", width);
    }

    // True when something is at the file's place that a save would replace:
    // a file, or a link (also one that leads nowhere).
    Q_INVOKABLE bool isTaken(const QUrl &file) const
    {
        const QFileInfo info(file.isLocalFile() ? file.toLocalFile() : file.toString());
        return !info.filePath().isEmpty() && (info.isSymLink() || (info.exists() && !info.isDir()));
    }

    // Where the file's name leads when it is a symbolic link (also one that
    // leads nowhere); empty when it is none. A save never writes through a
    // link, so its chooser says so rather than asking to replace it.
    Q_INVOKABLE QString linkTarget(const QUrl &file) const
    {
        const QFileInfo info(file.isLocalFile() ? file.toLocalFile() : file.toString());
        return !info.filePath().isEmpty() && info.isSymLink() ? QDir::toNativeSeparators(info.symLinkTarget())
                                                              : QString();
    }

    // The file's name and the folder it lies in, as the question before
    // replacing it names them.
    Q_INVOKABLE QString fileName(const QUrl &file) const
    {
        return QFileInfo(file.isLocalFile() ? file.toLocalFile() : file.toString()).fileName();
    }
    Q_INVOKABLE QString folderName(const QUrl &file) const
    {
        return QDir::toNativeSeparators(QFileInfo(file.isLocalFile() ? file.toLocalFile() : file.toString()).absolutePath());
    }

    // The file with the save chooser's default suffix added when its own
    // name has none; every save dialog hands over the file through it.
    Q_INVOKABLE QUrl withSuffix(const QUrl &file, const QString &suffix) const
    {
        return withDefaultSuffix(file, suffix);
    }

private:
    static QObject *chooserOf(QObject *part)
    {
        QObject *chooser = part;
        while (chooser && !chooser->inherits("QQuickFileDialogImpl") && !chooser->inherits("QQuickFolderDialogImpl"))
            chooser = chooser->parent();
        return chooser;
    }
    static QQuickItem *shown(QQuickItem *root, const QString &name)
    {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = shown(child, name))
                return found;
        }
        return nullptr;
    }
};
