/*
 * Parses a JSON text into a Value by recursive descent. parse sets up one Reader, whose position
 * the functions move forward as they consume text; readValue picks the function by the first
 * character, and arrays and objects call it again for their contents. An error leaves through
 * Reader::fail as a ParseError, so no partial document is returned.
 */
#include "json/JsonReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vl::primecal::json {

namespace {

// Bounds the recursion and with it the stack use. The document is at depth 0, so a value 64 levels
// inside it is read and one at 65 fails.
constexpr int MaxDepth = 64;

struct Reader
{
    std::string_view text;
    std::size_t position = 0;

    bool atEnd() const { return position >= text.size(); }
    char current() const { return text[position]; }
    bool at(char c) const { return !atEnd() && current() == c; }

    [[noreturn]] void fail(std::string const &message) const
    {
        int line = 1;
        int column = 1;
        std::size_t const end = position < text.size() ? position : text.size();
        for (std::size_t i = 0; i < end; ++i) {
            ++column;
            if (text[i] == '\n') {
                ++line;
                column = 1;
            }
        }
        throw ParseError(message, line, column);
    }

    void skipWhitespace()
    {
        while (!atEnd()) {
            char const c = current();
            if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
                return;
            ++position;
        }
    }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

Value readValue(Reader &reader, int depth);

void skipDigits(Reader &reader)
{
    while (!reader.atEnd() && isDigit(reader.current()))
        ++reader.position;
}

// Walks over the number by the JSON grammar first and converts it afterwards, since from_chars
// alone would also take forms such as "01" or "1.". The caller has seen '-' or a digit, and a '-'
// must be followed by a digit, so the integer part is not empty.
Value readNumber(Reader &reader)
{
    std::size_t const first = reader.position;
    if (reader.at('-')) {
        ++reader.position;
        if (reader.atEnd() || !isDigit(reader.current()))
            reader.fail("bad number");
    }
    if (reader.at('0')) {
        ++reader.position;
        if (!reader.atEnd() && isDigit(reader.current()))
            reader.fail("leading zero in number");
    } else {
        skipDigits(reader);
    }
    if (reader.at('.')) {
        ++reader.position;
        if (reader.atEnd() || !isDigit(reader.current()))
            reader.fail("digit expected after '.'");
        skipDigits(reader);
    }
    if (reader.at('e') || reader.at('E')) {
        ++reader.position;
        if (reader.at('+') || reader.at('-'))
            ++reader.position;
        if (reader.atEnd() || !isDigit(reader.current()))
            reader.fail("digit expected in exponent");
        skipDigits(reader);
    }
    char const *begin = reader.text.data() + first;
    char const *end = reader.text.data() + reader.position;
    double value = 0;
    auto const [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // "1e400" fits the grammar but not a double and fails here. The comparison is written so that
    // infinity and NaN fail as well.
    if (error != std::errc() || stop != end || !(std::fabs(value) <= std::numeric_limits<double>::max()))
        reader.fail("number out of range");
    return Value(value);
}

// Puts the top bits in the lead byte and six bits in each following byte: 0xE9 becomes C3 A9. It
// does not test for surrogates; readCodeEscape has refused or joined them before.
void appendUtf8(std::string &out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits after a "\u" whose u is already behind the position.
std::uint32_t readCodeUnit(Reader &reader)
{
    // position does not pass the size of the text here, so the unsigned difference cannot wrap.
    // With four characters left, the loop needs no end test.
    if (reader.text.size() - reader.position < 4)
        reader.fail("short \\u escape");
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        char const c = reader.current();
        ++reader.position;
        int const digit = hexDigit(c);
        if (digit < 0)
            reader.fail("bad hex digit in \\u escape");
        unit = unit * 16 + std::uint32_t(digit);
    }
    return unit;
}

// Characters above U+FFFF come as two escapes, a high and then a low surrogate; either one alone
// is an error.
void readCodeEscape(Reader &reader, std::string &out)
{
    std::uint32_t const unit = readCodeUnit(reader);
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        reader.fail("unpaired surrogate");
    if (unit < 0xD800 || unit > 0xDBFF) {
        appendUtf8(out, unit);
        return;
    }
    if (reader.text.size() - reader.position < 2 || reader.current() != '\\'
        || reader.text[reader.position + 1] != 'u')
        reader.fail("unpaired surrogate");
    reader.position += 2;
    std::uint32_t const low = readCodeUnit(reader);
    if (low < 0xDC00 || low > 0xDFFF)
        reader.fail("unpaired surrogate");
    appendUtf8(out, 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
}

char simpleEscape(char letter)
{
    switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
    }
}

std::string readString(Reader &reader)
{
    ++reader.position; // the opening quote
    std::string out;
    while (true) {
        if (reader.atEnd())
            reader.fail("unterminated string");
        char const c = reader.current();
        ++reader.position;
        if (c == '"')
            return out;
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be taken
        // for control characters. Such bytes are copied as they are, with no UTF-8 check.
        if (static_cast<unsigned char>(c) < 0x20)
            reader.fail("control character in string");
        if (c != '\\') {
            out += c;
            continue;
        }
        if (reader.atEnd())
            reader.fail("unterminated escape");
        char const letter = reader.current();
        ++reader.position;
        if (letter == 'u') {
            readCodeEscape(reader, out);
        } else if (char const plain = simpleEscape(letter)) {
            out += plain;
        } else {
            reader.fail("unknown escape");
        }
    }
}

Value readArray(Reader &reader, int depth)
{
    ++reader.position;
    std::vector<Value> elements;
    reader.skipWhitespace();
    // The empty array is handled before the loop, where a value is required. After a comma the
    // loop therefore refuses ']', and "[1,]" fails.
    if (reader.at(']')) {
        ++reader.position;
        return Value(std::move(elements));
    }
    while (true) {
        reader.skipWhitespace();
        elements.push_back(readValue(reader, depth + 1));
        reader.skipWhitespace();
        if (reader.at(',')) {
            ++reader.position;
            continue;
        }
        if (reader.at(']')) {
            ++reader.position;
            return Value(std::move(elements));
        }
        reader.fail("expected ']'");
    }
}

Value readObject(Reader &reader, int depth)
{
    ++reader.position;
    Object object;
    reader.skipWhitespace();
    if (reader.at('}')) {
        ++reader.position;
        return Value(std::move(object));
    }
    while (true) {
        reader.skipWhitespace();
        if (!reader.at('"'))
            reader.fail("expected a string key");
        std::string key = readString(reader);
        // A repeated key is an error rather than a silent overwrite, and it is found before its
        // value is read.
        if (object.find(key))
            reader.fail("duplicate key \"" + key + "\"");
        reader.skipWhitespace();
        if (!reader.at(':'))
            reader.fail("expected ':'");
        ++reader.position;
        reader.skipWhitespace();
        Value value = readValue(reader, depth + 1);
        object[key] = std::move(value);
        reader.skipWhitespace();
        if (reader.at(',')) {
            ++reader.position;
            continue;
        }
        if (reader.at('}')) {
            ++reader.position;
            return Value(std::move(object));
        }
        reader.fail("expected '}'");
    }
}

Value readLiteral(Reader &reader, std::string_view word, Value value)
{
    // substr shortens itself at the end of the text, so a cut "tru" just compares unequal. What
    // follows the word is left to the caller: in "truex" the x fails there.
    if (reader.text.substr(reader.position, word.size()) != word)
        reader.fail("unknown literal");
    reader.position += word.size();
    return value;
}

// Expects leading white space to be skipped already; parse, readArray and readObject do so before
// the call. The switch has no return after it because fail does not return.
Value readValue(Reader &reader, int depth)
{
    if (depth > MaxDepth)
        reader.fail("nesting deeper than 64 levels");
    if (reader.atEnd())
        reader.fail("unexpected end of input");
    char const c = reader.current();
    switch (c) {
    case '"': return Value(readString(reader));
    case '[': return readArray(reader, depth);
    case '{': return readObject(reader, depth);
    case 't': return readLiteral(reader, "true", Value(true));
    case 'f': return readLiteral(reader, "false", Value(false));
    case 'n': return readLiteral(reader, "null", Value());
    default: break;
    }
    if (c == '-' || isDigit(c))
        return readNumber(reader);
    reader.fail("unexpected character");
}

} // namespace

ParseError::ParseError(std::string const &message, int line, int column)
    : std::runtime_error("line " + std::to_string(line) + " column " + std::to_string(column) + ": " + message),
      line(line),
      column(column)
{
}

Value parse(std::string_view text)
{
    Reader reader{text};
    reader.skipWhitespace();
    Value document = readValue(reader, 0);
    reader.skipWhitespace();
    // One document is allowed per text, so "1 2" fails at the 2.
    if (!reader.atEnd())
        reader.fail("unexpected text after the document");
    return document;
}

} // namespace vl::primecal::json
