// Compilation of a text into its cached form: the postfix conversion and
// the ternary split; texts that call built-in functions are prepared in
// ExpressionCalls.cpp.

#include "expr/ExpressionCalls.h"

#include "expr/ExpressionLanguage.h"
#include "expr/SharedForms.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vl::expr {
namespace {

// The forms every evaluator of the process shares.
SharedForms<ExpressionEvaluator::PreparedCalls> &sharedPrepared()
{
    static SharedForms<ExpressionEvaluator::PreparedCalls> forms;
    return forms;
}

SharedForms<QList<ExpressionEvaluator::Step>> &sharedPrograms()
{
    static SharedForms<QList<ExpressionEvaluator::Step>> forms;
    return forms;
}

bool isUnaryToken(const QString &token)
{
    return token == u"!" || token == u"~" || token == u"u-";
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
    // A call needs a parenthesis: a text without one is not matched.
    if (text.contains(u'?') || (text.contains(u'(') && callPattern().match(text).hasMatch())) {
        result.prepared = sharedPrepared().formOf(text, [&text] { return prepareCalls(text); });
        return result;
    }

    result.kind = Compiled::Program;
    result.program = sharedPrograms().formOf(text, [&] {
        return std::make_shared<const QList<Step>>(programSteps(toPostfix(tokenize(pairsOnly ? t : text))));
    });
    return result;
}

QList<ExpressionEvaluator::Step> programSteps(const QStringList &postfix)
{
    using Step = ExpressionEvaluator::Step;
    QList<Step> program;
    program.reserve(postfix.size());
    QHash<QString, int> names;
    for (const QString &token : postfix) {
        Step step;
        if (parseNumber(token, &step.number)) {
            step.kind = Step::Number;
        } else if (precedence(token) > 0) {
            step.kind = isUnaryToken(token) ? Step::UnaryOperator : Step::BinaryOperator;
            step.text = token;
        } else {
            step.kind = Step::Symbol;
            auto name = names.constFind(token);
            if (name == names.constEnd())
                name = names.insert(token, int(names.size()));
            // Every step of one name holds the same text, the first one's.
            step.text = name.key();
            step.number = *name;
        }
        program.append(std::move(step));
    }
    return program;
}

} // namespace vl::expr
