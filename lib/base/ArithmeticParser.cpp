#include "base/ArithmeticParser.h"

#include "base/NumberText.h"

#include <cmath>
#include <string>

namespace vl::project {
namespace {

bool isDigit(QChar c)
{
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

ArithmeticParser::Result ArithmeticParser::parsePrimary()
{
    skipSpaces();
    if (atEnd())
        return fail();
    if (peek() == u'-') {
        ++position;
        Result inner = parsePrimary();
        inner.value = -inner.value;
        return inner;
    }
    if (peek() == u'(') {
        ++position;
        const Result inner = parseExpression();
        skipSpaces();
        if (!atEnd() && peek() == u')') {
            ++position;
            return inner;
        }
        return fail();
    }
    return parseNumber();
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
            left = {left.value / right.value, false};
        } else {
            if (!left.integral || !right.integral) {
                ok = false;
                return left;
            }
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
    if (!parser.ok || parser.position < parser.text.size())
        return false;
    value = result.value;
    return true;
}

} // namespace vl::project
