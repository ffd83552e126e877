/*
 * Puts a project's math channels into the loaded definition as output channels, with a datalog
 * entry and a gauge where the channel asks for them. applyMathChannels drives the work: it first
 * takes out what its last run added, then adds the project's current channels, calling the two
 * builders for the optional parts. The name lists it keeps between runs are its record of what to
 * take out, so an addition missing from them would stay in the definition.
 */
#include "project/MathChannels.h"

#include "project/ProjectManager.h"

#include "expr/ExpressionEvaluator.h"

#include <QRegularExpression>

#include <algorithm>

namespace vl::project {
namespace {

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The named formats of the definition's own datalog entries and the plain
// single conversions a definition writes ("%d", "%.2f", "%x").
bool isKnownFormat(const QString &format)
{
    static const QStringList named = {QStringLiteral("yesNo"), QStringLiteral("onOff"), QStringLiteral("highLow"),
                                      QStringLiteral("activeInactive"), QStringLiteral("hex")};
    static const QRegularExpression conversion(QStringLiteral("^%[0-9]{0,2}(\\.[0-9]{1,2})?[dixXf]$"));
    // Names are matched with their case, unlike "float" and "int" in mathChannelLogFormat, so
    // "yesno" is not known. Of the conversions "%5.1f" passes, while "%s" and "%d %d" do not.
    return named.contains(format) || conversion.match(format).hasMatch();
}

} // namespace

MathChannelLogFormat mathChannelLogFormat(const MathChannel &channel)
{
    const QString lower = channel.logValueFormat.toLower();
    const auto floatFormat = [&channel] {
        // Clamped because the number becomes part of a format text: 9 places become 6 and give
        // "%.6f", -1 becomes 0 and gives "%.0f".
        const int decimals = std::clamp(channel.logDecimalPlaces, 0, 6);
        return MathChannelLogFormat{QStringLiteral("float"), QStringLiteral("%.%1f").arg(decimals)};
    };
    if (lower == QLatin1StringView("float"))
        return floatFormat();
    // Only a truly empty text counts as the default here; one of spaces reaches the float fallback
    // at the end.
    if (lower == QLatin1StringView("int") || channel.logValueFormat.isEmpty())
        return {QStringLiteral("int"), QStringLiteral("%d")};
    if (isKnownFormat(channel.logValueFormat))
        return {QStringLiteral("int"), channel.logValueFormat};
    return floatFormat();
}

ini::IniDatalogEntry mathChannelDatalogEntry(const MathChannel &channel)
{
    const MathChannelLogFormat format = mathChannelLogFormat(channel);
    ini::IniDatalogEntry entry;
    entry.ChannelName = channel.name;
    // A field name of nothing but spaces counts as none, and the channel's name stands in.
    entry.Label = isBlank(channel.logFieldName) ? channel.name : channel.logFieldName;
    entry.Type = format.type;
    entry.Format = format.format;
    entry.Category = QStringLiteral("Math Channels");
    entry.EnabledCondition = channel.logEnabledExpression;
    entry.Lag = channel.logRecordLag;
    return entry;
}

ini::IniGauge mathChannelGauge(const MathChannel &channel)
{
    ini::IniGauge gauge;
    gauge.Name = channel.name + QStringLiteral("MathGauge");
    gauge.Channel = channel.name;
    gauge.Title = isBlank(channel.gaugeTitle) ? channel.name : channel.gaugeTitle;
    gauge.Units = channel.units;
    gauge.Min = channel.gaugeMin;
    gauge.Max = channel.gaugeMax;
    gauge.Category = isBlank(channel.gaugeCategory) ? QStringLiteral("Math Channels") : channel.gaugeCategory;
    gauge.LowDanger = channel.gaugeLowCritical;
    gauge.LowWarning = channel.gaugeLowWarning;
    gauge.HighWarning = channel.gaugeHighWarning;
    gauge.HighDanger = channel.gaugeHighCritical;
    gauge.ValueDigits = channel.gaugeDecimalPlaces;
    gauge.LabelDigits = channel.gaugeDecimalPlaces;
    return gauge;
}

void ProjectManager::applyMathChannels()
{
    if (!definition)
        return;
    // The lists name additions to one particular definition. When another one is loaded they are
    // dropped unused, since removing by those names could take out channels of its own.
    if (definition.get() != mathChannelsDefinition) {
        appliedMathChannelNames.clear();
        appliedMathGaugeNames.clear();
        mathChannelsDefinition = definition.get();
    }
    // The removal comes before the adding loop, whose check for taken names would otherwise find
    // the channels of the last run and skip them, leaving an edited formula without effect.
    for (const QString &name : appliedMathChannelNames) {
        definition->OutputChannels.remove(name);
        definition->ExpressionDefinitions.remove(name);
        std::erase_if(definition->DatalogEntries,
                      [&name](const ini::IniDatalogEntry &entry) { return entry.ChannelName == name; });
    }
    for (const QString &name : appliedMathGaugeNames)
        definition->Gauges.remove(name);
    appliedMathChannelNames.clear();
    appliedMathGaugeNames.clear();

    refusedMathChannels.clear();
    mathChannelsNote.clear();
    if (project) {
        QStringList notes;
        for (const MathChannel &channel : project->mathChannels) {
            if (isBlank(channel.name) || isBlank(channel.expression))
                continue;
            // A formula longer than a user may write is kept in the project
            // but never evaluated, and told.
            if (channel.expression.size() > expr::ExpressionEvaluator::kMaxUserFormulaLength) {
                const QString note = QStringLiteral("The math channel %1 is %2 characters long, more than the %3 a "
                                                    "formula may hold: it is kept in the project but has no value")
                                         .arg(channel.name)
                                         .arg(channel.expression.size())
                                         .arg(expr::ExpressionEvaluator::kMaxUserFormulaLength);
                refusedMathChannels.insert(channel.name, note);
                notes << note;
                continue;
            }
            // After the removal above, a name found here is the definition's own or that of an
            // earlier math channel. The definition wins, and of two math channels with one name
            // the first; the one skipped gets no datalog entry or gauge either.
            if (definition->OutputChannels.contains(channel.name))
                continue;
            ini::IniField field;
            field.Name = channel.name;
            field.Type = ini::IniFieldKind::Scalar;
            field.DataType = QStringLiteral("F32");
            field.Units = channel.units;
            field.Scale = 1.0;
            field.Translate = 0;
            field.Digits = channel.digits;
            field.Expression = channel.expression;
            definition->OutputChannels.insertOrAssign(channel.name, std::move(field));
            // The formula is held both in the field and here under the same name, and the removal
            // at the next run has to clear both.
            definition->ExpressionDefinitions.insertOrAssign(channel.name, channel.expression);
            appliedMathChannelNames.push_back(channel.name);
            if (channel.addDatalogField)
                definition->DatalogEntries.push_back(mathChannelDatalogEntry(channel));
            if (channel.addGauge) {
                ini::IniGauge gauge = mathChannelGauge(channel);
                // Copied before the move below, which may leave gauge.Name empty: the list needs
                // the real name to remove the gauge later.
                const QString gaugeName = gauge.Name;
                definition->Gauges.insertOrAssign(gaugeName, std::move(gauge));
                appliedMathGaugeNames.push_back(gaugeName);
            }
        }
        mathChannelsNote = notes.join(QStringLiteral(". "));
    }
    // Called last, when the definition and the notes are complete, and also without a project,
    // since the removals alone may have changed the definition.
    if (mathChannelsApplied)
        mathChannelsApplied();
}

} // namespace vl::project
