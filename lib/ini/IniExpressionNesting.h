#pragma once

// The bound on the expressions of a definition that are read as arithmetic:
// a field's scale, translate, limits and digits, and the named texts a bare
// scale or translate name stands for. Past the arithmetic parser's nesting
// bound the definition is refused when it is read, so no later reading of
// a field (shown, edited, written) meets a text it cannot follow.

namespace vl::ini {

struct IniFile;

// Throws IniLimitError when one of those texts nests parentheses deeper
// than vl::project::ArithmeticParser::kMaxNesting.
void checkExpressionNesting(const IniFile &definition);

} // namespace vl::ini
