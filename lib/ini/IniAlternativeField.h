#pragma once

// A constant or PC variable declared on a line that the definition's own
// choices leave out (another branch of an #if), read where it stands while
// the definition is read: the declaration another choice of a setting
// group or flag gives the field, with the units and scale that choice
// reads it in. The choices then need no second parse. Bits and string
// fields, which carry neither, are not kept.

#include "ini/IniField.h"

#include <QString>

#include <vector>

namespace vl::ini {

// One term of the condition under which a line of a conditional block is
// kept: the symbol tested and whether it must hold.
struct IniConditionTerm {
    QString Symbol;
    bool Holds = true;

    friend bool operator==(const IniConditionTerm &, const IniConditionTerm &) = default;
};

struct IniAlternativeField {
    IniField Field;
    qint32 Page = 0;                    // 0 for a PC variable
    std::vector<IniConditionTerm> When; // every term holds where the line is kept
};

} // namespace vl::ini
