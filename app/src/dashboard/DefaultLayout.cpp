// The built-in layout a project gets when nothing usable is stored: a "Main"
// page with readouts for the definition's front-page gauges, text indicators
// for its front-page indicators, three channel lists and a text view area,
// and a "Tuning" page with a large text view area.

#include "dashboard/DashboardController.h"

#include "ini/ChannelDigits.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "viewdata/DisplayText.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// One readout before it becomes a widget, filled from a front-page gauge or, failing those, from
// an output channel. The digits can be -1 here; defaultLayout raises them to 0.
struct Reference {
    QString channel;
    QString title;
    QString units;
    double min = 0;
    double max = 100;
    int digits = 0;
};

// The gauges' ranges and digits read as every gauge's do.
QList<Reference> readoutReferences(vl::project::ProjectManager &project)
{
    // The definition is dereferenced unchecked, so the caller must have made sure that one is
    // loaded, as defaultLayout does.
    const vl::ini::IniFile &definition = *project.definition;
    QList<Reference> references;
    for (const QString &name : definition.FrontPage.GaugeRefs) {
        // The lambda gauge is left out by its name here and by its channel below, in any letter
        // case. A front page that holds nothing else counts as empty and gets the fallback
        // channels, lambdaValue among them.
        if (name.compare(QLatin1String("lambdaGauge"), Qt::CaseInsensitive) == 0)
            continue;
        const vl::ini::IniGauge *gauge = definition.Gauges.find(name);
        if (!gauge || gauge->Channel.compare(QLatin1String("lambdaValue"), Qt::CaseInsensitive) == 0)
            continue;
        const auto [min, max] = project.gaugeLimits(*gauge);
        // Clamped while still a double, since converting an out-of-range double to int is
        // undefined. 2.9 gives 2, 40 gives 12, -3 gives -1, and a result that is not finite gives
        // 0.
        const double digits = project.evaluateNumber(gauge->ValueDigitsExpression, gauge->ValueDigits);
        references.append({gauge->Channel, gauge->Title, gauge->Units, min, max,
                           std::isfinite(digits) ? int(std::clamp(std::trunc(digits), -1.0, 12.0)) : 0});
    }
    // A single usable gauge is enough to suppress the fallback; the two sources are never mixed.
    if (!references.isEmpty())
        return references;
    // Channels the definition lacks are skipped, so the result can still be empty and callers must
    // cope with no readouts.
    for (const char *name : {"RPMValue", "coolant", "TPSValue", "MAPValue", "lambdaValue", "VBatt", "ignitionAdvance",
                             "injectorLagMs"}) {
        const QString channel = QString::fromLatin1(name);
        if (const vl::ini::IniField *field = definition.OutputChannels.find(channel))
            references.append({channel, channel, field->Units, field->Min, field->Max,
                               vl::ini::channelDigits(definition, channel, field->Digits)});
    }
    return references;
}

vl::dash::TableArea area(double x, double y, double width, double height)
{
    return vl::dash::TableArea{x, y, width, height, true};
}

// Every x grows by 4; widths are cut at the canvas edge.
void shiftRight(vl::dash::DashboardPage &page)
{
    for (vl::dash::DashboardWidget &widget : page.widgets) {
        widget.x += 4;
        // Measured from the x already moved, so the order matters: on a canvas 1920 wide, a
        // channel list at 1650 and 270 wide ends up at 1654 and 266 wide.
        widget.width = std::min(widget.width, page.canvasWidth - widget.x);
    }
    if (page.tableArea) {
        page.tableArea->x += 4;
        page.tableArea->width = std::min(page.tableArea->width, page.canvasWidth - page.tableArea->x);
    }
}

} // namespace

