/*
 * Writes JSON as indented ASCII text in two ways that share one layout: JsonValue holds a tree and
 * writes it recursively, while JsonStreamWriter appends members straight to its output without
 * building a tree. The stream writer keeps one member count for each open object; the number of
 * counts gives the indentation, and the last count tells whether a comma is due. Its calls must
 * therefore nest, with an object begun before its members and ended after them. Most stream
 * members go through Piece, which reserves an upper bound of bytes and cuts off the rest.
 */
#include "base/JsonValue.h"
#include "base/EscapedText.h"

#include "base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vl::json {
namespace {

constexpr char kIndentUnit[] = "  ";

// A few bytes at the end of the text: a document is written a piece of a
// few bytes at a time, and QByteArray::append goes through its general
// insert for each.
void put(QByteArray &out, const char *text, qsizetype size)
{
    // The source must not lie inside `out`: resize may move the buffer before the bytes are
    // copied.
    const qsizetype at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, text, size_t(size));
}

void put(QByteArray &out, char c)
{
    put(out, &c, 1);
}

// For string literals: the last element of the array is taken to be the terminating null and left
// out.
template <qsizetype N>
void put(QByteArray &out, const char (&text)[N])
{
    put(out, text, N - 1);
}

void indent(QByteArray &out, int depth)
{
    static constexpr char kSpaces[] = "                                ";
    constexpr int kSpacesLength = int(sizeof kSpaces) - 1;
    // Two spaces a level, put out in slices of kSpaces, the last one shorter; depth 0 writes
    // nothing.
    for (int width = 2 * depth; width > 0; width -= kSpacesLength)
        put(out, kSpaces, qMin(width, kSpacesLength));
}

void requireFinite(double number)
{
    // The comparison is negated so that NaN is caught too: every comparison with NaN is false, and
    // a plain "greater than" test would let it through.
    if (!(std::fabs(number) <= std::numeric_limits<double>::max()))
        throw std::runtime_error(
            "JSON: number values such as NaN, Infinity and -Infinity cannot be written as valid JSON.");
}

void appendHexEscape(QByteArray &out, char16_t unit)
{
    static const char digits[] = "0123456789ABCDEF";
    const char text[6] = {'\\', 'u', digits[(unit >> 12) & 0xF], digits[(unit >> 8) & 0xF],
                          digits[(unit >> 4) & 0xF], digits[unit & 0xF]};
    out.append(text, 6);
}

// A number as QJsonDocument reads its written text: whole numbers within
// the range of qint64 become qlonglong, others double.
QVariant numberAsRead(const QByteArray &text)
{
    double number = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), number);
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // The upper bound is excluded because 2^63 itself does not fit in qint64 and casting it would
    // be undefined; -2^63 fits. So 3.0 becomes the whole number 3, while 0.5 and 1e300 stay
    // double.
    if (std::trunc(number) == number && number >= -kTwoTo63 && number < kTwoTo63)
        return QVariant(qlonglong(number));
    return QVariant(number);
}

// True for the units written as one byte unchanged: 32 to 126 without the eight listed, among them
// the quote (34) and the backslash (92). All others are escaped, so the output is pure ASCII and
// casting a plain unit to char loses nothing.
bool isPlain(char16_t unit)
{
    switch (unit) {
    case 34: case 38: case 39: case 43: case 60: case 62: case 92: case 96:
        return false;
    default:
        return unit >= 32 && unit < 127;
    }
}

void appendEscapedUnit(QByteArray &out, char16_t unit)
{
    switch (unit) {
    case 8: out.append("\\b"); break;
    case 9: out.append("\\t"); break;
    case 10: out.append("\\n"); break;
    case 12: out.append("\\f"); break;
    case 13: out.append("\\r"); break;
    case 92: out.append("\\\\"); break;
    default: appendHexEscape(out, unit);
    }
}

// Runs of plain characters go out in one piece; the others escaped one by one.
void appendEscaped(QByteArray &out, QStringView text)
{
    const auto *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype runStart = i;
        while (i < size && isPlain(units[i]))
            ++i;
        if (i > runStart) {
            const qsizetype at = out.size();
            out.resize(at + (i - runStart));
            char *target = out.data() + at;
            for (qsizetype k = runStart; k < i; ++k)
                *target++ = char(units[k]);
        }
        if (i < size)
            appendEscapedUnit(out, units[i++]);
    }
}

