// Labels and display ranges of live channels: from the datalog entries, the
// gauges and the output channels of the definition.

#include "project/ProjectManager.h"

#include "ini/AxisLabel.h"

namespace vl::project {
namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool counts(const std::optional<QString> &expression)
{
    return expression && !expression->isEmpty();
}

// Limits of 0 and 0 say nothing; NaN is not zero and is kept.
bool saysSomething(const std::pair<double, double> &limits)
{
    return limits.first != 0 || limits.second != 0;
}

template <typename Matches>
const ini::IniGauge *firstGauge(const ini::IniFile &definition, Matches matches)
{
    for (const auto &entry : definition.Gauges) {
        if (matches(entry.second))
            return &entry.second;
    }
    return nullptr;
}

const ini::IniDatalogEntry *datalogEntryBy(const ini::IniFile &definition, const QString &text,
                                           QString ini::IniDatalogEntry::*member)
{
    for (const ini::IniDatalogEntry &entry : definition.DatalogEntries) {
        if (sameName(entry.*member, text))
            return &entry;
    }
    return nullptr;
}

// The label a table's axis gives the channel it reads, without the colon
// and blanks that lead into the axis' values; empty when no table reads it.
QString axisLabelOf(const ini::IniFile &definition, const QString &channel)
{
    for (const auto &[name, table] : definition.Tables) {
        for (const auto &[source, index] : {std::pair{&table.XBinSource, 0}, std::pair{&table.YBinSource, 1}}) {
            if (!sameName(*source, channel))
                continue;
            const QString label = ini::axisLabelShown(table.XyLabels.value(index));
            if (!label.isEmpty())
                return label;
        }
    }
    return {};
}

} // namespace

QString ProjectManager::resolveLabel(const QString &channel)
{
    if (channel.isEmpty() || !definition)
        return channel;
    // The definition's own titles for the channel, in the order its views
    // name it: the datalog's label, a gauge's title, a table axis' label,
    // the part it plays in a VE Analyze map.
    const ini::IniDatalogEntry *entry = datalogEntryBy(*definition, channel, &ini::IniDatalogEntry::ChannelName);
    if (entry && !entry->Label.isEmpty())
        return evaluateText(entry->Label);
    const ini::IniGauge *gauge = firstGauge(*definition, [&](const auto &g) { return sameName(g.Channel, channel); });
    if (gauge && !gauge->Title.trimmed().isEmpty())
        return evaluateText(gauge->Title).trimmed();
    const QString axis = axisLabelOf(*definition, channel);
    if (!axis.isEmpty())
        return evaluateText(axis);
    // A channel made only for VE Analyze is named by the part it plays there.
    for (const ini::IniVeAnalyze &map : definition->VeAnalyzeMaps) {
        if (sameName(map.EgoCorrectionChannelName, channel))
            return QStringLiteral("EGO correction");
    }
    return channel;
}

std::pair<double, double> ProjectManager::gaugeLimits(const ini::IniGauge &gauge)
{
    return {evaluateNumber(gauge.MinExpression, gauge.Min), evaluateNumber(gauge.MaxExpression, gauge.Max)};
}

std::pair<double, double> ProjectManager::channelLimits(const QString &name)
{
    if (name.isEmpty() || !definition)
        return {0, 0};
    const auto fromGauge = [this](const ini::IniGauge *gauge) -> std::optional<std::pair<double, double>> {
        if (!gauge)
            return std::nullopt;
        const std::pair<double, double> limits = gaugeLimits(*gauge);
        return saysSomething(limits) ? std::optional(limits) : std::nullopt;
    };
    const auto fromChannel = [this](const QString &channel) -> std::optional<std::pair<double, double>> {
        const ini::IniField *field = definition->OutputChannels.find(channel);
        if (!field || !(field->HasMin || field->HasMax || counts(field->MinExpression) || counts(field->MaxExpression)))
            return std::nullopt;
        return std::pair{minimumOf(*field), maximumOf(*field)};
    };

    if (auto limits = fromGauge(firstGauge(*definition, [&](const auto &g) { return sameName(g.Channel, name); })))
        return *limits;
    if (auto limits = fromGauge(firstGauge(*definition, [&](const auto &g) { return sameName(g.Title, name); })))
        return *limits;
    if (const ini::IniDatalogEntry *entry = datalogEntryBy(*definition, name, &ini::IniDatalogEntry::Label)) {
        const QString channel = entry->ChannelName;
        if (auto limits = fromGauge(firstGauge(*definition, [&](const auto &g) { return sameName(g.Channel, channel); })))
            return *limits;
        if (auto limits = fromChannel(channel))
            return *limits;
    }
    if (auto limits = fromChannel(name))
        return *limits;
    return {0, 0};
}

} // namespace vl::project
