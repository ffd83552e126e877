#pragma once

// A constant or PC variable declared on a line that the definition's own
// choices leave out (another branch of an #if): the declaration another
// choice of a setting group or flag gives the field, with the units and
// scale that choice reads it in. The parse keeps such lines with where
// they stood; readAlternativeFields() reads them when a caller first needs
// them, so that neither the parse nor the other choices read the file
// again. Bits and string fields, which carry neither units nor scale, are
// not read.

#include "ini/IniField.h"

#include <QString>

#include <vector>

namespace vl::ini {

struct IniFile;

// One term of the condition under which a line of a conditional block is
// kept: the symbol tested and whether it must hold.
struct IniConditionTerm {
    QString Symbol;
    bool Holds = true;

    friend bool operator==(const IniConditionTerm &, const IniConditionTerm &) = default;
};

// A field line of [Constants] or [PcVariables] that the choices left out,
// with the page and the field placed before it that the kept lines gave it.
struct IniLeftOutLine {
    QString Line;
    qint32 Page = -1; // none: a PC variable declared without a page
    bool PcVariables = false;
    qint32 PreviousOffset = 0;
    qint32 PreviousSize = 0;
    std::vector<IniConditionTerm> When; // every term holds where the line is kept
};

struct IniAlternativeField {
    IniField Field;
    qint32 Page = 0; // 0 for a PC variable
    std::vector<IniConditionTerm> When;
};

// The fields of the definition's left-out lines, in file order, read with
// the definition's macros; a line that does not read as a numeric field is
// passed over.
std::vector<IniAlternativeField> readAlternativeFields(const IniFile &definition);

} // namespace vl::ini