// Containers: the opening bracket, then before each element a line end
// (after a comma from the second on) and the indentation, and after the
// last one a line end, the indentation and the closing bracket; an empty
// container is the two brackets.
void beginElement(QByteArray &out, int depth, std::size_t index)
{
    if (index == 0)
        put(out, '\n');
    else
        put(out, ",\n");
    // `depth` is that of the container, so its elements stand one level deeper.
    indent(out, depth + 1);
}

void endContainer(QByteArray &out, int depth, std::size_t count, char close)
{
    // `count` must be the number of elements begun: with zero, no line end was written after the
    // opening bracket, and the closing one follows it directly.
    if (count > 0) {
        put(out, '\n');
        indent(out, depth);
    }
    put(out, close);
}

void beginKey(QByteArray &out, int depth, std::size_t index, QStringView key)
{
    beginElement(out, depth, index);
    put(out, '"');
    appendEscaped(out, key);
    put(out, "\": ");
}

// A piece of the text written in place: room for at most `most` bytes is
// made at the end of the text once, the bytes are written there, and the
// text is cut to what was written when the piece ends.
class Piece
{
public:
    // `most` has to be a true upper bound, since the writes below do not check the room left.
    // While a piece lives nothing else may change the text: m_at points into its buffer, which a
    // resize could move.
    Piece(QByteArray &out, qsizetype most) : m_out(out)
    {
        const qsizetype start = out.size();
        out.resize(start + most);
        m_at = out.data() + start;
    }
    // Trims the text to the bytes written. Until then it ends in unwritten room, so a piece must
    // be gone before anything else is appended.
    ~Piece() { m_out.resize(m_at - m_out.constData()); }
    // A copy would trim the same text a second time, at its own position.
    Piece(const Piece &) = delete;
    Piece &operator=(const Piece &) = delete;

    // Most bytes of a key or text of `units` units, quoted and escaped.
    static qsizetype mostOfText(qsizetype units) { return 2 + 6 * units; }

    void put(char c) { *m_at++ = c; }
    template <qsizetype N>
    void put(const char (&text)[N])
    {
        std::memcpy(m_at, text, size_t(N - 1));
        m_at += N - 1;
    }
    void spaces(qsizetype width)
    {
        std::memset(m_at, ' ', size_t(width));
        m_at += width;
    }
    // As beginElement and beginKey lay them out.
    void beginElement(int depth, std::size_t index)
    {
        if (index > 0)
            put(',');
        put('\n');
        spaces(2 * (depth + 1));
    }
    // Takes at most 2 bytes for the comma and line end, 2 * (depth + 1) for the indentation,
    // mostOfText for the key and 2 for the colon and space. The callers' sums begin with these
    // same terms.
    void key(int depth, std::size_t index, QStringView key)
    {
        beginElement(depth, index);
        text(key);
        put(": ");
    }
    void text(QStringView text)
    {
        put('"');
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            if (isPlain(unit)) {
                *m_at++ = char(unit);
                continue;
            }
            switch (unit) {
            case 8: put("\\b"); break;
            case 9: put("\\t"); break;
            case 10: put("\\n"); break;
            case 12: put("\\f"); break;
            case 13: put("\\r"); break;
            case 92: put("\\\\"); break;
            default: {
                static const char digits[] = "0123456789ABCDEF";
                // The closing 0 stands in for a literal's null: put leaves out the last element
                // and copies the six bytes of the escape.
                const char escape[] = {'\\', 'u', digits[(unit >> 12) & 0xF], digits[(unit >> 8) & 0xF],
                                       digits[(unit >> 4) & 0xF], digits[unit & 0xF], 0};
                put(escape);
            }
            }
        }
        put('"');
    }
    // A qint64 takes at most 20 characters with its sign. The 24 only bounds to_chars; the caller
    // must have counted the room in the piece.
    void whole(qint64 number) { m_at = std::to_chars(m_at, m_at + 24, number).ptr; }
    // Room: kMostReal.
    void real(double number)
    {
        // Numbers JSON cannot hold become the same quoted texts fromDouble gives, so nothing is
        // thrown here, unlike in JsonValue::write.
        if (std::isnan(number))
            put("\"NaN\"");
        else if (number > std::numeric_limits<double>::max())
            put("\"Infinity\"");
        else if (number < -std::numeric_limits<double>::max())
            put("\"-Infinity\"");
        else
            m_at = putDouble(m_at, number);
    }
    static constexpr qsizetype kMostReal = kMostDoubleText;

