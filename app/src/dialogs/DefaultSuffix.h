#pragma once

// A save chooser's default suffix, added to the file chosen when the file's
// own name has none ("base #1" in "tunes.v2" becomes "base #1.msq"); the
// folders on its path play no part. A name that ends in a dot keeps it and
// gets the suffix after it, as the user typed the dot; a folder (a path that
// ends in "/") and an empty suffix leave the file as it is.

#include <QString>
#include <QUrl>

inline QUrl withDefaultSuffix(const QUrl &file, const QString &suffix)
{
    QString path = file.path(QUrl::FullyDecoded);
    if (suffix.isEmpty() || path.isEmpty() || path.endsWith(u'/'))
        return file;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.contains(u'.') && !name.endsWith(u'.'))
        return file;
    QUrl withSuffix = file;
    withSuffix.setPath(path + (name.endsWith(u'.') ? QString() : QStringLiteral(".")) + suffix, QUrl::DecodedMode);
    return withSuffix;
}
