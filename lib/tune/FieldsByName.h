#pragma once

// The first field of each exact name in a definition, in page order and then
// field order, found without walking the pages: for a pass over many names
// (an MSQ document's constants, a comparison's changes), each of which a
// walk would cost every field of the definition. It points into the
// definition, which must outlive it unchanged.

#include "ini/IniFile.h"

#include <QHash>
#include <QString>

namespace vl::tune {

class FieldsByName
{
public:
    struct Place {
        const ini::IniField *field = nullptr; // null for a name of no field
        int page = 0;
        qint32 position = -1; // in the page's field list
    };

    explicit FieldsByName(const ini::IniFile &definition);

    // The first field of the name, PC variables included.
    const ini::IniField *find(const QString &name) const { return m_first.value(name).field; }
    // The first field of the name that a page stores (no PC variable).
    Place stored(const QString &name) const;

private:
    QHash<QString, Place> m_first;
    // Names whose first field is a PC variable: their first stored field.
    QHash<QString, Place> m_storedAfterVariable;
};

} // namespace vl::tune
