/*
 * Every failed read ends in the same empty object, so a caller cannot tell a missing file from a
 * damaged one or from a stored {}. Version strings are ordered in two steps: versionParts turns
 * any text into numbers without failing, and isNewerVersion compares those lists from the left.
 */
#include "plugins/ManagerFiles.h"

#include "base/FileIo.h"
#include "base/JsonRepeatedKeys.h"
#include "base/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

namespace vl::plugins {

QJsonObject readJsonObject(const QString &path)
{
    QByteArray bytes;
    if (!readRegularFile(path, kMaxManagerJsonBytes, LastLink::Follow, &bytes))
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // A repeated key is no parse error to QJsonDocument, so the raw bytes are checked for one
    // separately.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !repeatedJsonKey(bytes, document).isEmpty())
        return {};
    return document.object();
}

bool writeJsonObject(const QString &path, const QJsonObject &object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return !path.isEmpty() && !bytes.isEmpty() && writeFileAtomically(path, bytes);
}

QString localAbsolutePath(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    return QFileInfo(path).absoluteFilePath();
}

QString settingsGroupName(const QString &id)
{
    // Hex digits keep slashes and other characters with a meaning in INI groups out of the name:
    // "a.b" becomes "612e62".
    return QString::fromLatin1(id.toUtf8().toHex());
}

QList<quint64> versionParts(const QString &version)
{
    QList<quint64> parts;
    for (const QString &part : version.split(u'.')) {
        bool ok = false;
        const quint64 value = part.toULongLong(&ok, 10);
        // toULongLong takes a sign and white space; a part is digits only.
        const bool digits = !part.isEmpty()
                            && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // A number too large for 64 bits counts as 0 as well; "1.2-rc.3" gives 1, 0, 3.
        parts.append(ok && digits ? value : 0);
    }
    return parts;
}

bool isNewerVersion(const QString &candidate, const QString &current)
{
    const QList<quint64> a = versionParts(candidate);
    const QList<quint64> b = versionParts(current);
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i) > b.at(i);
    }
    // So "1.2.0" is newer than "1.2", and equal lists are not newer.
    return a.size() > b.size();
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace vl::plugins
