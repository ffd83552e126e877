#include "ini/IniExpressionBounds.h"

#include "ini/IniFile.h"
#include "ini/IniLimits.h"

#include "base/ArithmeticParser.h"

#include <QSet>

#include <initializer_list>

namespace vl::ini {
namespace {

using project::ArithmeticParser;

// True when a map before `texts` in `maps` holds the same text under the
// name: a computed channel written as a bare braced formula is kept both as
// a named expression and as the channel's, one formula.
bool heldEarlier(std::initializer_list<const TextMap *> maps, const TextMap *texts, const QString &name,
                 const QString &text)
{
    for (const TextMap *earlier : maps) {
        if (earlier == texts)
            return false;
        if (const QString *same = earlier->find(name); same && *same == text)
            return true;
    }
    return false;
}

// Every formula of the definition the expression engine reads, with what
// it is ("scale of reqFuel") and whether it is arithmetic whose nesting the
// bound holds; a named text that a bare scale or translate name stands for
// once, under the first field that names it. A name that holds the same
// text in two of the named maps is one formula.
template <typename Visit>
void forEachFormula(const IniFile &definition, Visit &&visit)
{
    QSet<QString> named;
    const auto visitNamed = [&](const QString &name, const QString &owner) {
        if (named.contains(name))
            return;
        named.insert(name);
        const auto maps = {&definition.PcVariableExpressions, &definition.Defines, &definition.ExpressionDefinitions};
        for (const TextMap *texts : maps) {
            if (const QString *text = texts->find(name); text && !heldEarlier(maps, texts, name, *text))
                visit(*text, QStringLiteral("expression %1 of %2").arg(name, owner), true);
        }
    };
    for (const auto &[number, page] : definition.Pages) {
        for (const IniField &field : page.Fields) {
            const struct {
                const std::optional<QString> &text;
                const char *what;
                bool named;
            } expressions[] = {
                {field.ScaleExpression, "scale", true},
                {field.TranslateExpression, "translate", true},
                {field.MinExpression, "lower limit", false},
                {field.MaxExpression, "upper limit", false},
                {field.DigitsExpression, "digits", false},
            };
            for (const auto &expression : expressions) {
                if (!expression.text)
                    continue;
                visit(*expression.text, QStringLiteral("%1 of %2").arg(QString::fromLatin1(expression.what), field.Name),
                      true);
                if (expression.named)
                    visitNamed(*expression.text, field.Name);
            }
            if (field.UnitsExpression)
                visit(*field.UnitsExpression, QStringLiteral("units of %1").arg(field.Name), false);
        }
    }
    for (const auto &[name, channel] : definition.OutputChannels) {
        for (const std::optional<QString> *text : {&channel.ScaleExpression, &channel.TranslateExpression,
                                                   &channel.MinExpression, &channel.MaxExpression,
                                                   &channel.DigitsExpression, &channel.UnitsExpression}) {
            if (*text)
                visit(**text, QStringLiteral("formula of output channel %1").arg(name), false);
        }
    }
    const auto maps = {&definition.ExpressionDefinitions, &definition.PcVariableExpressions};
    for (const TextMap *texts : maps) {
        for (const auto &[name, text] : *texts) {
            if (!named.contains(name) && !heldEarlier(maps, texts, name, text))
                visit(text, QStringLiteral("expression %1").arg(name), false);
        }
    }
}

} // namespace

void checkExpressionBounds(const IniFile &definition)
{
    qint64 total = 0;
    forEachFormula(definition, [&total](const QString &text, const QString &what, bool arithmetic) {
        if (arithmetic && ArithmeticParser::nestingDepth(text) > ArithmeticParser::kMaxNesting) {
            throw IniLimitError(QStringLiteral("INI: the %1 nests parentheses deeper than %2 levels")
                                    .arg(what)
                                    .arg(ArithmeticParser::kMaxNesting)
                                    .toStdString());
        }
        if (text.size() > kMaxFormulaLength) {
            throw IniLimitError(QStringLiteral("INI: the %1 is longer than %2 characters")
                                    .arg(what)
                                    .arg(kMaxFormulaLength)
                                    .toStdString());
        }
        total += text.size();
    });
    if (total > kMaxFormulaText) {
        throw IniLimitError(QStringLiteral("INI: the definition's formulas are longer than %1 characters together")
                                .arg(kMaxFormulaText)
                                .toStdString());
    }
}

qint64 formulaTextLength(const IniFile &definition)
{
    qint64 total = 0;
    forEachFormula(definition, [&total](const QString &text, const QString &, bool) { total += text.size(); });
    return total;
}

} // namespace vl::ini
