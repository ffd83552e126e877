#pragma once

// Readers of the field line shared by constants, PC variables, output
// channels and replay channels:
//   name = kind, type, offset, [shape or bit range], units, scale, translate,
//          low, high, digits, labels...
// and the offset-free forms of PC variables.

#include "ini/IniFile.h"
#include "ini/IniLabelCache.h"

#include <QString>

#include <vector>

namespace vl::ini {

// Offset markers a field line may give instead of a number.
inline constexpr qint32 kNextOffset = -1; // right after the previous field
inline constexpr qint32 kLastOffset = -2; // on the previous field's first byte

// Reads a field line; *ok is false (and the record to be discarded) when the
// line has fewer than three members or an unknown kind.
IniField parseFieldLine(const QString &name, const QString &value, bool *ok,
                        IniLabelCache *labelCache = nullptr);

// Where the option labels of a bits field line begin in its value, as
// parseFieldLine() reads it; -1 for a line that is no bits field or gives
// no labels. The members before the labels are read the same way whatever
// follows them.
qsizetype bitsLabelsStart(QStringView value);

// The offset-free form of a PC variable that is not a bits field.
IniField parsePcVariable(const QString &name, const QString &value, bool *ok);

// The offset-free form of a bits PC variable: name = bits, type, [a:b], labels...
IniField parsePcBitsVariable(const QString &name, const QString &value, bool *ok);

// Appends a copy of the field to page 0, creating that page on first use.
void addPcVariable(IniFile &definition, const IniField &field);

// False for a field whose shape or size no page could hold: a negative
// dimension, more than kMaxDeclaredBytes, or an end beyond the 32-bit range.
// Such a field is refused, never placed.
bool fieldWithinLimits(const IniField &field);

} // namespace vl::ini
