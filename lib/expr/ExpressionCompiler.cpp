// Compilation of a text into its cached form: the postfix conversion, the
// ternary split and the preparation of texts that call built-in functions.

#include "expr/ExpressionEvaluator.h"

#include "expr/ExpressionLanguage.h"

#include "base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vl::expr {
namespace {

bool isUnaryToken(const QString &token)
{
    return token == u"!" || token == u"~" || token == u"u-";
}

bool startsLikeName(const QString &token)
{
    if (token.isEmpty())
        return false;
    const QChar c = token[0];
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.isLetter();
}

// Strips enclosing parentheses while they enclose the whole text, so that
// "((a ? b : c))" splits as a ternary while "(a)+(b)" stays as it is. A "("
// encloses what follows it unless the ")" that brings its count back to zero
// comes before the last character. One pass pairs the parentheses, so
// however deep the text nests it is scanned and copied once. pairsOnly tells
// whether every stripped "(" was closed by the stripped ")": the postfix
// program of the result is then that of the whole text.
QString withoutEnclosingParentheses(const QString &text, bool *pairsOnly)
{
    *pairsOnly = true;
    const QStringView t = QStringView(text).trimmed();
    if (t.size() < 2 || !t.startsWith(u'(') || !t.endsWith(u')'))
        return t.toString();

    std::vector<qsizetype> closing(size_t(t.size()), -1); // for each "(", its ")"; -1 when never closed
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'(') {
            open.push_back(i);
        } else if (t[i] == u')' && !open.empty()) {
            closing[size_t(open.back())] = i;
            open.pop_back();
        }
    }

    qsizetype begin = 0;
    qsizetype end = t.size();
    while (end - begin > 1 && t[begin] == u'(' && t[end - 1] == u')') {
        const qsizetype close = closing[size_t(begin)];
        if (close >= 0 && close < end - 1)
            break;
        if (close != end - 1)
            *pairsOnly = false;
        ++begin;
        --end;
        while (begin < end && t[begin].isSpace())
            ++begin;
        while (end > begin && t[end - 1].isSpace())
            --end;
    }
    return t.sliced(begin, end - begin).toString();
}

// The argument text cut at its commas; no piece at all for an empty text.
QStringList argumentPieces(const QString &arguments)
{
    if (arguments.isEmpty())
        return {};
    return arguments.split(u',');
}

bool startsWithArrayPrefix(const QString &text)
{
    return text.startsWith(QLatin1StringView("array."), Qt::CaseInsensitive);
}

// The longest built-in function name; a longer name cannot be one.
qsizetype longestBuiltinName()
{
    static const qsizetype longest = [] {
        qsizetype length = 0;
        for (const QString &name : builtinFunctionSet())
            length = std::max(length, name.size());
        return length;
    }();
    return longest;
}

bool hasSurrogates(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// The search moves into an unknown name one character at a time, and every
// step is one more match: the count of matches the name gives before the
// first of its endings that is a built-in name (the name's length when none
// is). Only endings no longer than a built-in name are looked up.
qsizetype matchesBeforeBuiltinEnding(const QString &name, const QSet<QString> &builtins)
{
    for (qsizetype start = std::max<qsizetype>(1, name.size() - longestBuiltinName()); start < name.size(); ++start) {
        if (builtins.contains(name.sliced(start).toLower()))
            return start;
    }
    return name.size();
}

// The text a function result takes in the prepared expression; it reads
// back as one number token (after a unary minus when negative).
QString resultText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::fromLatin1(json::formatNumber(value));
}

} // namespace