// Colour names match in any case and with spaces around them, so " Red " gives #F44336. A text
// starting with # is returned unchanged, its digits unchecked; anything else, the empty text
// included, becomes grey.
QString normalizeIndicatorColor(const QString &text)
{
    static const QHash<QString, QString> named{
        {QStringLiteral("red"), QStringLiteral("#F44336")},    {QStringLiteral("green"), QStringLiteral("#4CAF50")},
        {QStringLiteral("yellow"), QStringLiteral("#FFC107")}, {QStringLiteral("orange"), QStringLiteral("#FF9800")},
        {QStringLiteral("blue"), QStringLiteral("#2196F3")},   {QStringLiteral("white"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("black"), QStringLiteral("#000000")}};
    const auto found = named.constFind(text.trimmed().toLower());
    if (found != named.constEnd())
        return *found;
    if (text.startsWith(u'#'))
        return text;
    return QStringLiteral("#666666");
}

// Works as a cursor down the right-hand column: y is where the list goes and, on return, where the
// next one may start. Needs a project with a loaded definition, which it doesn't check.
void DashboardController::addDefaultChannelList(vl::dash::DashboardPage &page, double &y, const QString &title,
                                                const QStringList &channels)
{
    const vl::ini::IniFile &definition = *m_project->definition;
    QList<vl::dash::ChannelListItem> items;
    for (const QString &channel : channels) {
        const vl::ini::IniField *field = definition.OutputChannels.find(channel);
        if (!field)
            continue;
        vl::dash::ChannelListItem item;
        item.channelName = channel;
        item.displayName = m_project->resolveLabel(channel);
        item.units = field->Units;
        // As the readouts show the channel: a gauge's digits before the
        // channel's own, which most definitions leave at 0.
        item.decimalPlaces = std::max(0, vl::ini::channelDigits(definition, channel, field->Digits));
        items.append(item);
    }
    // With none of its channels in the definition, the list is dropped and y stays put, so the
    // next list takes its place without a gap.
    if (items.isEmpty())
        return;
    vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
    widget.id = newId();
    widget.widgetType = int(vl::dash::WidgetType::ChannelList);
    widget.title = title;
    widget.channelListItems = items;
    widget.x = 1650;
    widget.y = y;
    widget.width = 270;
    // One row more than there are channels: 8 items give 9 * 33.75 = 303.75, and y then moves on
    // by 308.75.
    widget.height = (items.size() + 1) * 33.75;
    page.widgets.append(widget);
    y += widget.height + 5;
}

vl::dash::TableArea DashboardController::tuningPageArea()
{
    return area(19, 86, 1344, 918);
}

vl::dash::DashboardLayout DashboardController::defaultLayout()
{
    vl::dash::DashboardLayout layout;
    vl::dash::DashboardPage main;
    main.id = newId();
    main.title = QStringLiteral("Main");
    vl::dash::DashboardPage tuning;
    tuning.id = newId();
    tuning.title = QStringLiteral("Tuning");

    // Without a project or a definition, both pages still come out, each with a text view area
    // only.
    const vl::ini::IniFile *definition = m_project ? m_project->definition.get() : nullptr;
    if (!definition) {
        main.tableArea = area(0, 95, 1640, 980);
    } else {
        // Readout row.
        const QList<Reference> references = readoutReferences(*m_project);
        const qsizetype n = references.size();
        // At least one column even for no readouts, because c divides below; at most 9, the rest
        // wrapping to further rows.
        const qsizetype c = n <= 1 ? 1 : std::min<qsizetype>(n, 9);
        // The columns and the gaps of 10 between them fill 1920: nine columns give (1920 - 80) /
        // 9, about 204.4 each.
        const double w = c == 1 ? 1920.0 : (1920.0 - double(c - 1) * 10) / double(c);
        for (qsizetype i = 0; i < n; ++i) {
            const Reference &reference = references.at(i);
            vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
            widget.id = newId();
            widget.widgetType = int(vl::dash::WidgetType::Readout);
            widget.channel = reference.channel;
            widget.title = reference.title;
            widget.units = reference.units;
            widget.min = reference.min;
            widget.max = reference.max;
            widget.decimalPlaces = std::max(0, reference.digits);
            // Remainder and whole quotient give column and row: with 9 columns, readout 10 lands
            // in column 1 of row 1, at y 95.
            widget.x = double(i % c) * (w + 10);
            widget.y = double(i / c) * 90 + 5;
            widget.width = w;
            widget.height = 85;
            main.widgets.append(widget);
        }
        // Division rounded up: 10 readouts in 9 columns make (10 + 8) / 9 = 2 rows, so y0 is 185,
        // 5 below the last row's end at 180. Without readouts, y0 is that of a single row.
        const qsizetype rows = (n + c - 1) / c;
        const double y0 = n == 0 ? 95.0 : double(rows) * 90 + 5;

        // Text indicator row at the bottom.
        const auto &indicators = definition->FrontPage.Indicators;
        const qsizetype m = qsizetype(indicators.size());
        double bottom = 1080;
        if (m > 0) {
            const qsizetype k = std::min<qsizetype>(m, 13);
            const double v = k == 1 ? 1920.0 : (1920.0 - double(k - 1) * 4) / double(k);
            const qsizetype q = (m + k - 1) / k;
            // The rows are stacked up from the canvas's lower edge: 20 indicators in 13 columns
            // make 2 rows, so bottom is 1080 - (5 + 64) = 1011. The rows start at 1011 and 1048,
            // and the last ends at 1080.
            bottom = 1080 - (double(q - 1) * 5 + double(q) * 32);
            for (qsizetype j = 0; j < m; ++j) {
                const vl::ini::IniIndicator &indicator = indicators.at(std::size_t(j));
                vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
                widget.id = newId();
                widget.widgetType = int(vl::dash::WidgetType::TextIndicator);
                // The channel holds the indicator's whole condition here, not necessarily a plain
                // channel name.
                widget.channel = indicator.Condition;
                widget.title = indicator.OffLabel;
                widget.onText = indicatorStateText(indicator, true);
                widget.offText = indicatorStateText(indicator, false);
                widget.onColor = normalizeIndicatorColor(indicator.OnBackground);
                widget.offColor = normalizeIndicatorColor(indicator.OffBackground);
                widget.foregroundColor = QStringLiteral("#000000");
                widget.x = double(j % k) * (v + 4);
                widget.y = double(j / k) * 37 + bottom;
                widget.width = v;
                widget.height = 32;
                main.widgets.append(widget);
            }
        }

        // Channel lists in the right-hand column.
        double y = y0;
        // The order of these calls is the order of the lists from top to bottom, since each moves
        // y on for the next.
        addDefaultChannelList(main, y, QStringLiteral("Engine"),
                              {"RPMValue", "coolant", "TPSValue", "MAPValue", "lambdaValue", "VBatt", "AFRValue",
                               "ignitionAdvance"});
        addDefaultChannelList(main, y, QStringLiteral("Fuel"),
                              {"fuelLoad", "VEValue", "injectorDutyCycle", "fuelRunning", "pulseWidth1",
                               "totalFuelCorrection"});
        addDefaultChannelList(main, y, QStringLiteral("Ignition"),
                              {"ignitionAdvance", "sparkDwell", "ignLoad", "knockLevel", "knockRetard"});

        // The area fills what lies between the readouts and 5 above the indicators: with one row
        // of each, 1048 - 5 - 95 = 948. It stays at least 150 high however many rows there are.
        const double height = bottom - 5 - y0;
        main.tableArea = area(0, y0, 1640, height > 150 ? height : 150);
    }
    tuning.tableArea = tuningPageArea();
    // Comes last, once everything is placed: the coordinates above are all 4 left of the final
    // ones, and a widget added after this would miss the shift.
    shiftRight(main);
    shiftRight(tuning);
    layout.pages = {main, tuning};
    return layout;
}
