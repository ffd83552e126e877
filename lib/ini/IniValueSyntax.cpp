#include "ini/IniValueSyntax.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace vl::ini {

namespace {

// Quotes, parentheses, brackets or braces anywhere in the text: one pass.
bool hasGroupingCharacter(QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
        case u'(':
        case u')':
        case u'[':
        case u']':
        case u'{':
        case u'}':
            return true;
        default:
            break;
        }
    }
    return false;
}

// The characters that group or separate members.
constexpr char16_t kGroupingTableSize = 128;
constexpr std::array<bool, kGroupingTableSize> kGroupingTable = [] {
    std::array<bool, kGroupingTableSize> table{};
    for (const char c : {'"', '(', ')', '[', ']', '{', '}', ','})
        table[size_t(c)] = true;
    return table;
}();

// Without quotes and brackets every comma separates; QStringView's own
// search finds them, which keeps values of millions of characters quick.
// Room made at once for the members of a list: most lines have a few, and
// a vector grown one member at a time allocates again and again.
constexpr size_t kMembersReserved = 16;

std::vector<QStringView> splitAtEveryComma(QStringView text)
{
    std::vector<QStringView> members;
    members.reserve(kMembersReserved);
    qsizetype start = 0;
    for (qsizetype comma = text.indexOf(u','); comma >= 0; comma = text.indexOf(u',', start)) {
        members.push_back(text.mid(start, comma - start));
        start = comma + 1;
    }
    members.push_back(text.mid(start));
    return members;
}

} // namespace

// Counted in blocks whose count fits 16 bits, so that the compiler keeps
// eight counts in one vector register instead of widening each to 64 bits:
// the labels of a generated list run to hundreds of thousands of
// characters.
qsizetype countOf(QStringView text, char16_t unit)
{
    constexpr qsizetype kBlock = 0xFFFF;
    const char16_t *const data = text.utf16();
    const qsizetype size = text.size();
    qsizetype total = 0;
    for (qsizetype start = 0; start < size; start += kBlock) {
        const qsizetype end = std::min(size, start + kBlock);
        quint16 found = 0;
        for (qsizetype i = start; i < end; ++i)
            found += quint16(data[i] == unit);
        total += found;
    }
    return total;
}

IniValueMembers::IniValueMembers(QStringView text)
    : m_text(text)
{
}

QStringView IniValueMembers::rest() const
{
    return m_start <= m_text.size() ? m_text.mid(m_start) : QStringView();
}

// A member ends at the first comma outside quotes, parentheses, brackets
// and braces; each member starts outside all of them.
QStringView IniValueMembers::next()
{
    m_repeatLength = 0;
    const char16_t *const data = m_text.utf16();
    const qsizetype length = m_text.size();
    const qsizetype start = m_start;
    int parens = 0;
    int brackets = 0;
    int braces = 0;
    for (qsizetype i = start; i < length; ++i) {
        // Letters, digits and blanks, nearly every character, are passed
        // over without a jump through the cases below.
        if (data[i] >= kGroupingTableSize || !kGroupingTable[data[i]])
            continue;
        switch (data[i]) {
        case u'"': {
            // Inside quotes only the closing quote counts.
            qsizetype closing = i + 1;
            while (closing < length && data[closing] != u'"')
                ++closing;
            i = closing;
            break;
        }
        case u'(': ++parens; break;
        case u')': --parens; break;
        case u'[': ++brackets; break;
        case u']': --brackets; break;
        case u'{': ++braces; break;
        case u'}': --braces; break;
        case u',':
            if (parens == 0 && brackets == 0 && braces == 0) {
                m_start = i + 1;
                return m_text.mid(start, i - start);
            }
            break;
        default: break;
        }
    }
    m_start = length + 1;
    return m_text.mid(start);
}

bool IniValueMembers::nextQuoted(QStringView *inner)
{
    const char16_t *const data = m_text.utf16();
    const qsizetype length = m_text.size();
    m_repeatLength = 0;
    qsizetype i = m_start;
    while (i < length && QChar::isSpace(data[i]))
        ++i;
    if (i >= length || data[i] != u'"')
        return false;
    const qsizetype open = i;
    for (++i; i < length && data[i] != u'"'; ++i) {
    }
    if (i >= length)
        return false;
    const qsizetype close = i;
    for (++i; i < length && QChar::isSpace(data[i]); ++i) {
    }
    if (i < length && data[i] != u',')
        return false;
    const qsizetype start = m_start;
    m_start = i < length ? i + 1 : length + 1;
    *inner = QStringView(data + open + 1, close - open - 1);
    if (i < length)
        m_repeatLength = m_start - start;
    return true;
}

