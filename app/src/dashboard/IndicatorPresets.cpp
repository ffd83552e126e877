// The definition's indicators as presets for indicator widgets, and the
// colour an indicator's threshold list gives its live value.

#include "dashboard/DashboardController.h"

#include "dash/ThresholdMatch.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "viewdata/DisplayText.h"

// Lists the definition's front page indicators and indicator templates as property maps, and
// applies one of them to an indicator widget. predefinedIndicators builds the list anew at each
// call and applyPredefinedIndicator searches it by id, so an id such as "indicator:2" is a
// position in the loaded definition and stands for another entry once that list changes order.
// indicatorState does not use the presets: it turns a list of maps into typed thresholds and lets
// matchThresholds choose the colour.
void DashboardController::appendIndicatorPresets(QVariantList &list,
                                                 const std::vector<vl::ini::IniIndicator> &indicators,
                                                 const QString &kind) const
{
    for (std::size_t n = 0; n < indicators.size(); ++n) {
        const vl::ini::IniIndicator &indicator = indicators.at(n);
        list.append(QVariantMap{
            {QStringLiteral("id"), kind + u':' + QString::number(n)},
            {QStringLiteral("name"), indicator.Name},
            {QStringLiteral("channel"), indicator.Condition},
            {QStringLiteral("category"), indicator.Category},
            {QStringLiteral("source"),
             kind == QLatin1String("indicator") ? QStringLiteral("Front Page") : QStringLiteral("Templates")},
            {QStringLiteral("label"), indicator.Name.isEmpty() ? indicator.Condition : indicator.Name},
            {QStringLiteral("onText"), indicatorStateText(indicator, true)},
            {QStringLiteral("offText"), indicatorStateText(indicator, false)},
            {QStringLiteral("onColor"), normalizeIndicatorColor(indicator.OnBackground)},
            {QStringLiteral("offColor"), normalizeIndicatorColor(indicator.OffBackground)}});
    }
}

QVariantList DashboardController::predefinedIndicators() const
{
    // With no definition the list is empty, so applyPredefinedIndicator finds no id and returns
    // false.
    if (!m_project || !m_project->definition)
        return {};
    QVariantList list;
    // Both lists number their entries from 0, so the kind in front keeps "indicator:0" and
    // "template:0" apart; the exact word "indicator" also decides the source text.
    appendIndicatorPresets(list, m_project->definition->FrontPage.Indicators, QStringLiteral("indicator"));
    appendIndicatorPresets(list, m_project->definition->FrontPage.IndicatorTemplates, QStringLiteral("template"));
    return list;
}

bool DashboardController::applyPredefinedIndicator(const QString &widgetId, const QString &presetId)
{
    const vl::dash::DashboardWidget *widget = findWidget(widgetId);
    if (!widget
        || (widget->widgetType != int(vl::dash::WidgetType::Indicator)
            && widget->widgetType != int(vl::dash::WidgetType::TextIndicator)))
        return false;
    const bool textIndicator = widget->widgetType == int(vl::dash::WidgetType::TextIndicator);
    for (const QVariant &entry : predefinedIndicators()) {
        QVariantMap preset = entry.toMap();
        if (preset.value(QStringLiteral("id")).toString() != presetId)
            continue;
        // The on text becomes the title, and the off text stands in when it is empty: on "" and
        // off "Fan off" give "Fan off".
        const QString onText = preset.value(QStringLiteral("onText")).toString();
        preset.insert(QStringLiteral("title"),
                      onText.isEmpty() ? preset.value(QStringLiteral("offText")).toString() : onText);
        // These go in as empty values rather than being left out, so applyWidgetProperties is
        // handed them together with the preset's channel and colours.
        preset.insert(QStringLiteral("bitStringList"), QString());
        preset.insert(QStringLiteral("bitStringChannel"), QString());
        preset.insert(QStringLiteral("thresholds"), QVariantList());
        if (textIndicator)
            preset.insert(QStringLiteral("foregroundColor"), QStringLiteral("#000000"));
        return applyWidgetProperties(widgetId, preset);
    }
    return false;
}

QVariantMap DashboardController::indicatorState(const QVariantList &thresholds, double value,
                                                const QString &defaultColor) const
{
    QList<vl::dash::Threshold> entries;
    for (const QVariant &element : thresholds) {
        // A missing or unconvertible entry does not fail: value and comparison read as 0 and the
        // colour as an empty string. The order of the list is kept for the match.
        const QVariantMap map = element.toMap();
        vl::dash::Threshold threshold;
        threshold.value = map.value(QStringLiteral("value")).toDouble();
        threshold.color = map.value(QStringLiteral("color")).toString();
        threshold.comparison = map.value(QStringLiteral("comparison")).toInt();
        entries.append(threshold);
    }
    const vl::dash::ThresholdMatch match = vl::dash::matchThresholds(entries, defaultColor, value);
    return {{QStringLiteral("color"), match.color}, {QStringLiteral("active"), match.matched}};
}
