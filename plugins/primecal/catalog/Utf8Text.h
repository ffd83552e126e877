#pragma once

// Texts from data files reach the host's panel and log, which take only
// valid UTF-8: these helpers check texts and cut them on character
// boundaries.

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::primecal {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF) holding no U+0000.
bool isCleanUtf8(std::string_view text);

// The longest start of text of at most maxBytes bytes that does not split a
// character.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace vl::primecal
