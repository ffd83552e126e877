#pragma once

// The bounds on the formulas of a definition. A field's scale, translate,
// limits and digits, and the named texts a bare scale or translate name
// stands for, are read as arithmetic: past the arithmetic parser's nesting
// bound the definition is refused when it is read, so no later reading of
// a field (shown, edited, written) meets a text it cannot follow. Every
// formula the expression engine compiles (those of the fields, of the
// output channels and of the PC variables) is at most kMaxFormulaLength
// characters long, and all of them together at most kMaxFormulaText: a
// compiled formula costs some 32 bytes per character, and an output
// channel's is evaluated at every poll.

#include <QtGlobal>

namespace vl::ini {

struct IniFile;

// The longest formula text a definition may give. Real definitions' longest
// is some 360 characters.
inline constexpr qsizetype kMaxFormulaLength = 4096;

// The most formula text a definition may give in all (each named text a
// scale or translate names counted once). A real definition gives some
// 7,000 characters.
inline constexpr qint64 kMaxFormulaText = 1024 * 1024;

// Throws IniLimitError when one of those texts nests parentheses deeper
// than vl::project::ArithmeticParser::kMaxNesting or is longer than
// kMaxFormulaLength, or when they are longer than kMaxFormulaText together.
void checkExpressionBounds(const IniFile &definition);

// The characters of those texts together.
qint64 formulaTextLength(const IniFile &definition);

} // namespace vl::ini
