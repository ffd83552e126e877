// Changing the configuration one key at a time, the filter list and its
// rebuild from the definition's VE Analyze section, and the resistance
// presets.

#include "autotune/AutoTuneController.h"

#include "project/ProjectManager.h"

#include "ini/IniAnalyze.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Definition operator texts by their filter operator number.
const QStringList kOperatorTexts{"<", ">", "<=", ">=", "=", "!=", "&"};

// The filter operator of a definition's operator text; -1 when unknown.
int operatorNumber(const QString &text)
{
    if (text == QLatin1String("<>"))
        return 5;
    if (text == QLatin1String("=="))
        return 4;
    return int(kOperatorTexts.indexOf(text));
}

} // namespace

QVariantList AutoTuneController::filters() const
{
    return m_engine.config.value(QLatin1String("Filters")).toArray().toVariantList();
}

QStringList AutoTuneController::resistancePresets() const
{
    const auto &definition = m_project.definition;
    return Engine::resistancePresetNames(definition && Engine::hasVeAnalyze(definition->VeAnalyze));
}

bool AutoTuneController::channelFilterUsable(const QJsonObject &filter) const
{
    if (!filter.value(QLatin1String("IsEnabled")).toBool(true) || filter.value(QLatin1String("Operator")).toInt(0) > 6)
        return true;
    const QString channel = filter.value(QLatin1String("ChannelName")).toString();
    if (!m_channels.contains(channel))
        return false;
    if (m_lastSample.isEmpty())
        return true;
    const auto it = m_lastSample.constFind(channel);
    return it != m_lastSample.constEnd() && std::isfinite(it.value());
}

bool AutoTuneController::setConfig(const QString &key, const QVariant &value)
{
    if (!m_engine.config.contains(key))
        return setStatus(QStringLiteral("Unknown setting: ") + key);
    const bool sessionActive = active();
    if (sessionActive && key != QLatin1String("Filters") && !m_engine.config.value(key).isDouble())
        return setStatus(QStringLiteral("Stop tuning before changing table or channel setup"));
    QJsonObject candidate = m_engine.config;
    candidate.insert(key, QJsonValue::fromVariant(value));
    QString error;
    if (!Engine::validateConfig(candidate, &error))
        return setStatus(error);
    if (sessionActive && key == QLatin1String("Filters")) {
        for (const QJsonValue &element : candidate.value(QLatin1String("Filters")).toArray()) {
            const QJsonObject filter = element.toObject();
            if (!channelFilterUsable(filter))
                return setStatus(QStringLiteral("Filter not changed: channel unavailable: ")
                                 + filter.value(QLatin1String("ChannelName")).toString());
        }
    }
    if (candidate == m_engine.config)
        return true;
    const bool tableKey = key == QLatin1String("VeTableName") || key == QLatin1String("TargetAfrTableName");
    if (tableKey && !m_tables.contains(value.toString()))
        return setStatus(QStringLiteral("Table is not in this INI"));

    const QString oldVeTable = configText("VeTableName");
    m_engine.config = candidate;
    if (key == QLatin1String("VeTableName") && configText("VeTableName") != oldVeTable) {
        m_engine.rowAxis.clear();
        m_engine.columnAxis.clear();
        m_engine.resistance.clear();
        m_runs.clear();
        m_engine.resetStatistics();
        bindVeTable();
        if (pickFromVeAnalyze())
            resetFilters();
    }
    if (!sessionActive)
        reloadEditor();
    else
        m_engine.delayBuffer.clear();
    save();
    emit configChanged();
    emit changed();
    return true;
}

void AutoTuneController::setFilters(const QVariantList &filters)
{
    setConfig(QStringLiteral("Filters"), filters);
}

