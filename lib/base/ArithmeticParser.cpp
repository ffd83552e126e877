/*
 * Evaluates arithmetic text by recursive descent, computing the value while reading, with no
 * syntax tree. Control runs from sums to products to signed operands, and a parenthesis leads back
 * to the sum level. The methods share one cursor and an ok flag; once ok is cleared, callers stop
 * and the partial results they return carry no meaning. Each result also records whether it is
 * still integral, which decides if a remainder may be taken.
 */
#include "base/ArithmeticParser.h"

#include "base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vl::project {
namespace {

bool isDigit(QChar c)
{
    // Only ASCII digits count. QChar::isDigit would also accept digits of other scripts, which the
    // narrowing to char in parseNumber would corrupt.
    return c >= u'0' && c <= u'9';
}

} // namespace

ArithmeticParser::Result ArithmeticParser::fail()
{
    ok = false;
    return {};
}

void ArithmeticParser::skipSpaces()
{
    while (!atEnd() && peek().isSpace())
        ++position;
}

ArithmeticParser::Result ArithmeticParser::parseNumber()
{
    const qint64 start = position;
    bool integral = true;
    while (!atEnd() && isDigit(peek()))
        ++position;
    bool endedInFraction = false;
    if (!atEnd() && peek() == u'.') {
        integral = false;
        ++position;
        while (!atEnd() && isDigit(peek()))
            ++position;
        endedInFraction = atEnd();
    }
    if (!endedInFraction && !atEnd() && (peek() == u'e' || peek() == u'E')) {
        integral = false;
        ++position;
        if (!atEnd() && (peek() == u'+' || peek() == u'-'))
            ++position;
        const qint64 digitsStart = position;
        while (!atEnd() && isDigit(peek()))
            ++position;
        // An exponent mark needs at least one digit after it, so "2e" and "2e+" fail.
        if (position == digitsStart)
            return fail();
    }
    if (position == start)
        return fail();
    std::string ascii;
    ascii.reserve(std::size_t(position - start));
    for (qint64 i = start; i < position; ++i)
        ascii.push_back(char(text[i].unicode()));
    double value = 0;
    if (!vl::decimalToDouble(ascii, value))
        return fail();
    return {value, integral};
}

// A run of unary minus is read in a loop, so that no run of signs costs
// stack; negating is flipping the sign bit, an even run leaves the value
// as it is.
ArithmeticParser::Result ArithmeticParser::parsePrimary()
{
    bool negate = false;
    for (;;) {
        skipSpaces();
        if (atEnd())
            return fail();
        if (peek() != u'-')
            break;
        ++position;
        negate = !negate;
    }
    // The sign belongs to the operand alone, so "-7 % 3" is (-7) % 3, and "2 * -3" is accepted.
    Result result = parseGroupOrNumber();
    if (negate)
        result.value = -result.value;
    return result;
}

ArithmeticParser::Result ArithmeticParser::parseGroupOrNumber()
{
    // Peeks without an end check: parsePrimary has already made sure a character is left.
    if (peek() != u'(')
        return parseNumber();
    // Parentheses are the one source of recursion, so this limit bounds stack use. Only groups
    // still open count: "(1)+(2)" reaches depth 1.
    if (m_depth >= kMaxNesting) {
        throw ArithmeticDepthError(
            "Arithmetic expression: parentheses nested deeper than " + std::to_string(kMaxNesting) + " levels.");
    }
    ++position;
    ++m_depth;
    const Result inner = parseExpression();
    --m_depth;
    skipSpaces();
    if (!atEnd() && peek() == u')') {
        ++position;
        return inner;
    }
    return fail();
}

ArithmeticParser::Result ArithmeticParser::parseTerm()
{
    Result left = parsePrimary();
    if (!ok)
        return left;
    for (;;) {
        skipSpaces();
        if (atEnd())
            break;
        const QChar op = peek();
        if (op != u'*' && op != u'/' && op != u'%')
            break;
        ++position;
        const Result right = parsePrimary();
        if (!ok)
            return left;
        if (op == u'*') {
            left = {left.value * right.value, left.integral && right.integral};
        } else if (op == u'/') {
            // A quotient is never integral, even when exact, so "6 / 2 % 2" fails.
            left = {left.value / right.value, false};
        } else {
            if (!left.integral || !right.integral) {
                ok = false;
                return left;
            }
            // The remainder takes the sign of the left operand: -7 % 3 gives -1. A zero divisor
            // yields NaN and leaves ok set.
            left.value = std::fmod(left.value, right.value);
        }
    }
    return left;
}

ArithmeticParser::Result ArithmeticParser::parseExpression()
{
    Result left = parseTerm();
    while (ok) {
        skipSpaces();
        if (atEnd() || (peek() != u'+' && peek() != u'-'))
            break;
        const bool add = peek() == u'+';
        ++position;
        const Result right = parseTerm();
        if (!ok)
            break;
        // Folding into left makes operators group leftwards: 10 - 4 - 3 gives 6, then 3.
        left = {add ? left.value + right.value : left.value - right.value,
                left.integral && right.integral};
    }
    return left;
}

bool ArithmeticParser::evaluate(QStringView source, double &value)
{
    ArithmeticParser parser(source);
    const Result result = parser.parseExpression();
    parser.skipSpaces();
    // Leftover text is a failure too: "2 3" stops before the 3. The caller's value is written only
    // on success.
    if (!parser.ok || parser.position < parser.text.size())
        return false;
    value = result.value;
    return true;
}

// Scans without parsing, so malformed text gets a depth as well: "(()" gives 2, and a stray ")" is
// ignored.
int ArithmeticParser::nestingDepth(QStringView source)
{
    int open = 0;
    int deepest = 0;
    for (const QChar c : source) {
        if (c == u'(')
            deepest = std::max(deepest, ++open);
        else if (c == u')' && open > 0)
            --open;
    }
    return deepest;
}

} // namespace vl::project
