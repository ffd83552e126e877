// The definition's gauges as templates: listed by category, applied to a
// gauge-like widget, or made into a gauge map for the curve editor.

#include "dashboard/DashboardController.h"

#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// True only when the whole text is one literal number, such as "-.5" or "1e3"; an empty text or an
// expression is not.
bool plainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?\\s*$"));
    return number.match(text).hasMatch();
}

} // namespace

// The gauge must exist in a loaded definition: the result of find is dereferenced unchecked, so
// callers look the name up first or take it from an entry.
void DashboardController::applyGaugeSettings(vl::dash::DashboardWidget &widget, const QString &gaugeName) const
{
    const vl::ini::IniGauge &gauge = *m_project->definition->Gauges.find(gaugeName);
    // A text that gives no finite number (a division by a zero setting,
    // say) falls back to the number read with the line, else 0: a widget
    // holds finite numbers only.
    const auto evaluated = [this](const QString &text, double stored) {
        const double value = m_project->evaluateNumber(text, stored);
        return std::isfinite(value) ? value : 0.0;
    };
    double min = evaluated(gauge.MinExpression, gauge.Min);
    double max = evaluated(gauge.MaxExpression, gauge.Max);
    // Cleared first, since the widget may still carry the direction of a gauge applied earlier.
    widget.counterClockwise = false;
    // Only a range written as two literals is turned round: 100 to 0 becomes 0 to 100,
    // counterclockwise. Limits that are expressions may cross merely through the current settings,
    // so they keep their order.
    if (plainNumber(gauge.MinExpression) && plainNumber(gauge.MaxExpression) && min > max) {
        std::swap(min, max);
        widget.counterClockwise = true;
    }
    widget.min = min;
    widget.max = max;
    // Each target refers straight into the widget, so the loop below writes the limits in place.
    const struct {
        const QString &text;
        double stored;
        std::optional<double> &target;
    } limits[] = {{gauge.LowDangerExpression, gauge.LowDanger, widget.lowCritical},
                  {gauge.LowWarningExpression, gauge.LowWarning, widget.lowWarning},
                  {gauge.HighWarningExpression, gauge.HighWarning, widget.highWarning},
                  {gauge.HighDangerExpression, gauge.HighDanger, widget.highCritical}};
    for (const auto &limit : limits) {
        // An empty text means the gauge has no such limit, and the widget's own value is left as
        // it was.
        if (!limit.text.isEmpty())
            limit.target = evaluated(limit.text, limit.stored);
    }
    widget.units = gauge.Units;
    const double digits = evaluated(gauge.ValueDigitsExpression, gauge.ValueDigits);
    // Clamped before the conversion to int, which is undefined for doubles out of range. 2.7 gives
    // 2 and -1 gives 0.
    widget.decimalPlaces = std::isfinite(digits) ? std::max(0, int(std::clamp(std::trunc(digits), -1e9, 1e9))) : 0;
    widget.channel = gauge.Channel;
    if (!gauge.Title.isEmpty())
        widget.title = gauge.Title;
}

// A gauge given a channel while it still has a new gauge's title or range
// takes them, and the units, from the definition's first gauge of that
// channel; a title or range the user set stays as it is.
void DashboardController::adoptChannelGauge(vl::dash::DashboardWidget &widget,
                                            const vl::dash::DashboardWidget &before) const
{
    if (widget.widgetType != int(vl::dash::WidgetType::Gauge) || widget.channel == before.channel || !m_project
        || !m_project->definition)
        return;
    const vl::ini::IniGauge *found = nullptr;
    for (const auto &entry : m_project->definition->Gauges) {
        if (entry.second.Channel == widget.channel) {
            found = &entry.second;
            break;
        }
    }
    if (!found)
        return;
    // Supplies the range of a new gauge to compare with. A range the user happened to set to just
    // these values counts as untouched and is replaced too.
    const vl::dash::DashboardWidget fresh = vl::dash::defaultWidget();
    const bool newTitle = widget.title.isEmpty() || widget.title == QLatin1String("Gauge");
    const bool newRange = widget.min == fresh.min && widget.max == fresh.max && !widget.counterClockwise;
    if (!newTitle && !newRange)
        return;
    // The settings go to a copy, from which only the title, range and units are taken; the
    // widget's own limits and decimal places stay.
    vl::dash::DashboardWidget shaped = widget;
    applyGaugeSettings(shaped, found->Name);
    if (newTitle)
        widget.title = shaped.title;
    if (newRange) {
        widget.min = shaped.min;
        widget.max = shaped.max;
        widget.counterClockwise = shaped.counterClockwise;
    }
    // Reached only when the title or the range was still new; units already present are kept.
    if (widget.units.isEmpty())
        widget.units = shaped.units;
}

