// [GaugeConfigurations] (and every section whose name begins with it):
// gauge categories and gauges, with their limits folded to numbers.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

#include "base/NumberText.h"

#include <bitset>
#include <cmath>
#include <limits>

namespace vl::ini {
namespace {

// Parses every part; the sum of those that read.
double sumOfParts(QStringView text)
{
    double sum = 0.0;
    for (const QStringView part : text.split(u'+')) {
        double number = 0.0;
        if (parseDouble(part, &number))
            sum += number;
    }
    return sum;
}

// A digit count: the fold truncated toward zero; a fold that is no number
// or leaves the 32-bit range gives the smallest 32-bit value.
qint32 digitCount(double fold)
{
    constexpr double kLow = -2147483648.0;
    constexpr double kHigh = 2147483648.0;
    if (std::isnan(fold) || fold < kLow || fold >= kHigh)
        return std::numeric_limits<qint32>::min();
    return qint32(std::trunc(fold));
}

} // namespace

double IniParser::foldNumber(const IniFile &definition, const QString &input) const
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return 0.0;
    if (isBraced(text))
        text = braceContent(text);
    double number = 0.0;
    if (parseDouble(text, &number))
        return number;

    // Macros by bare name, then scalar constants standing for their upper
    // limit. A name longer than the text cannot stand in it, which most
    // names of a definition are; those are passed over without a search.
    for (const auto &[name, value] : macros) {
        if (name.size() <= text.size())
            text = replaceWord(text, name, value);
    }
    // A name whose first character the text lacks cannot stand in it: the
    // ASCII characters of the text pass most names over without a search.
    const auto asciiOf = [](const QString &of) {
        std::bitset<128> present;
        for (const QChar c : of) {
            if (c.unicode() < 128)
                present.set(c.unicode());
        }
        return present;
    };
    std::bitset<128> present = asciiOf(text);
    const auto mayHold = [&present](const QString &name) {
        const char16_t first = name.front().unicode();
        return first >= 128 || present.test(first);
    };
    for (const auto &[pageNumber, page] : definition.Pages) {
        for (const IniField &field : page.Fields) {
            if (field.Type == IniFieldKind::Scalar && field.Max > 0 && !field.Name.isEmpty()
                && field.Name.size() <= text.size() && mayHold(field.Name) && text.contains(field.Name)) {
                text = replaceWord(text, field.Name, QString::fromLatin1(json::formatNumber(field.Max)));
                present = asciiOf(text);
            }
        }
    }
    text.remove(u' ');

    // One operator kind at most: a sum, else a difference, else a product.
    if (text.contains(u'+'))
        return sumOfParts(text);
    if (text.contains(u'-') && !text.startsWith(u'-')) {
        const qsizetype minus = text.lastIndexOf(u'-');
        double left = 0.0;
        double right = 0.0;
        if (minus > 0 && parseDouble(QStringView(text).left(minus), &left)
            && parseDouble(QStringView(text).mid(minus + 1), &right))
            return left - right;
    } else if (text.contains(u'*')) {
        const auto parts = QStringView(text).split(u'*');
        double left = 0.0;
        double right = 0.0;
        if (parts.size() == 2 && parseDouble(parts.at(0), &left) && parseDouble(parts.at(1), &right))
            return left * right;
    }
    return parseDouble(text, &number) ? number : 0.0;
}

void IniParser::parseGaugeLine(IniFile &definition, const QString &key, const QString &value)
{
    if (key.compare(u"gaugeCategory", Qt::CaseInsensitive) == 0) {
        currentGaugeCategory = unquoteTrimmed(value);
        return;
    }
    // Views into the value: each member becomes a text of its own only
    // once trimmed.
    std::vector<QStringView> values = splitValueViews(value);
    separateQuotedMember(values, 1);
    separateQuotedMember(values, 2);
    const qsizetype count = qsizetype(values.size());
    const auto trimmedAt = [&values](qsizetype i) { return trimmedView(values[size_t(i)]).toString(); };
    if (count < 3)
        return;
    IniGauge gauge;
    gauge.Name = key;
    gauge.Channel = trimmedAt(0);
    gauge.Title = unquoteTrimmed(values[1]);
    gauge.Units = unquoteTrimmed(values[2]);
    gauge.Category = currentGaugeCategory;

    struct Limit {
        double *number;
        QString *expression;
    };
    const Limit limits[] = {
        {&gauge.Min, &gauge.MinExpression},
        {&gauge.Max, &gauge.MaxExpression},
        {&gauge.LowDanger, &gauge.LowDangerExpression},
        {&gauge.LowWarning, &gauge.LowWarningExpression},
        {&gauge.HighWarning, &gauge.HighWarningExpression},
        {&gauge.HighDanger, &gauge.HighDangerExpression},
    };
    for (qsizetype i = 0; i < 6 && 3 + i < count; ++i) {
        *limits[i].expression = trimmedAt(3 + i);
        *limits[i].number = foldNumber(definition, *limits[i].expression);
    }
    if (count > 9) {
        gauge.ValueDigitsExpression = trimmedAt(9);
        gauge.ValueDigits = digitCount(foldNumber(definition, gauge.ValueDigitsExpression));
    }
    if (count > 10) {
        gauge.LabelDigitsExpression = trimmedAt(10);
        gauge.LabelDigits = digitCount(foldNumber(definition, gauge.LabelDigitsExpression));
    }
    if (count > 11) {
        const QString active = trimmedAt(11);
        if (active.startsWith(u'{'))
            gauge.ActiveCondition = stripChars(active, u"{} ");
    }
    const QString name = gauge.Name;
    definition.Gauges.insertOrAssign(name, std::move(gauge));
}

} // namespace vl::ini
