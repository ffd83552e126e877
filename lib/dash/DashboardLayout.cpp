#include "dash/DashboardLayout.h"

#include <cmath>
#include <limits>

namespace vl::dash {

namespace {

// What a kind costs at any size, and what it adds as it covers its whole
// page, in widgets of the lightest kind. Shown in the program in a view of
// 1920 x 1080 pixels, a readout, a bar, a text or a button takes about a
// quarter of a megabyte at any size; a table about 1.6 MB, 2.5 MB at a
// whole page; a curve about 0.9 MB and a live graph about 1.6 MB, each
// about 15 MB at a whole page, the images they paint; a dial gauge about
// 0.35 MB, 4.9 MB at a whole page. A cost of 1 stands for at most 0.7 MB
// of any kind at any size, so that the bound's worth of widgets shows in
// about 0.8 GB. A view of more pixels paints larger images.
struct KindCost {
    double base;
    double wholePage;
};

KindCost kindCost(int widgetType)
{
    switch (WidgetType(widgetType)) {
    case WidgetType::Table:
        return {4, 1};
    case WidgetType::Curve:
        return {2, 20};
    case WidgetType::LiveGraph:
        return {3, 18};
    case WidgetType::Gauge:
        return {1, 6};
    default:
        return {1, 0};
    }
}

} // namespace

DashboardWidget defaultWidget()
{
    return DashboardWidget{};
}

double widgetCost(int widgetType, double width, double height, double canvasWidth, double canvasHeight)
{
    const KindCost cost = kindCost(widgetType);
    // A canvas that is no size is refused as such; it counts as the usual one.
    if (!std::isfinite(canvasWidth) || !std::isfinite(canvasHeight) || canvasWidth <= 0 || canvasHeight <= 0) {
        canvasWidth = 1920;
        canvasHeight = 1080;
    }
    // The view scales a page to fit; a widget's images cover its share of it.
    double share = (width / canvasWidth) * (height / canvasHeight);
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        share = 0;
    else if (!(share >= 0))
        share = std::numeric_limits<double>::infinity();
    return cost.base + cost.wholePage * share;
}

double widgetCost(const DashboardWidget &widget, double canvasWidth, double canvasHeight)
{
    return widgetCost(widget.widgetType, widget.width, widget.height, canvasWidth, canvasHeight);
}

double pageCost(const DashboardPage &page)
{
    double cost = 0;
    for (const DashboardWidget &widget : page.widgets)
        cost += widgetCost(widget, page.canvasWidth, page.canvasHeight);
    return cost;
}

TooManyWidgets::TooManyWidgets()
    : std::runtime_error(QStringLiteral("The dashboard has more widgets than it can show: up to %1 readouts, bars "
                                        "or buttons, but fewer tables, curves, live graphs and gauges, the fewer "
                                        "the larger they are.")
                             .arg(kMaxLayoutWidgets)
                             .toStdString())
{
}

void checkLayoutWidgets(double cost)
{
    if (!(cost <= kMaxLayoutWidgets))
        throw TooManyWidgets();
}

} // namespace vl::dash
