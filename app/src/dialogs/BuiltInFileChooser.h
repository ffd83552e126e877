#pragma once

// What the program's file dialog needs of Qt Quick's built-in file chooser,
// the one shown where the platform has no file dialog of its own: the
// singleton BuiltInFileChooser of Velmora.App 1.0. The chooser's name field
// is an item the view can reach; the file chosen is state of the chooser
// object itself, which the view cannot, so the name is handed over here.

#include <QDir>
#include <QObject>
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
        QObject *chooser = part;
        while (chooser && !chooser->inherits("QQuickFileDialogImpl"))
            chooser = chooser->parent();
        if (!chooser)
            return false;
        QUrl file;
        if (!name.isEmpty()) {
            const QString folder = chooser->property("currentFolder").toUrl().toLocalFile();
            file = QUrl::fromLocalFile(QDir(folder).filePath(name));
        }
        return chooser->setProperty("selectedFile", file);
    }
};
