/*
 * Converts between doubles and text with to_chars and from_chars, which ignore the locale.
 * parseNumberText adds the parts of strtod's syntax that from_chars lacks: leading white space, a
 * plus sign and the hexadecimal prefix.
 */
#include "catalog/NumberText.h"

#include <charconv>
#include <cmath>

namespace vl::primecal {

namespace {

bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool startsWithHexPrefix(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

} // namespace

std::string numberText(double value)
{
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string fixedText(double value, int decimals)
{
    // %.*f of the largest double needs 309 digits before the point.
    char buffer[400];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Many decimals can still overflow the buffer: 1e308 with 100 decimals needs 309 + 1 + 100 =
    // 410 characters, so it comes out as "1e+308".
    if (result.ec != std::errc())
        return numberText(value);
    return std::string(buffer, result.ptr);
}

std::optional<double> parseNumberText(std::string_view text)
{
    while (!text.empty() && isCSpace(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes neither a '+' nor a "0x"; the sign is applied after.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    // A bare "0x" is left to the decimal form, which stops at the x and is refused below.
    if (startsWithHexPrefix(text) && text.size() > 2) {
        text.remove_prefix(2);
        format = std::chars_format::hex;
        // from_chars takes a minus of its own, so without this test "0x-5" would be read as -5.
        if (text.front() == '+' || text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    auto const [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    // Trailing characters, even blanks, are refused, as are the "inf" and "nan" that from_chars
    // accepts. "-0x1p4" passes: 1p4 is 16, and the sign makes it -16.
    if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace vl::primecal
