#pragma once

// Long option lists already read in one parse, by the expanded text they
// were read from: generated definitions give the same list (through one
// macro) to many fields, and those fields then hold one list. An entry
// keeps the line its list was read from (shared, not copied) and is found
// by the length and both ends of the text; a hit is confirmed against the
// whole text, so a line whose list is held need not be split again.
//
// A list read from macros is also kept by its text as written ("$name")
// and the version of the macro table that expanded it: a later field that
// names the same macros under the same table takes the list without
// expanding its line at all.

#include "ini/IniOptionList.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <unordered_map>

namespace vl::ini {

class IniLabelCache
{
public:
    // Lists read from shorter texts are not kept.
    static constexpr qsizetype kShortestText = 256;

    // The list read earlier from the same text, or null.
    const IniOptionList *find(QStringView labels) const;

    // Keeps the list read from labels, a view into line.
    void insert(const QString &line, QStringView labels, const IniOptionList &list);

    // The list read earlier from the expansion of the same text as written,
    // under the same version of the macro table, or null.
    const IniOptionList *findUnexpanded(QStringView written, quint64 tableVersion) const;
    void insertUnexpanded(QStringView written, quint64 tableVersion, const IniOptionList &list);

    void clear()
    {
        m_entries.clear();
        m_unexpanded.clear();
    }

private:
    struct Entry {
        QString line;
        qsizetype start = 0;
        qsizetype length = 0;
        IniOptionList list;
    };

    std::unordered_multimap<size_t, Entry> m_entries;

    struct Unexpanded {
        quint64 tableVersion = 0;
        IniOptionList list;
    };
    QHash<QString, Unexpanded> m_unexpanded; // by the text as written
};

} // namespace vl::ini