private:
    QByteArray &m_out;
    // Where the next byte goes.
    char *m_at = nullptr;
};

} // namespace

JsonValue::JsonValue(JsonArray elements) : m_value(std::move(elements)) {}
JsonValue::JsonValue(JsonObject members) : m_value(std::move(members)) {}
JsonValue::~JsonValue() = default;

JsonValue JsonValue::makeArray()
{
    return JsonValue(JsonArray{});
}

JsonValue JsonValue::makeObject()
{
    return JsonValue(JsonObject{});
}

JsonValue JsonValue::fromDouble(double number)
{
    // The three texts replace the number itself, so such a value can be written; a JsonValue made
    // directly from a non-finite double throws when written.
    if (std::isnan(number))
        return JsonValue(QStringLiteral("NaN"));
    if (number > std::numeric_limits<double>::max())
        return JsonValue(QStringLiteral("Infinity"));
    if (number < -std::numeric_limits<double>::max())
        return JsonValue(QStringLiteral("-Infinity"));
    return JsonValue(number);
}

void JsonValue::insert(QString key, JsonValue value)
{
    // Throws std::bad_variant_access unless the value holds an object. Members keep the order of
    // insertion, and a key given twice is not noticed: both are written.
    std::get<JsonObject>(m_value).push_back(JsonMember{std::move(key), std::move(value)});
}

void JsonValue::append(JsonValue value)
{
    std::get<JsonArray>(m_value).push_back(std::move(value));
}

JsonArray &JsonValue::array() { return std::get<JsonArray>(m_value); }
const JsonArray &JsonValue::array() const { return std::get<JsonArray>(m_value); }
JsonObject &JsonValue::object() { return std::get<JsonObject>(m_value); }
const JsonObject &JsonValue::object() const { return std::get<JsonObject>(m_value); }

void JsonValue::reset()
{
    m_value = std::monostate{};
}

// `depth` is the level of the line this value begins on; it matters just to containers, whose
// closing bracket is indented by it. At depth 0 a list of 1 and 2 gives "[", "  1,", "  2" and "]"
// on four lines. When a non-finite number throws, what was appended before it stays in `out`.
void JsonValue::write(QByteArray &out, int depth) const
{
    switch (type()) {
    case Null:
        out.append("null");
        break;
    case Bool:
        out.append(std::get<bool>(m_value) ? "true" : "false");
        break;
    case Integer: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, std::get<qint64>(m_value)).ptr;
        put(out, digits, qsizetype(end - digits));
        break;
    }
    case Double: {
        const double number = std::get<double>(m_value);
        requireFinite(number);
        out.append(formatDouble(number));
        break;
    }
    case Float: {
        const float number = std::get<float>(m_value);
        // Widened for this test alone; the text is made from the float itself.
        requireFinite(double(number));
        out.append(formatFloat(number));
        break;
    }
    case String:
        put(out, '"');
        appendEscaped(out, std::get<QString>(m_value));
        put(out, '"');
        break;
    case Array: {
        const auto &elements = std::get<JsonArray>(m_value);
        put(out, '[');
        for (std::size_t i = 0; i < elements.size(); ++i) {
            beginElement(out, depth, i);
            elements[i].write(out, depth + 1);
        }
        endContainer(out, depth, elements.size(), ']');
        break;
    }
    case Object: {
        const auto &members = std::get<JsonObject>(m_value);
        put(out, '{');
        for (std::size_t i = 0; i < members.size(); ++i) {
            beginKey(out, depth, i, members[i].key);
            members[i].value.write(out, depth + 1);
        }
        endContainer(out, depth, members.size(), '}');
        break;
    }
    }
}

QByteArray toJson(const JsonValue &value)
{
    QByteArray out;
    value.write(out, 0);
    return out;
}

