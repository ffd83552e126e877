#pragma once

// One prepared line of a [UserDefined] section.

#include "ini/IniParser.h"

#include <QString>
#include <QStringList>

namespace vl::ini {

struct IniUserDefinedLine {
    QString key;
    QString value;      // macros expanded, the comment removed, trimmed
    QStringList values; // the value split at top-level commas; at least one
    QString tooltip;    // from a comment that begins with "+"

    // Value n, counted from 1, or an empty text when the line has fewer.
    QString at(qsizetype n) const { return n >= 1 && n <= values.size() ? values.at(n - 1) : QString(); }
    bool has(qsizetype n) const { return n >= 1 && n <= values.size(); }
};

} // namespace vl::ini