QJsonArray AutoTuneController::definitionFilters() const
{
    auto &manager = m_project;
    const vl::ini::IniFile &definition = *manager.definition;
    const std::optional<vl::ini::IniVeAnalyze> entry = veTableDefinition();
    const std::vector<vl::ini::IniAnalyzerFilter> &source = entry ? entry->Filters : definition.VeAnalyze.Filters;
    const vl::ini::IniTable *veTable = definition.Tables.find(configText("VeTableName"));

    QJsonArray result;
    for (const vl::ini::IniAnalyzerFilter &filter : source) {
        QJsonObject object{{QStringLiteral("Name"), filter.Name},
                           {QStringLiteral("DisplayName"), filter.DisplayName},
                           {QStringLiteral("ChannelName"), filter.ChannelName},
                           {QStringLiteral("ThresholdValue"), filter.DefaultValue},
                           {QStringLiteral("Expression"), QString()},
                           {QStringLiteral("UserAdjustable"), filter.UserAdjustable},
                           {QStringLiteral("IsEnabled"), true},
                           {QStringLiteral("IsFromIni"), true}};
        const QString &name = filter.Name;
        if (name == u"std_xAxisMin" || name == u"std_xAxisMax" || name == u"std_yAxisMin" || name == u"std_yAxisMax") {
            const bool xAxis = name.startsWith(u"std_x");
            const bool upper = name.endsWith(u"Max");
            if (!veTable)
                continue;
            const QString channel = xAxis ? veTable->XBinSource : veTable->YBinSource;
            const vl::ini::IniField *bins = manager.findField(xAxis ? veTable->XBinVariable : veTable->YBinVariable).field;
            if (channel.isEmpty() || !bins)
                continue;
            object.insert(QStringLiteral("ChannelName"), channel);
            object.insert(QStringLiteral("Operator"), upper ? 1 : 0);
            object.insert(QStringLiteral("ThresholdValue"), upper ? manager.maximumOf(*bins) : manager.minimumOf(*bins));
            object.insert(QStringLiteral("DisplayName"), (upper ? QStringLiteral("Max ") : QStringLiteral("Min ")) + channel);
            object.insert(QStringLiteral("UserAdjustable"), true);
        } else if (name == u"std_DeadLambda") {
            object.insert(QStringLiteral("Operator"), 8);
            object.insert(QStringLiteral("DisplayName"), QStringLiteral("O2 Out of Range"));
            object.insert(QStringLiteral("ChannelName"), configText("AfrChannelName"));
            object.insert(QStringLiteral("UserAdjustable"), false);
        } else if (name == u"std_Custom") {
            object.insert(QStringLiteral("Operator"), 7);
            object.insert(QStringLiteral("DisplayName"), QStringLiteral("Custom Filter"));
            object.insert(QStringLiteral("UserAdjustable"), true);
        } else if (name == u"std_Expression") {
            object.insert(QStringLiteral("Operator"), 7);
            object.insert(QStringLiteral("Expression"), filter.FilterExpression);
        } else if (name.startsWith(u"std_")) {
            continue;
        } else {
            // An operator text this program does not know would make the
            // stored list fail validation from then on: such a filter, and
            // one whose threshold is not finite, is left out.
            const int op = operatorNumber(filter.Operator);
            if (op < 0 || !std::isfinite(filter.DefaultValue))
                continue;
            object.insert(QStringLiteral("Operator"), op);
        }
        result.append(object);
    }
    return result;
}

void AutoTuneController::resetFilters()
{
    if (!hasDefinition())
        return;
    const QJsonArray filters = definitionFilters();
    if (active()) {
        setFilters(filters.toVariantList());
        return;
    }
    m_engine.config.insert(QStringLiteral("Filters"), filters);
    emit configChanged();
}

void AutoTuneController::applyResistancePreset(int index)
{
    if (active() || index < 0 || index >= resistancePresets().size())
        return;
    if (index == Engine::resistancePresets().size()) {
        applyDefinitionPreset();
        return;
    }
    const vl::autotune::AutoTuneResistancePreset &preset = Engine::resistancePresets()[index];
    m_engine.config.insert(QStringLiteral("BaseWeight"), preset.baseWeight);
    m_engine.config.insert(QStringLiteral("WeightThreshold"), preset.weightThreshold);
    m_engine.config.insert(QStringLiteral("MinChangeThreshold"), preset.minChangeThreshold);
    m_engine.resistance.fill(preset.baseWeight);
    save();
    emit configChanged();
    emit changed();
}

void AutoTuneController::applyDefinitionPreset()
{
    if (active() || !hasDefinition())
        return;
    const auto &maps = m_project.definition->VeAnalyzeMaps;
    if (!veTableDefinition() && !maps.empty() && m_tables.contains(maps.front().VeTableName)) {
        setConfig(QStringLiteral("VeTableName"), maps.front().VeTableName);
        return;
    }
    pickFromVeAnalyze();
    resetFilters();
    reloadEditor();
    save();
    emit configChanged();
    emit changed();
}