// Gives the value as reading the written text would, without writing the whole document. It throws
// for non-finite numbers as write does.
QVariant JsonValue::toVariant() const
{
    switch (type()) {
    case Null:
        // A valid variant holding a null pointer, distinct from the invalid one returned at the
        // end.
        return QVariant::fromValue(nullptr);
    case Bool:
        return QVariant(std::get<bool>(m_value));
    case Integer:
        return QVariant(qlonglong(std::get<qint64>(m_value)));
    case Double: {
        const double number = std::get<double>(m_value);
        requireFinite(number);
        // Goes by way of the text, so a Double of 2.0 comes back as the whole number 2.
        return numberAsRead(formatDouble(number));
    }
    case Float: {
        const float number = std::get<float>(m_value);
        requireFinite(double(number));
        return numberAsRead(formatFloat(number));
    }
    case String:
        return QVariant(std::get<QString>(m_value));
    case Array: {
        const auto &elements = std::get<JsonArray>(m_value);
        QVariantList list;
        list.reserve(qsizetype(elements.size()));
        for (const JsonValue &element : elements)
            list.append(element.toVariant());
        return list;
    }
    case Object: {
        QVariantMap map;
        // The map orders members by key, and the last of a repeated key replaces the earlier ones.
        for (const JsonMember &member : std::get<JsonObject>(m_value))
            map.insert(member.key, member.value.toVariant());
        return map;
    }
    }
    return {};
}

// Writes just the brace: for a nested object, beginMember has to come first to place the comma,
// line end and key.
void JsonStreamWriter::beginObject()
{
    m_out.append('{');
    m_memberCounts.push_back(0);
}

// Exactly one value must follow, since this ends after the colon and space. An object must be
// open, as the last count is read and raised here.
void JsonStreamWriter::beginMember(QStringView key)
{
    const int depth = int(m_memberCounts.size()) - 1;
    // For the key "id" in the outermost object the room is 2 + 2 + 14 + 2 = 20 bytes, of which 9
    // are used.
    Piece piece(m_out, 2 + 2 * (depth + 1) + Piece::mostOfText(key.size()) + 2);
    piece.key(depth, m_memberCounts.back()++, key);
}

void JsonStreamWriter::member(QStringView key, const JsonValue &value)
{
    beginMember(key);
    // The count of open objects is the depth of the member's own line, so the closing bracket of a
    // nested value lines up with its key.
    value.write(m_out, int(m_memberCounts.size()));
}

void JsonStreamWriter::wholeNumbersMember(QStringView key, const qint32 *numbers, qsizetype count)
{
    // The fast path below copies the key one byte per unit and counts key.size() bytes for it,
    // which holds just for plain keys. Any other goes through a tree, with the same layout.
    if (!std::all_of(key.begin(), key.end(), [](QChar unit) { return isPlain(unit.unicode()); })) {
        JsonValue list = JsonValue::makeArray();
        for (qsizetype i = 0; i < count; ++i)
            list.append(qint64(numbers[i]));
        member(key, list);
        return;
    }
    // The key at the depth of the open object's members, its list one
    // deeper and the numbers one deeper again, as beginKey, beginElement
    // and endContainer lay them out.
    const qsizetype keyIndent = 2 * qsizetype(m_memberCounts.size());
    const qsizetype numberIndent = keyIndent + 2;
    // The longest qint32, -2147483648, has 11 characters.
    constexpr qsizetype kMostDigits = 11;
    // In writing order: comma and line end, indentation, quote, key, quote with colon and space,
    // bracket; a comma, line end, indentation and digits for each number; then line end,
    // indentation and bracket. One open object, key "a" and the single number 5 give 31 bytes of
    // room, of which 19 are written.
    const qsizetype most = 2 + keyIndent + 1 + key.size() + 3 + 1 + count * (2 + numberIndent + kMostDigits) + 1
                           + keyIndent + 1;
    const qsizetype start = m_out.size();
    m_out.resize(start + most);
    char *at = m_out.data() + start;
    const auto spaces = [&at](qsizetype width) {
        std::memset(at, ' ', size_t(width));
        at += width;
    };
    // Counts the whole list as one member; the commas between its numbers go by `i`.
    if (m_memberCounts.back()++ > 0)
        *at++ = ',';
    *at++ = '\n';
    spaces(keyIndent);
    *at++ = '"';
    for (const QChar unit : key)
        *at++ = char(unit.unicode());
    std::memcpy(at, "\": [", 4);
    at += 4;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            *at++ = ',';
        *at++ = '\n';
        spaces(numberIndent);
        at = std::to_chars(at, at + kMostDigits, numbers[i]).ptr;
    }
    if (count > 0) {
        *at++ = '\n';
        spaces(keyIndent);
    }
    *at++ = ']';
    m_out.resize(at - m_out.constData());
}

