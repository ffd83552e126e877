#include "project/ProjectManager.h"

#include "project/TuneFormulas.h"

#include "tune/FieldFormulas.h"

#include "base/ArithmeticParser.h"
#include "expr/DefinitionLookup.h"
#include "expr/ExpressionLanguage.h"
#include "base/NumberText.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vl::project {
namespace {

constexpr double kSmallestPositive = 4.9406564584124654e-324;

const QRegularExpression &wholeWord()
{
    static const QRegularExpression pattern(QStringLiteral("^\\w+$"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &nameToken()
{
    static const QRegularExpression pattern(QStringLiteral("\\b([a-zA-Z_]\\w*)\\b"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString stripQuotes(QString text)
{
    while (text.startsWith(u'"'))
        text.remove(0, 1);
    while (text.endsWith(u'"'))
        text.chop(1);
    return text;
}

QString unbrace(QString text)
{
    if (text.startsWith(u'{') && text.endsWith(u'}') && text.size() >= 2)
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

std::optional<double> readNumber(QStringView text)
{
    double value = 0;
    if (tune::parseDouble(text, value))
        return value;
    return std::nullopt;
}

} // namespace

// A name of no field reads 0; understood, when given, then turns false, as
// it does for a field the tune holds no value for that also names a formula
// of the definition (the formula then gives the number).
double ProjectManager::fieldValueByName(const QString &name, bool *understood)
{
    if (!hasProject()) {
        if (understood)
            *understood = false;
        return 0.0;
    }
    if (understood) {
        const tune::TuneLookup::FieldEntry entry = lookup().find(name);
        if (!entry.field || (!tune->fields.find(entry.field->Name) && expr::namedExpression(*definition, name)))
            *understood = false;
    }
    return lookup().value(name, 0);
}

double ProjectManager::evaluateConstant(const QString &text)
{
    return constantValue(text, nullptr);
}

double ProjectManager::constantValue(const QString &text, bool *understood)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    const QString body = stripQuotes(trimmed);
    if (const auto number = readNumber(body))
        return *number;
    if (wholeWord().match(body).hasMatch())
        return fieldValueByName(body, understood);

    QString replaced;
    qsizetype last = 0;
    auto matches = nameToken().globalMatch(body);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        replaced += QStringView(body).mid(last, match.capturedStart(1) - last);
        replaced += QString::fromLatin1(json::formatNumber(fieldValueByName(match.captured(1), understood)));
        last = match.capturedEnd(1);
    }
    replaced += QStringView(body).mid(last);

    ArithmeticParser arithmetic(replaced);
    const double value = arithmetic.parseExpression().value;
    arithmetic.skipSpaces();
    if (arithmetic.ok && arithmetic.position >= replaced.size())
        return value;
    if (const auto number = readNumber(replaced))
        return *number;
    if (understood)
        *understood = false;
    return 0;
}

double ProjectManager::evaluateExpression(const QString &text, double fallback)
{
    return expressionValue(text, fallback, nullptr);
}

double ProjectManager::expressionValue(const QString &text, double fallback, bool *understood)
{
    QString body = text.trimmed();
    if (body.isEmpty())
        return fallback;
    body = unbrace(body);
    const qsizetype question = expr::findTopLevel(body, u'?', 0);
    if (question >= 0) {
        const qsizetype colon = expr::findTopLevel(body, u':', question + 1);
        if (colon >= 0) {
            const double condition = constantValue(body.left(question).trimmed(), understood);
            const QString first = body.mid(question + 1, colon - question - 1).trimmed();
            const QString second = body.mid(colon + 1).trimmed();
            return constantValue(std::fabs(condition) > kSmallestPositive ? first : second, understood);
        }
    }
    return constantValue(body, understood);
}

// A limit read as a constant expression reads its names as the fields they
// name: a PC variable stands before a formula of the same name, whose own
// names it reads none of (a name the text only reads where its conditional
// does not go, and that is no field, reads through its formula as the
// language would). A text that reading cannot read reads what the
// definition's expression language reads, through every formula it names.
QStringList ProjectManager::namesLimitReads(const QString &text)
{
    if (!hasProject())
        return {};
    bool understood = true;
    expressionValue(text, 0.0, &understood);
    if (!understood)
        return tune::namesReadBy(text, *definition);
    QStringList names;
    const auto add = [&names](const QString &name) {
        if (!names.contains(name))
            names.append(name);
    };
    auto matches = nameToken().globalMatch(unbrace(text.trimmed()));
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        if (findField(name).field) {
            add(name);
            continue;
        }
        for (const QString &read : tune::namesReadBy(name, *definition))
            add(read);
    }
    return names;
}

// A scale, limit or digits text of a field: read as a constant expression
// where that reading understands it; a text it cannot read (a name of a
// formula of the definition rather than of a field, a comparison, logic, a
// nested conditional, a function) is evaluated by the definition's
// expression language over the tune as it is now, the engine the output
// channels use. A name known neither as a field nor as a formula gives no
// number there.
double ProjectManager::evaluateFieldFormula(const QString &text)
{
    return formulaNumber(text, nullptr);
}

double ProjectManager::formulaNumber(const QString &text, const std::function<double(const QString &)> *channels)
{
    bool understood = true;
    const double value = expressionValue(text, 0.0, &understood);
    if (understood || !hasProject())
        return value;
    return channels ? formulas().evaluate(text, *channels) : formulas().evaluate(text);
}

// A gauge's texts are formulas like a field's; a name of a live output
// channel (not one the definition computes: its formula is followed)
// reads what the channel reads now.
double ProjectManager::evaluateNumber(const QString &text, double fallback)
{
    if (text.trimmed().isEmpty() || !hasProject())
        return fallback;
    const expr::SymbolResolver channels = [this](const QString &name) {
        const ini::IniField *channel = definition->OutputChannels.find(name);
        if (!channel || (channel->Expression && !channel->Expression->isEmpty()))
            return 0.0;
        return channelValue ? channelValue(name) : std::numeric_limits<double>::quiet_NaN();
    };
    const double value = formulaNumber(text, &channels);
    return std::isfinite(value) ? value : fallback;
}

} // namespace vl::project
