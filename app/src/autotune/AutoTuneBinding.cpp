// Finding AutoTune's way in the project's definition: the table and channel
// lists, the VE Analyze map entry of the VE table, picking names from
// candidate lists and binding the VE table's grid.

#include "autotune/AutoTuneController.h"

#include "project/ProjectManager.h"

#include "ini/IniAnalyze.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

bool strictlyMonotonic(const QList<double> &axis)
{
    if (axis.isEmpty())
        return false;
    for (double v : axis) {
        if (!std::isfinite(v))
            return false;
    }
    const bool ascending = axis.last() > axis.first();
    for (qsizetype i = 1; i < axis.size(); ++i) {
        if (ascending ? !(axis[i] > axis[i - 1]) : !(axis[i] < axis[i - 1]))
            return false;
    }
    return true;
}

// Picker entries for names with the titles the program shows for them
// elsewhere, ordered by title; a title that two names share, or an empty
// one, is told apart by the name in parentheses.
QVariantList titledChoices(const QStringList &names, const std::function<QString(const QString &)> &titleOf)
{
    QList<std::pair<QString, QString>> entries;
    QHash<QString, int> uses;
    for (const QString &name : names) {
        const QString title = titleOf(name).trimmed();
        entries.append({name, title});
        ++uses[title];
    }
    for (auto &[name, title] : entries) {
        if (title.isEmpty())
            title = name;
        else if (uses.value(title) > 1 && title != name)
            title += QStringLiteral(" (%1)").arg(name);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.second.compare(b.second, Qt::CaseInsensitive) < 0;
    });
    QVariantList choices;
    for (const auto &[name, title] : std::as_const(entries))
        choices.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("title"), title}});
    return choices;
}

} // namespace