void JsonStreamWriter::wholeNumbersLine(QStringView key, const qint32 *numbers, qsizetype count)
{
    const int depth = int(m_memberCounts.size()) - 1;
    constexpr qsizetype kMostDigits = 11;
    // After the key come 2 bytes for the brackets, then 11 digits and a comma for each number. The
    // list stays on one line without spaces, as in [1,2,3].
    Piece piece(m_out, 2 + 2 * (depth + 1) + Piece::mostOfText(key.size()) + 2 + 2 + count * (kMostDigits + 1));
    piece.key(depth, m_memberCounts.back()++, key);
    piece.put('[');
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            piece.put(',');
        piece.whole(numbers[i]);
    }
    piece.put(']');
}

// Writes one object on a single line, each index as a quoted key before its number. Both arrays
// must hold `count` entries, matched by position; a repeated index would give a repeated key.
void JsonStreamWriter::realsByIndexLine(QStringView key, const qint32 *indexes, const double *numbers,
                                        qsizetype count)
{
    const int depth = int(m_memberCounts.size()) - 1;
    constexpr qsizetype kMostDigits = 11;
    // The 4 covers the comma, the two quotes and the colon around each index.
    Piece piece(m_out, 2 + 2 * (depth + 1) + Piece::mostOfText(key.size()) + 2 + 2
                           + count * (kMostDigits + 4 + Piece::kMostReal));
    piece.key(depth, m_memberCounts.back()++, key);
    piece.put('{');
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            piece.put(',');
        piece.put('"');
        piece.whole(indexes[i]);
        piece.put("\":");
        piece.real(numbers[i]);
    }
    piece.put('}');
}

void JsonStreamWriter::textMember(QStringView key, QStringView text)
{
    const int depth = int(m_memberCounts.size()) - 1;
    Piece piece(m_out, 2 + 2 * (depth + 1) + Piece::mostOfText(key.size()) + 2 + Piece::mostOfText(text.size()));
    piece.key(depth, m_memberCounts.back()++, key);
    piece.text(text);
}

void JsonStreamWriter::wholeMember(QStringView key, qint64 number)
{
    const int depth = int(m_memberCounts.size()) - 1;
    Piece piece(m_out, 2 + 2 * (depth + 1) + Piece::mostOfText(key.size()) + 2 + 24);
    piece.key(depth, m_memberCounts.back()++, key);
    piece.whole(number);
}

void JsonStreamWriter::realMember(QStringView key, double number)
{
    const int depth = int(m_memberCounts.size()) - 1;
    Piece piece(m_out, 2 + 2 * (depth + 1) + Piece::mostOfText(key.size()) + 2 + Piece::kMostReal);
    piece.key(depth, m_memberCounts.back()++, key);
    // NaN and the infinities go out as quoted texts, where member() with a Double holding them
    // would throw.
    piece.real(number);
}

void JsonStreamWriter::realsMember(QStringView key, const double *numbers, qsizetype count)
{
    // The key at the depth of the open object's members, the numbers one
    // deeper, as beginKey, beginElement and endContainer lay them out; a
    // long list a few numbers at a time, so that the room made for each
    // stays small.
    const int depth = int(m_memberCounts.size()) - 1;
    {
        // The braces end this piece before the next is made: a second one begun earlier would
        // start after the unused room, and the first would then cut its text away.
        Piece piece(m_out, 2 + 2 * (depth + 1) + Piece::mostOfText(key.size()) + 2 + 1);
        piece.key(depth, m_memberCounts.back()++, key);
        piece.put('[');
    }
    constexpr qsizetype kAtOnce = 64;
    const qsizetype eachMost = 2 + 2 * (depth + 2) + Piece::kMostReal;
    // 150 numbers go out as 64, 64 and 22. Elements are numbered by `i` over the whole list, so
    // just the very first goes without a comma.
    for (qsizetype from = 0; from < count; from += kAtOnce) {
        const qsizetype to = std::min(count, from + kAtOnce);
        Piece piece(m_out, (to - from) * eachMost);
        for (qsizetype i = from; i < to; ++i) {
            piece.beginElement(depth + 1, std::size_t(i));
            piece.real(numbers[i]);
        }
    }
    Piece piece(m_out, 1 + 2 * (depth + 1) + 1);
    // An empty list closes right after its bracket, as "[]".
    if (count > 0) {
        piece.put('\n');
        piece.spaces(2 * (depth + 1));
    }
    piece.put(']');
}