bool IniValueMembers::nextQuotedAs(QStringView text)
{
    const qsizetype start = m_start;
    const qsizetype repeatLength = m_repeatLength;
    QStringView inner;
    if (nextQuoted(&inner) && inner == text)
        return true;
    m_start = start;
    m_repeatLength = repeatLength;
    return false;
}

// A member that repeats the quoted member before it character for
// character, blanks and comma alike, reads as that member did, so a run of
// them needs no scan. The text from the repeated member on is compared with
// itself one member further on: where the two agree over n members, those
// n members each repeat the one before. The stretch compared doubles while
// it agrees; within the first stretch that does not, halving finds how many
// of its members still agree.
qsizetype IniValueMembers::skipRepeats()
{
    const qsizetype repeat = m_repeatLength;
    if (repeat <= 0)
        return 0;
    const char16_t *const data = m_text.utf16();
    const qsizetype length = m_text.size();
    const auto agree = [&](qsizetype members) {
        return std::memcmp(data + m_start - repeat, data + m_start, size_t(members * repeat) * sizeof(char16_t)) == 0;
    };
    qsizetype count = 0;
    qsizetype members = 1;
    while (members <= (length - m_start) / repeat && agree(members)) {
        m_start += members * repeat;
        count += members;
        members *= 2;
    }
    // Fewer than members (or than fit in the text) agree from here on.
    qsizetype low = 0;
    qsizetype high = std::min(members - 1, (length - m_start) / repeat);
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (agree(middle))
            low = middle;
        else
            high = middle - 1;
    }
    m_start += low * repeat;
    return count + low;
}

namespace {

// At most limit members split off; the rest of the text is the last view.
std::vector<QStringView> splitAtTopLevelCommas(QStringView text, size_t limit)
{
    std::vector<QStringView> members;
    members.reserve(limit < kMembersReserved ? limit + 1 : kMembersReserved);
    IniValueMembers reader(text);
    while (!reader.atEnd()) {
        if (members.size() == limit) {
            members.push_back(reader.rest());
            break;
        }
        members.push_back(reader.next());
    }
    return members;
}

} // namespace

std::vector<QStringView> splitValueViews(QStringView text)
{
    if (!hasGroupingCharacter(text))
        return splitAtEveryComma(text);
    return splitAtTopLevelCommas(text, std::numeric_limits<size_t>::max());
}

std::vector<QStringView> splitLeadingValueViews(QStringView text, qsizetype count)
{
    return splitAtTopLevelCommas(text, size_t(std::max<qsizetype>(count, 0)));
}

QStringList toStringList(const std::vector<QStringView> &views)
{
    QStringList texts;
    texts.reserve(qsizetype(views.size()));
    for (const QStringView view : views)
        texts.append(view.toString());
    return texts;
}

void separateQuotedMember(std::vector<QStringView> &values, qsizetype index)
{
    if (index < 0 || index >= qsizetype(values.size()))
        return;
    const QStringView text = trimmedView(values[size_t(index)]);
    if (!text.startsWith(u'"'))
        return;
    const qsizetype close = text.indexOf(u'"', 1);
    if (close < 0)
        return;
    const QStringView after = trimmedView(text.mid(close + 1));
    if (after.isEmpty())
        return;
    values[size_t(index)] = text.first(close + 1);
    values.insert(values.begin() + index + 1, after);
}

QStringList splitValues(QStringView text)
{
    return toStringList(splitValueViews(text));
}

