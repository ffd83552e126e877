// New widgets of the fourteen kinds, bound to a channel and filled from the
// definition's output channel.

#include "dashboard/DashboardController.h"

#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QHash>

namespace {

using vl::dash::WidgetType;

// The kinds addWidget offers; the plain panel behind imported clusters is not
// one of them.
WidgetType kindOfName(const QString &name)
{
    // Names match exactly, including case. An unlisted name is not an error: the lookup below
    // falls back to Readout, so a caller that passes "gauge" gets a readout.
    static const QHash<QString, WidgetType> kinds{
        {QStringLiteral("Gauge"), WidgetType::Gauge},
        {QStringLiteral("Readout"), WidgetType::Readout},
        {QStringLiteral("Numeric"), WidgetType::Numeric},
        {QStringLiteral("Bar"), WidgetType::Bar},
        {QStringLiteral("Indicator"), WidgetType::Indicator},
        {QStringLiteral("TextIndicator"), WidgetType::TextIndicator},
        {QStringLiteral("ChannelList"), WidgetType::ChannelList},
        {QStringLiteral("ScalarList"), WidgetType::ScalarList},
        {QStringLiteral("Table"), WidgetType::Table},
        {QStringLiteral("Curve"), WidgetType::Curve},
        {QStringLiteral("Image"), WidgetType::Image},
        {QStringLiteral("Text"), WidgetType::Text},
        {QStringLiteral("LiveGraph"), WidgetType::LiveGraph},
        {QStringLiteral("Button"), WidgetType::Button}};
    return kinds.value(name, WidgetType::Readout);
}

void setSize(vl::dash::DashboardWidget &widget, double width, double height)
{
    widget.width = width;
    widget.height = height;
}

} // namespace

// Returns the id of the new widget, or an empty string when there is no active page or the layout
// could not be stored. The steps build on each other: defaults first, then size and texts by kind,
// then units and range from the channel, so a later step overrides an earlier one.
QString DashboardController::addWidget(const QString &typeName, const QString &channel)
{
    vl::dash::DashboardPage *page = activePage();
    if (!page)
        return {};
    vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
    widget.id = newId();
    const WidgetType kind = kindOfName(typeName);
    widget.widgetType = int(kind);
    widget.channel = channel;
    // Live graphs and buttons replace this title in the switch below; the other kinds keep the
    // channel name, or the type name when no channel is given.
    widget.title = channel.isEmpty() ? typeName : channel;
    widget.x = 100;
    widget.y = 100;
    switch (kind) {
    case WidgetType::Gauge:
        setSize(widget, 220, 220);
        break;
    case WidgetType::LiveGraph:
        setSize(widget, 620, 340);
        widget.title = QStringLiteral("Live Graph");
        // Without a channel the graph starts with the default list. applyWidgetProperties accepts
        // a live graph only with one to four channels, so the first edit has to name one.
        if (!channel.isEmpty())
            widget.graphChannels = {channel};
        break;
    case WidgetType::Table:
        setSize(widget, 760, 540);
        break;
    case WidgetType::Curve:
        setSize(widget, 760, 360);
        break;
    case WidgetType::ChannelList:
    case WidgetType::ScalarList:
        setSize(widget, 270, 300);
        break;
    case WidgetType::Button:
        setSize(widget, 160, 48);
        widget.title = QStringLiteral("Button");
        widget.clickAction = QStringLiteral("toggleDatalogging?");
        break;
    case WidgetType::Indicator:
        setSize(widget, 140, 32);
        break;
    case WidgetType::TextIndicator:
        setSize(widget, 140, 32);
        widget.foregroundColor = QStringLiteral("#000000");
        break;
    // Readout, Numeric, Bar, Image and Text share this size.
    default:
        setSize(widget, 192, 86);
        break;
    }
    if (m_project && m_project->definition && !channel.isEmpty()) {
        if (const vl::ini::IniField *field = m_project->definition->OutputChannels.find(channel)) {
            widget.units = field->Units;
            // A limit the definition does not give leaves the widget's default in place, and min
            // and max are decided separately.
            if (field->HasMin)
                widget.min = field->Min;
            if (field->HasMax)
                widget.max = field->Max;
            widget.decimalPlaces = field->Digits;
        }
        // Limits from the project win over the definition's, but only as a real range. With a
        // field of 0 to 8000 and limits of 0 to 7000 the widget ends at 7000; with limits of 0 and
        // 0 it keeps 8000.
        const auto [low, high] = m_project->channelLimits(channel);
        if (low < high) {
            widget.min = low;
            widget.max = high;
        }
    }
    page->widgets.append(widget);
    // A widget past the page's bound is not added.
    if (!storeLayout())
        return {};
    emit widgetsChanged();
    return widget.id;
}
