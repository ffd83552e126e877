/*
 * Checks UTF-8 by decoding one character after another, and shortens texts without decoding them.
 */
#include "catalog/Utf8Text.h"

#include <cstdint>

namespace vl::primecal {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed character at the start of text, 0 when
// there is none.
std::size_t characterLength(std::string_view text)
{
    // The cast keeps bytes from 0x80 up positive where char is signed. text must not be empty, as
    // byte 0 is read at once.
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t low = 0;
    std::uint32_t code = 0;
    // 0xC0 and 0xC1 could start only overlong forms and so fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The bytes E0 80 80 decode to 0, below the 0x800 that three bytes need, and ED A0 80 to the
    // surrogate 0xD800; both are refused.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool isCleanUtf8(std::string_view text)
{
    while (!text.empty()) {
        if (text.front() == '\0')
            return false;
        std::size_t const length = characterLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string_view cutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // text[end] is the first byte cut off. Cutting 61 C3 A9 to 2 bytes finds A9, steps back to C3
    // and keeps 61.
    while (end > 0 && isContinuation(static_cast<unsigned char>(text[end])))
        --end;
    return text.substr(0, end);
}

} // namespace vl::primecal