QStringView stripCharsView(QStringView text, QStringView set)
{
    // Sets hold a few characters: looking through them directly is far
    // quicker than a search per character, which long option lists feel.
    const auto inSet = [set](QChar c) { return std::find(set.begin(), set.end(), c) != set.end(); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && inSet(text[begin]))
        ++begin;
    while (end > begin && inSet(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString stripChars(QStringView text, QStringView set)
{
    return stripCharsView(text, set).toString();
}

bool splitKeyValue(QStringView line, QStringView *key, QStringView *value)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return false;
    *key = trimmedView(line.left(equals));
    *value = trimmedView(line.mid(equals + 1));
    return true;
}

bool isNameCharacter(QChar c)
{
    return c.isLetter() || c.isDigit() || c == u'_';
}

bool isBareName(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty() || !(trimmed.front().isLetter() || trimmed.front() == u'_'))
        return false;
    for (const QChar c : trimmed) {
        if (!isNameCharacter(c))
            return false;
    }
    return true;
}

QStringView cutComment(QStringView value)
{
    const qsizetype semicolon = value.indexOf(u';');
    if (semicolon < 0)
        return value;
    if (semicolon == 0)
        return {};
    const char16_t *const data = value.utf16();
    bool inQuotes = false;
    int depth = 0;
    for (qsizetype i = 0; i < semicolon; ++i) {
        const char16_t c = data[i];
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && c == u'{')
            ++depth;
        else if (!inQuotes && c == u'}')
            --depth;
    }
    if (inQuotes || depth != 0)
        return value;
    return value.left(semicolon).trimmed();
}

bool parseInt(QStringView text, qint32 *out)
{
    const QStringView trimmed = trimmedView(text);
    if (trimmed.isEmpty())
        return false;
    // Only ASCII signs and digits qualify, so the code units can be read
    // directly: anything else fails exactly as after a UTF-8 conversion.
    qsizetype i = 0;
    const qsizetype length = trimmed.size();
    if (trimmed[i] == u'+')
        ++i;
    bool negative = false;
    if (i < length && trimmed[i] == u'-') {
        negative = true;
        ++i;
    }
    if (i >= length)
        return false;
    qint64 magnitude = 0;
    for (; i < length; ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return false;
    if (out)
        *out = qint32(value);
    return true;
}

bool parseDouble(QStringView text, double *out)
{
    QStringView trimmed = trimmedView(text);
    if (trimmed.endsWith(u'.'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return false;
    // A number is ASCII: any other character fails, as it would after a
    // UTF-8 conversion. Short texts are copied to the stack.
    char stackCopy[64];
    std::string heapCopy;
    char *copy = stackCopy;
    if (trimmed.size() > qsizetype(sizeof stackCopy)) {
        heapCopy.resize(size_t(trimmed.size()));
        copy = heapCopy.data();
    }
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c >= 0x80)
            return false;
        copy[i] = char(c);
    }
    const char *begin = copy;
    const char *end = begin + trimmed.size();
    if (*begin == '+')
        ++begin;
    if (begin == end)
        return false;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || stop != end)
        return false;
    if (out)
        *out = value;
    return true;
}

bool parseBool(QStringView text)
{
    return text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1";
}

bool isPlacement(QStringView text)
{
    for (const QStringView word : {u"North", u"South", u"East", u"West", u"Center"}) {
        if (equalsIgnoringCase(text, word))
            return true;
    }
    return false;
}

bool parseFieldKind(QStringView text, IniFieldKind *out)
{
    static constexpr struct {
        const char16_t *word;
        IniFieldKind kind;
    } kWords[] = {{u"scalar", IniFieldKind::Scalar},
                  {u"bits", IniFieldKind::Bits},
                  {u"array", IniFieldKind::Array},
                  {u"string", IniFieldKind::String}};
    for (const auto &entry : kWords) {
        if (equalsIgnoringCase(text, QStringView(entry.word))) {
            if (out)
                *out = entry.kind;
            return true;
        }
    }
    qint32 number = 0;
    if (!parseInt(text, &number) || number < 0 || number > 3)
        return false;
    if (out)
        *out = IniFieldKind(number);
    return true;
}

int dataTypeSize(QStringView dataType)
{
    if (dataType.size() < 2)
        return 1;
    if (dataType.back() == u'8')
        return 1;
    const QStringView lastTwo = dataType.right(2);
    if (lastTwo == u"16")
        return 2;
    if (lastTwo == u"32")
        return 4;
    if (lastTwo == u"64")
        return 8;
    return 1;
}

bool isBraced(QStringView trimmedText)
{
    return trimmedText.startsWith(u'{') && trimmedText.endsWith(u'}');
}

QString braceContent(QStringView trimmedText)
{
    if (trimmedText.size() < 2)
        return {};
    return trimmedText.mid(1, trimmedText.size() - 2).trimmed().toString();
}

