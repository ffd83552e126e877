/*
 * Cuts expression text into tokens and tells, for one token, whether it is a number, whether it
 * could be a name and how tightly it binds as an operator. tokenize and partsTokens rest on the
 * same character classes, so a change to what forms a run or a two-character operator has to reach
 * both. findTopLevel and callPattern work on the raw text instead of on tokens. Nothing here keeps
 * state beyond constants built on first use, and malformed input gives plain tokens, false, 0 or
 * -1 rather than an error.
 */
#include "expr/ExpressionLanguage.h"

#include <array>
#include <charconv>
#include <limits>
#include <string>

namespace vl::expr {
namespace {

// Narrower than QChar::isDigit, which takes the digits of other scripts too: parseNumber casts
// what passes here to char.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isRunCharacter(QChar c)
{
    if (isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'.')
        return true;
    // Letters and numbers of other scripts join a run, so an accented name stays one token.
    return c.unicode() > 0x7F && (c.isLetter() || c.isNumber());
}

bool isTwoCharacterOperator(QChar a, QChar b)
{
    switch (a.unicode()) {
    case '|': return b == u'|';
    case '&': return b == u'&';
    case '=': return b == u'=';
    case '!': return b == u'=';
    case '<': return b == u'<' || b == u'=';
    case '>': return b == u'>' || b == u'=';
    default: return false;
    }
}

// A run that stopped at a sign at position j continues as an exponent when
// the run so far is a decimal mantissa followed by "e" or "E" and a digit
// follows the sign.
bool continuesWithExponent(const QString &text, qsizetype start, qsizetype j)
{
    if (j + 1 >= text.size() || !isAsciiDigit(text[j + 1]))
        return false;
    // The last character of the run. It has to lie past the start: in "e-5" the "e" is a name with
    // no mantissa before it.
    const qsizetype e = j - 1;
    if (e <= start || (text[e] != u'e' && text[e] != u'E'))
        return false;
    int digits = 0;
    int points = 0;
    // "1e-5" passes with one digit. "x1e-5" fails at the x and "1.2.3e-5" has two points, so in
    // both the minus stays an operator.
    for (qsizetype k = start; k < e; ++k) {
        if (isAsciiDigit(text[k]))
            ++digits;
        else if (text[k] == u'.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

// A one-character token; ASCII ones are shared copies of one string each,
// so that a text of thousands of parentheses allocates nothing per token.
QString characterToken(QChar c)
{
    static const std::array<QString, 128> ascii = [] {
        std::array<QString, 128> tokens;
        for (char16_t i = 0; i < 128; ++i)
            tokens[i] = QString(QChar(i));
        return tokens;
    }();
    return c.unicode() < 128 ? ascii[c.unicode()] : QString(c);
}

} // namespace

QStringList tokenize(const QString &text)
{
    QStringList tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Tested before single characters, so the longer operator wins: "a<=b" gives "a", "<=",
        // "b", and "<<=" gives "<<" and "=".
        if (i + 1 < n && isTwoCharacterOperator(c, text[i + 1])) {
            tokens.append(text.mid(i, 2));
            i += 2;
            continue;
        }
        if (isRunCharacter(c)) {
            const qsizetype start = i;
            ++i;
            while (i < n && isRunCharacter(text[i]))
                ++i;
            if (i < n && (text[i] == u'+' || text[i] == u'-') && continuesWithExponent(text, start, i)) {
                i += 1;
                // Only digits may follow the sign, so "1e-5x" gives "1e-5" and then "x".
                while (i < n && isAsciiDigit(text[i]))
                    ++i;
            }
            tokens.append(text.mid(start, i - start));
            continue;
        }
        // Whatever is left becomes a token of its own, known to the language or not; only white
        // space is dropped.
        tokens.append(characterToken(c));
        ++i;
    }
    return tokens;
}

// True when the character can't merge with a neighbour into one token, as with a parenthesis or a
// comma. The signs are refused although they form no two-character operator, because one can
// continue a run as an exponent, as in "1e-5".
bool partsTokens(QChar c)
{
    if (c.isSpace())
        return true;
    if (isRunCharacter(c))
        return false;
    switch (c.unicode()) {
    case '|':
    case '&':
    case '=':
    case '!':
    case '<':
    case '>':
    case '+':
    case '-': return false;
    default: return true;
    }
}

bool parseNumber(const QString &token, double *value)
{
    const qsizetype n = token.size();
    if (n == 0)
        return false;
    // The two words are matched whole and in any case; a short form such as "inf" fails the digit
    // check below.
    if (token.compare(QLatin1StringView("nan"), Qt::CaseInsensitive) == 0) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (token.compare(QLatin1StringView("infinity"), Qt::CaseInsensitive) == 0) {
        *value = std::numeric_limits<double>::infinity();
        return true;
    }

    // Grammar check, copying the text as ASCII without a point that has no
    // digit after it (so "5." reads as "5" and "5.e3" as "5e3").
    std::string ascii;
    ascii.reserve(size_t(n));
    qsizetype i = 0;
    int mantissaDigits = 0;
    while (i < n && isAsciiDigit(token[i])) {
        ascii.push_back(char(token[i].unicode()));
        ++i;
        ++mantissaDigits;
    }
    if (i < n && token[i] == u'.') {
        const bool digitFollows = i + 1 < n && isAsciiDigit(token[i + 1]);
        if (digitFollows)
            ascii.push_back('.');
        ++i;
        while (i < n && isAsciiDigit(token[i])) {
            ascii.push_back(char(token[i].unicode()));
            ++i;
            ++mantissaDigits;
        }
    }
    // Stops a lone "." as well as a token that opens with a sign or a letter. ".5" passes, its
    // digit being counted after the point.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (token[i] == u'e' || token[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        if (i < n && (token[i] == u'+' || token[i] == u'-')) {
            ascii.push_back(char(token[i].unicode()));
            ++i;
        }
        int exponentDigits = 0;
        while (i < n && isAsciiDigit(token[i])) {
            ascii.push_back(char(token[i].unicode()));
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Leftover characters refuse the whole token: "0x1F" stops at the x after one digit.
    if (i != n)
        return false;

    double result = 0;
    const char *end = ascii.data() + ascii.size();
    // from_chars takes a point as the decimal separator whatever the locale.
    const auto converted = std::from_chars(ascii.data(), end, result, std::chars_format::general);
    // A number outside the range of double, such as 1e999, is refused too, and *value is left
    // untouched.
    if (converted.ec != std::errc() || converted.ptr != end)
        return false;
    *value = result;
    return true;
}

// "nan" and "infinity" pass here as well as in parseNumber, so a caller that tells numbers from
// names has to mind which it asks first.
bool startsLikeName(const QString &token)
{
    if (token.isEmpty())
        return false;
    const QChar c = token[0];
    return isAsciiLetter(c) || c == u'_' || c.isLetter();
}

// A higher rank binds tighter and 0 means no operator, which includes a single "=". Comparisons
// outrank the bitwise operators as in C: with "==" at 6 and "&" at 5, "a & b == c" groups as "a &
// (b == c)".
int precedence(const QString &token)
{
    const qsizetype n = token.size();
    if (n == 1) {
        switch (token[0].unicode()) {
        case '|': return 3;
        case '^': return 4;
        case '&': return 5;
        case '>':
        case '<': return 7;
        case '+':
        case '-': return 9;
        case '*':
        case '/':
        case '%': return 10;
        case '!':
        case '~': return 11;
        default: return 0;
        }
    }
    if (n != 2)
        return 0;
    const QChar a = token[0];
    const QChar b = token[1];
    // The unary minus under a name of its own, ranked above "*". tokenize can't produce it, since
    // it splits "u-" into "u" and "-".
    if (a == u'u' && b == u'-')
        return 11;
    if (a == u'|' && b == u'|')
        return 1;
    if (a == u'&' && b == u'&')
        return 2;
    if ((a == u'=' || a == u'!') && b == u'=')
        return 6;
    if ((a == u'<' || a == u'>') && b == u'=')
        return 7;
    if ((a == u'<' && b == u'<') || (a == u'>' && b == u'>'))
        return 8;
    return 0;
}

// Index of the first ch outside quotes and brackets, or -1. In "(a?b:c)?d:e" a search for "?"
// skips the one at 2 and gives 7. Depth is counted from the starting position, so starting inside
// a bracket drives a count below zero at its close, and later matches are missed.
int findTopLevel(const QString &text, QChar ch, qsizetype from)
{
    if (from < 0 || from >= text.size())
        return -1;
    int parentheses = 0;
    int squares = 0;
    int braces = 0;
    bool inQuotes = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        // An unclosed quote hides the rest of the text from the search.
        if (c == u'"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes)
            continue;
        // Brackets never reach the comparison below, so ch can't be one of them, nor a quote.
        switch (c.unicode()) {
        case '(': ++parentheses; continue;
        case ')': --parentheses; continue;
        case '[': ++squares; continue;
        case ']': --squares; continue;
        case '{': ++braces; continue;
        case '}': --braces; continue;
        default: break;
        }
        if (c == ch && parentheses == 0 && squares == 0 && braces == 0)
            return int(i);
    }
    return -1;
}

const QRegularExpression &callPattern()
{
    // A function-local static is initialised once, thread-safely.
    static const QRegularExpression pattern = [] {
        // The argument part admits no parentheses, so only an innermost call matches: in "f(1,
        // g(2, 3))" that is "g(2, 3)", with "g" and "2, 3" captured. Once it is replaced by a
        // value, the outer call matches in turn. The name may be any word, even a number as in "2
        // (3)".
        QRegularExpression re(QStringLiteral("(\\w+)\\s*\\(([^()]*)\\)"),
                              QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

} // namespace vl::expr
