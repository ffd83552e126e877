// Scale and translate expressions of tune fields: a number, a name of a PC
// variable, define or computed channel, arithmetic such as "0.1 / stoich", or
// a braced ternary "condition ? a : b" whose branches may be arithmetic.
// Field values are put into the text as numbers first.

#include "tune/TuneCodec.h"

#include "base/ArithmeticParser.h"
#include "base/NumberText.h"

#include <QRegularExpression>

#include <algorithm>

#include <cmath>

namespace vl::tune {
namespace {

// The smallest positive double: a number counts as true above it.
constexpr double kSmallestPositive = 4.9406564584124654e-324;

bool isIdentifierCodePoint(char32_t codePoint)
{
    return codePoint == U'_' || QChar::isLetter(codePoint) || QChar::isDigit(codePoint)
           || QChar::isMark(codePoint);
}

// The text a field value takes inside an expression.
QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::fromLatin1(json::formatNumber(value));
}

// Walks the text's maximal runs of identifier characters: each run is
// handed to onToken, every other character to onOther.
template <typename Token, typename Other>
void walkTokens(const QString &text, Token &&onToken, Other &&onOther)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        while (i < text.size()) {
            char32_t codePoint = text.at(i).unicode();
            qsizetype width = 1;
            if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                width = 2;
            }
            if (!isIdentifierCodePoint(codePoint))
                break;
            i += width;
        }
        if (i > start) {
            onToken(text.mid(start, i - start));
            continue;
        }
        onOther(text.at(i));
        ++i;
    }
}

// Every maximal run of identifier characters that names a tune value with
// a number is replaced by that number's text.
QString substituteTuneValues(const QString &text, const Tune &tune)
{
    QString result;
    result.reserve(text.size());
    walkTokens(
        text,
        [&](const QString &token) {
            const std::optional<double> number = tuneNumber(tune, token);
            result += number ? numberText(*number) : token;
        },
        [&](QChar c) { result += c; });
    return result;
}

// The text an expression is read from: a bare name of a PC variable,
// define or computed channel stands for that one's text.
QString expandedExpression(const QString &expression, const ini::IniFile &definition)
{
    static const QString kOperators = QStringLiteral("?+-*/");
    const bool hasOperator = std::any_of(kOperators.begin(), kOperators.end(),
                                         [&](QChar op) { return expression.contains(op); });
    if (!hasOperator) {
        if (const QString *pcExpression = definition.PcVariableExpressions.find(expression))
            return *pcExpression;
        if (const QString *define = definition.Defines.find(expression))
            return *define;
        if (const QString *computed = definition.ExpressionDefinitions.find(expression))
            return *computed; // a computed channel written with units after its braces
    }
    return expression;
}

bool isTrue(double value)
{
    return std::fabs(value) > kSmallestPositive;
}

// A plain number, or arithmetic when allowed; 1.0 when the text is neither
// or its value is not finite (a division by a field that holds 0), which is
// told through nonFinite when given.
double readNumberText(const QString &text, bool arithmetic, bool *nonFinite)
{
    double value = 0;
    if (parseDouble(text, value) || (arithmetic && project::ArithmeticParser::evaluate(text, value))) {
        if (std::isfinite(value))
            return value;
        if (nonFinite)
            *nonFinite = true;
    }
    return 1.0;
}

const QRegularExpression &comparisonPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((-?[\w.]+)\s*(==|!=|<=|>=|<|>)\s*(-?[\w.]+))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QStringList nonEmptyParts(const QString &text, const QString &separator)
{
    return text.split(separator, Qt::SkipEmptyParts);
}

bool compare(const QString &op, double left, double right)
{
    if (op == u"==")
        return std::fabs(left - right) < 0.0001;
    if (op == u"!=")
        return std::fabs(left - right) >= 0.0001;
    if (op == u"<=")
        return left <= right;
    if (op == u">=")
        return left >= right;
    if (op == u"<")
        return left < right;
    return left > right;
}

} // namespace

std::optional<double> tuneNumber(const Tune &tune, const QString &name)
{
    const TuneValue *value = tune.fields.find(name);
    if (!value)
        return std::nullopt;
    if (value->scalarValue)
        return *value->scalarValue;
    if (value->bitsRawValue)
        return double(*value->bitsRawValue);
    return std::nullopt;
}

QStringList namesReadBy(const QString &expression, const ini::IniFile &definition)
{
    QStringList names;
    walkTokens(
        expandedExpression(expression, definition),
        [&](const QString &token) {
            if (!names.contains(token))
                names.append(token);
        },
        [](QChar) {});
    return names;
}