bool isBlankValue(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    return isBraced(trimmed) && stripCharsView(trimmed, u"{} ").trimmed().isEmpty();
}

namespace {

bool readBracedMember(QStringView member, QString *out)
{
    member = member.trimmed();
    if (member.isEmpty() || !member.contains(u'{'))
        return false;
    const QString stripped = stripChars(member, u"{} ");
    if (out)
        *out = stripped;
    return !stripped.trimmed().isEmpty();
}

template <typename Values>
void takeItemConditionsOf(QString &first, QString &second, const Values &values)
{
    QString text;
    if (bracedValueAt(values, 2, &text))
        first = text;
    if (bracedValueAt(values, 3, &text))
        second = text;
    if (second.isEmpty() && bracedValueAt(values, 4, &text))
        second = text;
}

} // namespace

bool bracedValueAt(const QStringList &values, qsizetype index, QString *out)
{
    return index >= 0 && index < values.size() && readBracedMember(values.at(index), out);
}

bool bracedValueAt(const std::vector<QStringView> &values, qsizetype index, QString *out)
{
    return index >= 0 && index < qsizetype(values.size()) && readBracedMember(values[size_t(index)], out);
}

void takeBracedPair(QString &first, QString &second, const QStringList &values, qsizetype start)
{
    int found = 0;
    for (qsizetype i = qMax<qsizetype>(start, 0); i < values.size() && found < 2; ++i) {
        const QStringView member = QStringView(values.at(i)).trimmed();
        if (!member.contains(u'{'))
            continue;
        (found == 0 ? first : second) = stripChars(member, u"{} ");
        ++found;
    }
}

void takeItemConditions(QString &first, QString &second, const QStringList &values)
{
    takeItemConditionsOf(first, second, values);
}

void takeItemConditions(QString &first, QString &second, const std::vector<QStringView> &values)
{
    takeItemConditionsOf(first, second, values);
}

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A word character of an ASCII text: what \w matches there.
bool isAsciiWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Where \b holds: between a word character and any other (or either end).
bool isWordBoundary(QStringView text, qsizetype position)
{
    const bool before = position > 0 && isAsciiWordCharacter(text[position - 1]);
    const bool after = position < text.size() && isAsciiWordCharacter(text[position]);
    return before != after;
}

// The same replacement for ASCII texts, without compiling a pattern: every
// occurrence bounded as "\bword\b" is, from left to right, without overlap.
QString replaceAsciiWord(const QString &text, const QString &word, const QString &replacement)
{
    QString result;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at)) {
        if (isWordBoundary(text, at) && isWordBoundary(text, at + word.size())) {
            result += QStringView(text).mid(copied, at - copied);
            result += replacement;
            copied = at + word.size();
            at = copied;
        } else {
            ++at;
        }
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

QString replaceWord(const QString &text, const QString &word, const QString &replacement)
{
    if (word.isEmpty() || !text.contains(word))
        return text;
    if (isAscii(text) && isAscii(word))
        return replaceAsciiWord(text, word, replacement);
    const QRegularExpression pattern(QStringLiteral("\\b") + QRegularExpression::escape(word)
                                         + QStringLiteral("\\b"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    QString result;
    qsizetype copied = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += replacement;
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

void parseBitStringLabel(const QString &text, QString &label, std::optional<QString> &prefix,
                         std::optional<QString> &listName, std::optional<QString> &indexName)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\{\\s*([^}]*?)bitStringValue\\s*\\(\\s*(\\w+)\\s*,\\s*(\\w+)\\s*\\)\\s*\\}"),
        QRegularExpression::UseUnicodePropertiesOption);
    label = text;
    // Most labels name no list: they are taken as they stand, unmatched.
    if (!text.contains(QLatin1String("bitStringValue")))
        return;
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return;
    prefix = match.captured(1).trimmed();
    listName = match.captured(2).trimmed();
    indexName = match.captured(3).trimmed();
    const qsizetype brace = text.indexOf(u'{');
    if (brace != 0) {
        label = text.left(brace).trimmed();
        return;
    }
    label = *prefix;
    qsizetype end = label.size();
    while (end > 0 && (label[end - 1] == u':' || label[end - 1] == u' '))
        --end;
    label.truncate(end);
}

} // namespace vl::ini
