// Scale and translate texts of tune fields, read as formulas of the
// definition (see FieldFormulas.h), and what a field reads when a formula
// gives no number: the raw number. A scale of 0 counts as no number, since
// every byte would read as 0 and no number could be written back.

#include "tune/TuneCodec.h"

#include "expr/ExpressionLanguage.h"

#include <cmath>

namespace vl::tune {
namespace {

bool isScale(double value)
{
    return std::isfinite(value) && value != 0.0;
}

// Whether the program's documents of value form 1 read the text as a
// number: a bare name of a formula stood for the formula's text, and of the
// rest only a conditional, a single name or a single number was read.
bool earlierReadsANumber(const QString &expression, const ini::IniFile &definition)
{
    QString text = formulaBody(expression);
    for (const ini::TextMap *formulas :
         {&definition.PcVariableExpressions, &definition.Defines, &definition.ExpressionDefinitions}) {
        if (const QString *formula = formulas->find(text)) {
            text = formulaBody(*formula);
            break;
        }
    }
    if (expr::findTopLevel(text, u'?', 0) >= 0)
        return true;
    const QStringList tokens = expr::tokenize(text);
    return tokens.size() == 1;
}

} // namespace

double TuneCodec::evaluateFieldExpression(const QString &expression, const Tune &tune,
                                          const ini::IniFile &definition) const
{
    if (expression.trimmed().isEmpty())
        return 1.0;
    const double value = formulaValue(expression, tune, definition);
    return isScale(value) ? value : 1.0;
}

double TuneCodec::evaluateTranslateExpression(const QString &expression, const Tune &tune,
                                              const ini::IniFile &definition) const
{
    const double value = formulaValue(expression, tune, definition);
    return std::isfinite(value) ? value : 0.0;
}

std::pair<double, double> TuneCodec::earlierScalingOf(const ini::IniField &field, const Tune &tune,
                                                      const ini::IniFile &definition) const
{
    double scale = field.Scale;
    if (field.ScaleExpression) {
        scale = earlierReadsANumber(*field.ScaleExpression, definition)
                    ? evaluateFieldExpression(*field.ScaleExpression, tune, definition)
                    : 1.0;
    }
    double translate = field.Translate;
    if (field.TranslateExpression) {
        translate = earlierReadsANumber(*field.TranslateExpression, definition)
                        ? evaluateTranslateExpression(*field.TranslateExpression, tune, definition)
                        : 1.0;
    }
    return {scale, translate};
}

bool TuneCodec::givesNoNumber(const QString &expression, const Tune &tune, const ini::IniFile &definition) const
{
    return !expression.trimmed().isEmpty() && !isScale(formulaValue(expression, tune, definition));
}

bool TuneCodec::translateGivesNoNumber(const QString &expression, const Tune &tune,
                                       const ini::IniFile &definition) const
{
    return !std::isfinite(formulaValue(expression, tune, definition));
}

} // namespace vl::tune
