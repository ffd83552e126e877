#pragma once

// The JSON text form in which the plug-in writes its files: two spaces of
// indentation per level, one member or element per line, arrays of plain
// values on one line, members in stored order, numbers in their shortest
// round-trip form, a line feed at the end. The same document always gives
// the same bytes, and parse() reads them back into an equal document.

#include "json/JsonValue.h"

#include <stdexcept>
#include <string>

namespace vl::primecal::json {

// JSON has no text for infinities and NaN: a document holding one is refused.
class NonFiniteNumber : public std::invalid_argument
{
public:
    NonFiniteNumber() : std::invalid_argument("JSON has no text for a non-finite number") {}
};

std::string serialize(Value const &document);

} // namespace vl::primecal::json
