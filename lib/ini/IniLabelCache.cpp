/*
 * Keeps option lists in two indexes: one hashed from part of the text, where comparing the whole
 * text decides, and one keyed by the text as written, where the macro table version decides. A
 * null result means the list has to be read and can then be inserted.
 */
#include "ini/IniLabelCache.h"

#include <QHashFunctions>

namespace vl::ini {
namespace {

// Characters looked at at each end of a text.
constexpr qsizetype kEndLength = 64;

size_t keyOf(QStringView text)
{
    // Up to 128 characters the two ends would overlap or just meet, so the whole text is hashed.
    if (text.size() <= 2 * kEndLength)
        return qHash(text);
    return qHashMulti(0, text.size(), text.left(kEndLength), text.right(kEndLength));
}

} // namespace

const IniOptionList *IniLabelCache::find(QStringView labels) const
{
    const auto [first, last] = m_entries.equal_range(keyOf(labels));
    for (auto it = first; it != last; ++it) {
        const Entry &entry = it->second;
        // Long texts that differ only in the middle share a key, so every entry under it is
        // compared in full.
        if (QStringView(entry.line).mid(entry.start, entry.length) == labels)
            return &entry.list;
    }
    return nullptr;
}

void IniLabelCache::insert(const QString &line, QStringView labels, const IniOptionList &list)
{
    // The entry stores an offset into line, so labels has to point into that very buffer, not into
    // a copy.
    Q_ASSERT(labels.data() >= line.constData() && labels.data() + labels.size() <= line.constData() + line.size());
    m_entries.emplace(keyOf(labels), Entry{line, labels.data() - line.constData(), labels.size(), list});
}

const IniOptionList *IniLabelCache::findUnexpanded(QStringView written, quint64 tableVersion) const
{
    const auto found = m_unexpanded.constFind(written.toString());
    return found != m_unexpanded.cend() && found->tableVersion == tableVersion ? &found->list : nullptr;
}

void IniLabelCache::insertUnexpanded(QStringView written, quint64 tableVersion, const IniOptionList &list)
{
    // Replaces the list held for an older table version, so each text has one entry.
    m_unexpanded.insert(written.toString(), Unexpanded{tableVersion, list});
}

} // namespace vl::ini
