#pragma once

// One prepared line of a [UserDefined] section. Key, value and members are
// views into the expanded text the line holds, so preparing a line copies
// nothing; a reader makes texts of only the members it keeps.

#include "ini/IniParser.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace vl::ini {

struct IniUserDefinedLine {
    QString text;      // the line with its macros expanded, when it names any
    QStringView key;   // trimmed
    QStringView value; // the comment removed, trimmed
    std::vector<QStringView> values; // the value split at top-level commas; at least one
    QString tooltip;   // from a comment that begins with "+"

    // Value n, counted from 1, or a null view when the line has fewer.
    QStringView at(qsizetype n) const { return has(n) ? values[size_t(n - 1)] : QStringView(); }
    bool has(qsizetype n) const { return n >= 1 && n <= qsizetype(values.size()); }
    // Value n trimmed, as a text of its own.
    QString trimmedAt(qsizetype n) const { return at(n).trimmed().toString(); }
};

} // namespace vl::ini
