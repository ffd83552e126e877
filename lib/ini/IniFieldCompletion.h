#pragma once

// Completion steps over every field of a definition (constants, PC
// variables, output channels and replay channels), run once after the last
// line, when every name the definition declares is known.

#include "ini/IniFile.h"

#include <QStringList>

namespace vl::ini {

// Reads each bare name that a field line gave in its scale, translate,
// limit or digits slot as the braced form of that name would be read, when
// the definition declares the name as something an expression can stand
// for: a computed output channel, a PC variable, a constant or a named
// expression. Other bare names keep the slot's default. Empties every
// field's SlotNames.
void resolveSlotNames(IniFile &definition);

// Drops the option labels of bits fields that their bit range cannot hold:
// a label whose value lies outside the range, and any beyond the number of
// values the range has. Fields with a malformed range keep their labels.
// Gives one note per field that lost labels.
QStringList limitLabelsToBitRanges(IniFile &definition);

} // namespace vl::ini
