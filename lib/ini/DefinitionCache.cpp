/*
 * Turns a signature into a file name and looks for that name in one folder, asking the file system
 * on each call, so a file added later is found.
 */
#include "ini/DefinitionCache.h"

#include <QFileInfo>

namespace vl::ini {

QString sanitizeFileName(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'*' || u == u'/' || u == u':' || u == u'<' || u == u'>' || u == u'?'
            || u == u'\\' || u == u'|')
            c = u'_';
    }
    return text;
}

DefinitionCache::DefinitionCache(QString directory) : m_directory(std::move(directory)) {}

QString DefinitionCache::fileNameFor(const QString &signature)
{
    // Checked before cleaning, since a blank signature would otherwise give a name of just blanks
    // and ".ini".
    if (signature.trimmed().isEmpty())
        return {};
    return sanitizeFileName(signature) + QStringLiteral(".ini");
}

QString DefinitionCache::pathFor(const QString &signature) const
{
    const QString name = fileNameFor(signature);
    if (m_directory.isEmpty() || name.isEmpty())
        return {};
    const QString path = m_directory + u'/' + name;
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace vl::ini