qsizetype findTopLevelChar(const QString &text, QChar wanted, qsizetype from)
{
    int parentheses = 0;
    int brackets = 0;
    int braces = 0;
    bool quoted = false;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == wanted && parentheses == 0 && brackets == 0 && braces == 0)
            return i;
        switch (c.unicode()) {
        case u'(': ++parentheses; break;
        case u')': --parentheses; break;
        case u'[': ++brackets; break;
        case u']': --brackets; break;
        case u'{': ++braces; break;
        case u'}': --braces; break;
        default: break;
        }
    }
    return -1;
}

QString stripParentheses(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u'(' || text.at(begin) == u')'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u'(' || text.at(end - 1) == u')'))
        --end;
    return text.mid(begin, end - begin);
}

double TuneCodec::evaluateFieldExpression(const QString &expression, const Tune &tune,
                                          const ini::IniFile &definition) const
{
    return evaluate(expression, tune, definition, true, nullptr);
}

double TuneCodec::evaluateEarlierFieldExpression(const QString &expression, const Tune &tune,
                                                 const ini::IniFile &definition) const
{
    return evaluate(expression, tune, definition, false, nullptr);
}

bool TuneCodec::givesNoNumber(const QString &expression, const Tune &tune, const ini::IniFile &definition) const
{
    bool nonFinite = false;
    evaluate(expression, tune, definition, true, &nonFinite);
    return nonFinite;
}

double TuneCodec::evaluate(const QString &expression, const Tune &tune, const ini::IniFile &definition,
                           bool arithmeticOutsideBranches, bool *nonFinite) const
{
    if (expression.trimmed().isEmpty())
        return 1.0;

    QString text = expandedExpression(expression, definition).trimmed();
    if (text.startsWith(u'{') && text.endsWith(u'}'))
        text = text.mid(1, text.size() - 2).trimmed();

    text = substituteTuneValues(text, tune);

    const qsizetype question = findTopLevelChar(text, u'?', 0);
    const qsizetype colon = question < 0 ? -1 : findTopLevelChar(text, u':', question + 1);
    if (question < 0 || colon < 0)
        return readNumberText(text, arithmeticOutsideBranches, nonFinite);

    const QString condition = stripParentheses(text.left(question).trimmed());
    const QString thenText = text.mid(question + 1, colon - question - 1).trimmed();
    const QString elseText = text.mid(colon + 1).trimmed();

    double conditionValue = 0;
    const bool chooseThen = parseDouble(condition, conditionValue)
                                ? isTrue(conditionValue)
                                : evaluateCondition(condition, tune, definition);
    return readNumberText(chooseThen ? thenText : elseText, true, nonFinite);
}

bool TuneCodec::evaluateCondition(const QString &condition, const Tune &tune,
                                  const ini::IniFile &definition) const
{
    for (const QString &separator : {QStringLiteral("||"), QStringLiteral("&&")}) {
        if (!condition.contains(separator))
            continue;
        const bool any = separator == u"||";
        for (const QString &part : nonEmptyParts(condition, separator)) {
            const bool value = evaluateCondition(stripParentheses(part.trimmed()), tune, definition);
            if (any && value)
                return true;
            if (!any && !value)
                return false;
        }
        return !any;
    }

    const QRegularExpressionMatch match = comparisonPattern().match(condition);
    if (match.hasMatch()) {
        const QString leftText = match.captured(1);
        const QString op = match.captured(2);
        const QString rightText = match.captured(3);
        const Operand left = resolveOperand(leftText, tune, definition);
        const Operand right = resolveOperand(rightText, tune, definition);
        if (left.found && right.found)
            return compare(op, left.value, right.value);
        if (op == u"==")
            return leftText.compare(rightText, Qt::CaseInsensitive) == 0;
        if (op == u"!=")
            return leftText.compare(rightText, Qt::CaseInsensitive) != 0;
        return false;
    }

    const Operand whole = resolveOperand(condition.trimmed(), tune, definition);
    return whole.found && isTrue(whole.value);
}

TuneCodec::Operand TuneCodec::resolveOperand(const QString &token, const Tune &tune,
                                             const ini::IniFile &definition) const
{
    double value = 0;
    if (parseDouble(token, value))
        return {true, value};
    if (const std::optional<double> number = tuneNumber(tune, token))
        return {true, *number};
    if (const QString *define = definition.Defines.find(token); define && parseDouble(*define, value))
        return {true, value};
    if (const QString *pcExpression = definition.PcVariableExpressions.find(token);
        pcExpression && parseDouble(*pcExpression, value))
        return {true, value};
    return {};
}

} // namespace vl::tune