QVariantList DashboardController::predefinedGaugeCategories() const
{
    if (!m_project || !m_project->definition)
        return {};
    // Holds pointers into the definition's gauges, good only while this call runs; the returned
    // list copies ids and titles out of them.
    QMap<QString, QList<const vl::ini::IniGauge *>> byCategory;
    for (const auto &entry : m_project->definition->Gauges) {
        const vl::ini::IniGauge &gauge = entry.second;
        byCategory[gauge.Category.isEmpty() ? QStringLiteral("Uncategorized") : gauge.Category].append(&gauge);
    }
    // The map's keys come in plain string order, so they are sorted again as the user's locale
    // orders them.
    QStringList categories = byCategory.keys();
    std::sort(categories.begin(), categories.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    QVariantList list;
    for (const QString &category : std::as_const(categories)) {
        QList<const vl::ini::IniGauge *> gauges = byCategory.value(category);
        // Stable, so gauges with equal titles keep the order they have in the definition.
        std::stable_sort(gauges.begin(), gauges.end(), [](const vl::ini::IniGauge *a, const vl::ini::IniGauge *b) {
            return QString::localeAwareCompare(a->Title, b->Title) < 0;
        });
        QVariantList items;
        for (const vl::ini::IniGauge *gauge : std::as_const(gauges))
            items.append(QVariantMap{{QStringLiteral("id"), gauge->Name}, {QStringLiteral("title"), gauge->Title}});
        list.append(QVariantMap{{QStringLiteral("category"), category}, {QStringLiteral("gauges"), items}});
    }
    return list;
}

QVariantMap DashboardController::iniGaugeWidget(const QString &gaugeName) const
{
    if (!m_project || !m_project->definition || !m_project->definition->Gauges.find(gaugeName))
        return {};
    vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
    widget.id = QStringLiteral("iniGauge:") + gaugeName;
    widget.widgetType = int(vl::dash::WidgetType::Gauge);
    widget.channel.clear();
    // applyGaugeSettings leaves the title alone when the gauge has none, so without this the
    // default widget's title could show instead of an empty one.
    widget.title.clear();
    widget.x = 0;
    widget.y = 0;
    widget.width = 200;
    widget.height = 200;
    applyGaugeSettings(widget, gaugeName);
    return widgetMap(widget);
}

// Checks everything before changing anything, because applyGaugeSettings relies on the definition
// and the gauge being there. The type test goes by enum order: types up to Bar take a gauge's
// settings, so a new type's place in the enum decides whether it does.
bool DashboardController::applyPredefinedGauge(const QString &widgetId, const QString &gaugeName)
{
    vl::dash::DashboardWidget *widget = findWidget(widgetId);
    if (!m_project || !m_project->definition || !m_project->definition->Gauges.find(gaugeName) || !widget
        || widget->widgetType > int(vl::dash::WidgetType::Bar))
        return false;
    applyGaugeSettings(*widget, gaugeName);
    // Views are told of the change only once the layout has been stored.
    if (!storeLayout())
        return false;
    emit widgetsChanged();
    return true;
}
