// [FrontPage]: the gauge slots, indicators and indicator templates of the
// front page.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {

// Name and Category stay empty here, since the line carries neither.
std::optional<IniIndicator> parseIndicatorLine(const QString &value)
{
    const QStringList values = splitValues(value);
    if (values.size() < 3)
        return std::nullopt;
    IniIndicator indicator;
    indicator.Condition = stripChars(values.at(0).trimmed(), u"{}");
    // The off label comes before the on label in the line; swapping the two indexes would invert
    // what the lamp shows.
    parseBitStringLabel(unquoteTrimmed(values.at(1)), indicator.OffLabel, indicator.OffLabelPrefix,
                        indicator.OffBitStringList, indicator.OffBitStringChannel);
    parseBitStringLabel(unquoteTrimmed(values.at(2)), indicator.OnLabel, indicator.OnLabelPrefix,
                        indicator.OnBitStringList, indicator.OnBitStringChannel);
    QString *colours[] = {&indicator.OffBackground, &indicator.OffForeground, &indicator.OnBackground,
                          &indicator.OnForeground};
    // Colours follow the labels in the order of the array, off pair first. Missing ones keep the
    // defaults of IniIndicator: with five values only the off pair is set and the on pair stays
    // green and black. A colour that is present replaces its default even when empty.
    for (qsizetype i = 0; i < 4 && 3 + i < values.size(); ++i)
        *colours[i] = unquoteTrimmed(values.at(3 + i));
    return indicator;
}

void IniParser::parseFrontPageLine(IniFile &definition, const QString &key, const QString &value)
{
    // The number in a gauge key is not read: slots follow the order of the lines.
    if (key.startsWith(u"gauge", Qt::CaseInsensitive) && !key.isEmpty() && key.back().isDigit()) {
        // Each matching line appends, so gauge3 ahead of gauge1 takes the first slot, and a
        // repeated key takes another.
        definition.FrontPage.GaugeRefs.append(value.trimmed());
    } else if (key.compare(u"indicator", Qt::CaseInsensitive) == 0) {
        // A line with too few values adds nothing, so later indicators move up one position.
        if (auto indicator = parseIndicatorLine(value))
            definition.FrontPage.Indicators.push_back(std::move(*indicator));
    } else if (key.compare(u"indicatorTemplate", Qt::CaseInsensitive) == 0) {
        if (auto indicator = parseIndicatorLine(value))
            definition.FrontPage.IndicatorTemplates.push_back(std::move(*indicator));
    }
}

} // namespace vl::ini
