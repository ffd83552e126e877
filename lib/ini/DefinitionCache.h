#pragma once

// The local cache of ECU definitions: one file per signature, named by the
// sanitised signature plus ".ini", directly in the cache folder. The cache
// only finds files; filling it is the caller's business.

#include <QString>

namespace vl::ini {

// The text with every control character (U+0000 to U+001F) and each of
// " * / : < > ? \ | replaced by "_"; the length stays. The result never
// names a folder, so a cache file name built from it stays in its folder.
QString sanitizeFileName(QString text);

class DefinitionCache
{
public:
    // The folder is the data directory's "inis" folder, always given by the
    // caller; an empty folder text gives a cache that holds nothing.
    explicit DefinitionCache(QString directory);

    const QString &directory() const { return m_directory; }

    // The cache file name of a signature: the sanitised signature and
    // ".ini"; empty for a blank signature.
    static QString fileNameFor(const QString &signature);

    // The path of the signature's cached definition when that file exists;
    // otherwise an empty text.
    QString pathFor(const QString &signature) const;

    bool contains(const QString &signature) const { return !pathFor(signature).isEmpty(); }

private:
    QString m_directory;
};

} // namespace vl::ini
