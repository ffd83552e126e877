#include "project/ProjectPaths.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace vl::project {

QString storedFileName(const QString &storedPath)
{
    const qsizetype separator = std::max(storedPath.lastIndexOf(u'/'), storedPath.lastIndexOf(u'\\'));
    return storedPath.mid(separator + 1);
}

QString sanitizeFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString result;
    result.reserve(name.size());
    for (const QChar c : name)
        result.append(c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c) ? u'_' : c);
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && (result[start].isSpace() || result[start] == u'.'))
        ++start;
    while (end > start && (result[end - 1].isSpace() || result[end - 1] == u'.'))
        --end;
    result = result.mid(start, end - start);
    return result.isEmpty() ? QStringLiteral("Project") : result;
}

bool isSameFile(const QString &a, const QString &b)
{
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

void refuseSymbolicLink(const QString &path, const QString &refusal)
{
    if (QFileInfo(path).isSymLink())
        throw std::runtime_error((refusal + QStringLiteral(": ") + path + QStringLiteral(" is a symbolic link"))
                                     .toUtf8()
                                     .toStdString());
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (file.isEmpty() || root.isEmpty())
        return false;
    return QFileInfo(file).absolutePath() == root;
}

} // namespace vl::project