void JsonStreamWriter::plainObjectMember(QStringView key, const PlainMember *members, qsizetype count)
{
    // The key at the depth of the open object's members, its members one
    // deeper, as beginMember, the members' own calls and endObject lay
    // them out.
    const int depth = int(m_memberCounts.size()) - 1;
    // Room for the key and both braces with the closing line; the loop adds that of each inner
    // member.
    qsizetype most = 2 + 2 * (depth + 1) + Piece::mostOfText(key.size()) + 2 + 1 + 1 + 2 * (depth + 1) + 1;
    for (qsizetype i = 0; i < count; ++i) {
        const PlainMember &member = members[i];
        // Whole and real numbers both get the larger of their two bounds, so the sum need not tell
        // them apart.
        most += 2 + 2 * (depth + 2) + Piece::mostOfText(member.key.size()) + 2
                + (member.kind == PlainMember::Kind::Text ? Piece::mostOfText(member.text.size())
                                                          : std::max<qsizetype>(24, Piece::kMostReal));
    }
    Piece piece(m_out, most);
    piece.key(depth, m_memberCounts.back()++, key);
    piece.put('{');
    for (qsizetype i = 0; i < count; ++i) {
        const PlainMember &member = members[i];
        // Inner members are numbered by `i` and never enter m_memberCounts; the open object gains
        // one member, counted above.
        piece.key(depth + 1, std::size_t(i), member.key);
        switch (member.kind) {
        case PlainMember::Kind::Text:
            piece.text(member.text);
            break;
        case PlainMember::Kind::Whole:
            piece.whole(member.whole);
            break;
        case PlainMember::Kind::Real:
            piece.real(member.real);
            break;
        }
    }
    if (count > 0) {
        piece.put('\n');
        piece.spaces(2 * (depth + 1));
    }
    piece.put('}');
}

// Appends members already laid out for this depth. The text must begin with the line end and
// indentation of its first member, have commas between members but none at either end, and hold
// exactly `count` of them, because later commas and the closing brace go by that number.
void JsonStreamWriter::membersText(QByteArrayView text, qsizetype count)
{
    if (count <= 0)
        return;
    // The first member of an object has no comma before it.
    if (m_memberCounts.back() > 0)
        put(m_out, ',');
    m_out.append(text);
    m_memberCounts.back() += std::size_t(count);
}

void JsonStreamWriter::endObject()
{
    // The count is taken off before the brace is written, so that the depth is that of the object
    // itself: 0 for the outermost. An object without members closes as "{}".
    const std::size_t count = m_memberCounts.back();
    m_memberCounts.pop_back();
    endContainer(m_out, int(m_memberCounts.size()), count, '}');
}

// The result has no quotes around it.
QByteArray escapeString(const QString &text)
{
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

bool escapesTo(QStringView text, QByteArrayView body)
{
    const auto *units = text.utf16();
    qsizetype at = 0;
    QByteArray escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = units[i];
        if (isPlain(unit)) {
            if (at >= body.size() || body[at] != char(unit))
                return false;
            ++at;
            continue;
        }
        escaped.clear();
        appendEscapedUnit(escaped, unit);
        // `at` moves only past bytes found in `body`, so it never exceeds the size and the slice
        // is valid, if perhaps empty.
        if (!body.sliced(at).startsWith(escaped))
            return false;
        at += escaped.size();
    }
    // Bytes left over mean a longer body: "ab" does not match "abc".
    return at == body.size();
}

} // namespace vl::json
