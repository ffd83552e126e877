#include "ini/IniExpressionBounds.h"

#include "ini/IniFile.h"
#include "ini/IniLimits.h"

#include "base/ArithmeticParser.h"

namespace vl::ini {
namespace {

using project::ArithmeticParser;

// A formula's length; `what` names it ("scale of reqFuel").
void checkLength(const QString &text, const QString &what)
{
    if (text.size() <= kMaxFormulaLength)
        return;
    throw IniLimitError(
        QStringLiteral("INI: the %1 is longer than %2 characters").arg(what).arg(kMaxFormulaLength).toStdString());
}

void checkText(const QString &text, const QString &what, const QString &owner)
{
    if (ArithmeticParser::nestingDepth(text) > ArithmeticParser::kMaxNesting) {
        throw IniLimitError(QStringLiteral("INI: the %1 of %2 nests parentheses deeper than %3 levels")
                                .arg(what, owner)
                                .arg(ArithmeticParser::kMaxNesting)
                                .toStdString());
    }
    checkLength(text, QStringLiteral("%1 of %2").arg(what, owner));
}

// A scale or translate that is a bare name stands for the text under that
// name, as the tune codec reads it.
void checkNamedText(const IniFile &definition, const QString &name, const QString &owner)
{
    for (const TextMap *texts : {&definition.PcVariableExpressions, &definition.Defines,
                                 &definition.ExpressionDefinitions}) {
        if (const QString *text = texts->find(name))
            checkText(*text, QStringLiteral("expression %1").arg(name), owner);
    }
}

void checkField(const IniFile &definition, const IniField &field)
{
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
        checkText(*expression.text, QString::fromLatin1(expression.what), field.Name);
        if (expression.named)
            checkNamedText(definition, *expression.text, field.Name);
    }
}

} // namespace

void checkExpressionBounds(const IniFile &definition)
{
    for (const auto &[number, page] : definition.Pages) {
        for (const IniField &field : page.Fields) {
            checkField(definition, field);
            if (field.UnitsExpression)
                checkLength(*field.UnitsExpression, QStringLiteral("units of %1").arg(field.Name));
        }
    }
    for (const auto &[name, channel] : definition.OutputChannels) {
        for (const std::optional<QString> *text : {&channel.ScaleExpression, &channel.TranslateExpression,
                                                   &channel.MinExpression, &channel.MaxExpression,
                                                   &channel.DigitsExpression, &channel.UnitsExpression}) {
            if (*text)
                checkLength(**text, QStringLiteral("formula of output channel %1").arg(name));
        }
    }
    for (const TextMap *texts : {&definition.ExpressionDefinitions, &definition.PcVariableExpressions}) {
        for (const auto &[name, text] : *texts)
            checkLength(text, QStringLiteral("expression %1").arg(name));
    }
}

} // namespace vl::ini