QStringList ExpressionEvaluator::toPostfix(const QStringList &tokens)
{
    static const QString unaryMinus = QStringLiteral("u-");
    QStringList output;
    output.reserve(tokens.size());
    // The operator stack points into tokens (or at unaryMinus), so deep
    // nesting costs no string copies.
    std::vector<const QString *> stack;
    const QString *previous = nullptr;
    for (const QString &original : tokens) {
        const QString *token = &original;
        if (original == u"-"
            && (!previous || *previous == u"(" || precedence(*previous) > 0)) {
            token = &unaryMinus;
        }

        double number = 0;
        if (parseNumber(*token, &number)) {
            output.append(*token);
        } else if (*token == u"(") {
            stack.push_back(token);
        } else if (*token == u")") {
            while (!stack.empty() && *stack.back() != u"(") {
                output.append(*stack.back());
                stack.pop_back();
            }
            if (!stack.empty())
                stack.pop_back();
        } else if (const int tokenPrecedence = precedence(*token); tokenPrecedence > 0) {
            const bool unary = isUnaryToken(*token);
            while (!stack.empty() && *stack.back() != u"(") {
                const int top = precedence(*stack.back());
                if (top == 0 || (unary ? top <= tokenPrecedence : top < tokenPrecedence))
                    break;
                output.append(*stack.back());
                stack.pop_back();
            }
            stack.push_back(token);
        } else if (startsLikeName(*token)) {
            output.append(*token);
        }
        // Anything else ("?", ":", ",", quotes, brackets, "0x1F") is dropped.

        previous = token;
    }
    while (!stack.empty()) {
        output.append(*stack.back());
        stack.pop_back();
    }
    return output;
}

ExpressionEvaluator::Compiled ExpressionEvaluator::compile(const QString &text)
{
    Compiled result;
    bool pairsOnly = true;
    const QString t = withoutEnclosingParentheses(text, &pairsOnly);
    const int question = findTopLevel(t, u'?', 0);
    if (question >= 0) {
        const int colon = findTopLevel(t, u':', question + 1);
        if (colon >= 0) {
            result.kind = Compiled::Ternary;
            result.condition = t.first(question).trimmed();
            result.whenTrue = t.sliced(question + 1, colon - question - 1).trimmed();
            result.whenFalse = t.sliced(colon + 1).trimmed();
            return result;
        }
    }
    if (text.contains(u'?') || callPattern().match(text).hasMatch())
        return result; // prepared again at every evaluation

    auto program = std::make_shared<QList<Step>>();
    const QStringList postfix = toPostfix(tokenize(pairsOnly ? t : text));
    program->reserve(postfix.size());
    for (const QString &token : postfix) {
        Step step;
        if (parseNumber(token, &step.number)) {
            step.kind = Step::Number;
        } else if (precedence(token) > 0) {
            step.kind = isUnaryToken(token) ? Step::UnaryOperator : Step::BinaryOperator;
            step.text = token;
        } else {
            step.kind = Step::Symbol;
            step.text = token;
        }
        program->append(std::move(step));
    }
    result.kind = Compiled::Program;
    result.program = std::move(program);
    return result;
}

QString ExpressionEvaluator::substituteCalls(QString text)
{
    const QRegularExpression &pattern = callPattern();
    const QSet<QString> &builtins = builtinFunctionSet();
    qsizetype position = 0;
    for (int budget = kSubstitutionBudget; budget > 0; --budget) {
        if (position >= text.size())
            break;
        const QRegularExpressionMatch match = pattern.match(text, position);
        if (!match.hasMatch())
            break;
        const QString name = match.captured(1);
        if (!builtins.contains(name.toLower())) {
            // Characters outside the basic plane take two code units: the
            // search then steps one unit at a time, as the budget counts it.
            const qsizetype skipped = hasSurrogates(name) ? 1 : matchesBeforeBuiltinEnding(name, builtins);
            if (skipped >= budget)
                break;
            budget -= int(skipped - 1);
            position = match.capturedStart(0) + skipped;
            continue;
        }

        const QStringList rawArguments = argumentPieces(match.captured(2));
        QList<double> values;
        values.reserve(rawArguments.size());
        for (const QString &raw : rawArguments) {
            const QString argument = raw.trimmed();
            if (argument.isEmpty())
                continue;
            values.append(startsWithArrayPrefix(argument) ? std::nan("") : evaluateCached(argument));
        }
        const double result = callFunction(name, rawArguments, values);
        text.replace(match.capturedStart(0), match.capturedLength(0), resultText(result));
        position = 0;
    }
    return text;
}

} // namespace vl::expr