void AutoTuneController::fillDefinitionLists()
{
    m_tables.clear();
    m_channels.clear();
    m_tableChoices.clear();
    m_channelChoices.clear();
    auto &project = m_project;
    const auto &definition = project.definition;
    if (!definition)
        return;
    for (const auto &[name, table] : definition->Tables) {
        if (!table.ZBinVariable.isEmpty())
            m_tables.append(name);
    }
    m_channels = definition->OutputChannels.keys();
    std::sort(m_channels.begin(), m_channels.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_tableChoices = titledChoices(m_tables, [&](const QString &name) {
        const vl::ini::IniTable *table = definition->Tables.find(name);
        return table ? project.evaluateText(table->Title) : QString();
    });
    m_channelChoices = titledChoices(m_channels, [&](const QString &name) { return project.resolveLabel(name); });
}

std::optional<vl::ini::IniVeAnalyze> AutoTuneController::veTableDefinition() const
{
    const auto &definition = m_project.definition;
    if (!definition)
        return std::nullopt;
    const QString veTable = configText("VeTableName");
    for (const vl::ini::IniVeAnalyze &entry : definition->VeAnalyzeMaps) {
        if (entry.VeTableName == veTable)
            return entry;
    }
    return std::nullopt;
}

void AutoTuneController::pickFirstAvailable(const QString &key, const QStringList &candidates,
                                            const QStringList &available)
{
    for (const QString &candidate : candidates) {
        if (available.contains(candidate)) {
            m_engine.config.insert(key, candidate);
            return;
        }
    }
}

bool AutoTuneController::pickFromVeAnalyze()
{
    if (const std::optional<vl::ini::IniVeAnalyze> entry = veTableDefinition()) {
        if (m_channels.contains(entry->LambdaChannelName))
            m_engine.config.insert(QStringLiteral("AfrChannelName"), entry->LambdaChannelName);
        pickFirstAvailable(QStringLiteral("TargetAfrTableName"),
                           QStringList{entry->LambdaTargetTableName} + entry->LambdaTargetTables, m_tables);
        m_engine.config.insert(QStringLiteral("EgoCorrectionChannelName"),
                               m_channels.contains(entry->EgoCorrectionChannelName) ? entry->EgoCorrectionChannelName
                                                                                    : QString());
        return true;
    }
    pickFirstAvailable(QStringLiteral("AfrChannelName"), {"AFRValue", "afr", "lambda1", "lambda"}, m_channels);
    pickFirstAvailable(QStringLiteral("TargetAfrTableName"), {"afrTable", "AFRTable", "lambdaTable", "lambdaTableTbl"},
                       m_tables);
    const auto &definition = m_project.definition;
    const bool hasEgo = definition && definition->OutputChannels.find(QStringLiteral("egoCorrection"));
    m_engine.config.insert(QStringLiteral("EgoCorrectionChannelName"),
                           hasEgo ? QStringLiteral("egoCorrection") : QString());
    return false;
}

void AutoTuneController::pickDefinitionNames()
{
    const auto &definition = m_project.definition;
    const QString firstMapTable = definition && !definition->VeAnalyzeMaps.empty()
                                      ? definition->VeAnalyzeMaps.front().VeTableName
                                      : QString();
    pickFirstAvailable(QStringLiteral("VeTableName"), {firstMapTable, "veTable", "veTableTbl"}, m_tables);
    pickFromVeAnalyze();
    pickFirstAvailable(QStringLiteral("TargetAfrChannelName"),
                       {"AFRTarget", "afrTarget", "targetAFR", "lambdaTarget", "targetLambda", "targetAfr"},
                       m_channels);
    pickFirstAvailable(QStringLiteral("RpmChannelName"), {"RPMValue", "rpm", "RPM"}, m_channels);
    pickFirstAvailable(QStringLiteral("MapChannelName"), {"MAPValue", "map", "MAP"}, m_channels);
    pickFirstAvailable(QStringLiteral("TpsChannelName"), {"TPSValue", "TPS", "tps"}, m_channels);
    pickFirstAvailable(QStringLiteral("CltChannelName"), {"coolant", "CLT", "clt"}, m_channels);
    pickFirstAvailable(QStringLiteral("BatteryChannelName"), {"battery", "batteryVoltage", "VBatt", "vBatt"},
                       m_channels);
}

QString AutoTuneController::veTableProblem()
{
    auto &manager = m_project;
    if (!manager.definition || !manager.tune)
        return QStringLiteral("Open a project first");
    const vl::ini::IniTable *table = manager.definition->Tables.find(configText("VeTableName"));
    if (!table)
        return QStringLiteral("Select a VE table");
    const QList<double> x = tuneValues(table->XBinVariable);
    const QList<double> y = tuneValues(table->YBinVariable);
    const QList<double> z = tuneValues(table->ZBinVariable);
    if (!strictlyMonotonic(x) || !strictlyMonotonic(y) || z.size() != x.size() * y.size())
        return QStringLiteral("VE table needs valid, strictly monotonic axes and matching dimensions");
    const vl::ini::IniField *field = manager.findField(table->ZBinVariable).field;
    if (!field || field->IsPcVariable)
        return QStringLiteral("VE table is not an ECU field");
    for (const vl::ini::IniConstantExtension &extension : manager.definition->ConstantExtensions) {
        if (extension.ExtensionType == vl::ini::IniExtensionType::ReadOnly
            && extension.ConstantName == table->ZBinVariable)
            return QStringLiteral("VE table is read-only");
    }
    return {};
}

bool AutoTuneController::bindVeTable()
{
    if (const QString problem = veTableProblem(); !problem.isEmpty()) {
        m_veTableProblem = problem;
        return setStatus(problem);
    }
    m_veTableProblem.clear();
    const vl::ini::IniTable *table = m_project.definition->Tables.find(configText("VeTableName"));
    m_veField = table->ZBinVariable;
    m_engine.setAxes(tuneValues(table->YBinVariable), tuneValues(table->XBinVariable));
    return true;
}

void AutoTuneController::followVeTable()
{
    if (!m_project.definition || !m_project.tune)
        return;
    const QString problem = veTableProblem();
    if (!problem.isEmpty()) {
        if (problem != m_status) {
            m_veTableProblem = problem;
            setStatus(problem);
        }
        return;
    }
    // The table became usable (a rebin, an edit, an import): bound now as
    // Start would, and the warning goes.
    if (!m_veTableProblem.isEmpty() && m_status == m_veTableProblem && bindVeTable())
        setStatus(QStringLiteral("Ready"));
}
