#pragma once

#include "ini/IniFile.h"

namespace vl::ini {

// After the last line: marks the first field (in page and field order,
// page 0 included) named by each NoMsqSave, DisplayInHex and
// ControllerPriority extension. Output channels are not searched.
void applyConstantExtensions(IniFile &definition);

// The expression of the first maintainConstantValue extension of the
// constant (names compared ignoring case), with its braces and the blanks
// inside them removed; empty when the definition keeps no value for it.
QString maintainedExpression(const IniFile &definition, const QString &constant);

// The first defaultValue extension of the constant (names compared ignoring
// case); null when the definition gives it no default.
const IniConstantExtension *defaultValueOf(const IniFile &definition, const QString &constant);

} // namespace vl::ini
