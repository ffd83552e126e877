#pragma once

// The strict JSON reader: the JSON grammar and nothing more, at most 64
// levels of nesting, no key twice in one object, nothing but whitespace
// after the document. The first fault throws ParseError, whose text names
// the line and byte column of the fault ("line 1 column 4: unexpected
// character"); no partial document is returned.

#include "json/JsonValue.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace vl::primecal::json {

class ParseError : public std::runtime_error
{
public:
    ParseError(std::string const &message, int line, int column);

    int line;
    int column;
};

Value parse(std::string_view text);

} // namespace vl::primecal::json
