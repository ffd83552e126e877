#include "dash/WidgetBound.h"

#include "dash/LayoutJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl::dash {

namespace {

// What a widget's items hold once shown, in units of at most 0.7 MB: a
// base for the kind, what its painted images and the pictures it draws add
// as it covers its whole page, and what each list row, each cell or point
// of its table or curve and each graphed channel adds. Measured by the widget bench, which shows
// the worst page the bound accepts of every kind: a readout, a bar or a
// button holds about 0.25 MB at any size; a list 0.04 MB more a row; a
// table 0.07 MB a cell; the images a dial gauge, a curve or a live graph
// paint grow with the pixels they cover, at a whole page of a view of
// 3840 x 2160 about 19 MB for a gauge and 61 MB for a curve or a graph,
// a quarter of that at 1920 x 1080.
//
// And what showing it takes, in units of 3 ms of the GUI thread of a
// machine of two cores, so that the widgets of a page show within 3 s: a
// readout, bar, button or text about 2 to 3 ms; an indicator up to 7 ms as
// it covers its whole page; a list of 100 rows 78 ms; a table of 16 x 16
// cells 45 ms, 240 ms over a whole page; a curve or a live graph about
// 19 ms, 90 ms over a whole page; each picture a widget draws, read and
// decoded at the size drawn, about 36 ms for one of 1024 x 768 and 230 ms
// for one over a whole page of 3840 x 2160.
struct KindCost {
    double base = 1;
    double wholePage = 0;
    double perRow = 0;
    double perCell = 0;
    double perChannel = 0;
};

struct KindTime {
    double base = 1;
    double wholePage = 0;
    double perRow = 0;
    double perCell = 0;
};

// A picture drawn over a whole page of a view of 3840 x 2160, decoded at
// that size: its image, which the texture drawn from it shares, about
// 33 MB, measured by the widget bench (ten such pictures grow the program
// by 325 MB).
constexpr double kPictureWholePage = 48;
// Its time: reading and decoding any picture, and more the more of the
// page it covers.
constexpr double kPictureTime = 12;
constexpr double kPictureWholePageTime = 67;

KindCost kindCost(int widgetType)
{
    switch (WidgetType(widgetType)) {
    case WidgetType::Table:
        return {.base = 4, .wholePage = 1, .perCell = 0.1};
    case WidgetType::Curve:
        return {.base = 2, .wholePage = 88, .perCell = 0.1};
    case WidgetType::LiveGraph:
        return {.base = 3, .wholePage = 87, .perChannel = 0.25};
    case WidgetType::Gauge:
        return {.base = 1, .wholePage = 28};
    case WidgetType::ChannelList:
    case WidgetType::ScalarList:
        return {.base = 1, .perRow = 0.2};
    default:
        return {};
    }
}

KindTime kindTime(int widgetType)
{
    switch (WidgetType(widgetType)) {
    case WidgetType::Table:
        return {.base = 5, .wholePage = 50, .perCell = 0.1};
    case WidgetType::Curve:
    case WidgetType::LiveGraph:
        return {.base = 6.5, .wholePage = 25};
    case WidgetType::Gauge:
        return {.base = 1.4};
    case WidgetType::Indicator:
    case WidgetType::TextIndicator:
        return {.base = 1, .wholePage = 1.5};
    case WidgetType::ChannelList:
    case WidgetType::ScalarList:
        return {.base = 1, .perRow = 0.25};
    default:
        return {};
    }
}

bool usableSide(double side)
{
    return std::isfinite(side) && side > 0;
}

// The share of its page a widget covers on screen, its percentage position
// turned into canvas units first, as the view shows it.
double pageShare(const DashboardWidget &widget, double canvasWidth, double canvasHeight)
{
    double width = widget.width;
    double height = widget.height;
    if (widget.usePercentagePosition) {
        width *= canvasWidth;
        height *= canvasHeight;
    }
    if (!usableSide(width) || !usableSide(height))
        return 0;
    const double share = (width / canvasWidth) * (height / canvasHeight);
    return share >= 0 ? share : std::numeric_limits<double>::infinity();
}

qint64 cellsShown(const DashboardWidget &widget, const CellsOf &cellsOf)
{
    const bool table = widget.widgetType == int(WidgetType::Table);
    if (!cellsOf || !(table || widget.widgetType == int(WidgetType::Curve)) || !widget.tableOrCurveId
        || widget.tableOrCurveId->isEmpty())
        return 0;
    const qint64 cells = std::max<qint64>(0, cellsOf(widget.widgetType, *widget.tableOrCurveId));
    // A table that shows only its live cell holds one.
    return table && widget.tableCellOnly ? std::min<qint64>(cells, 1) : cells;
}

qint64 rowsShown(const DashboardWidget &widget)
{
    if (widget.widgetType == int(WidgetType::ChannelList))
        return widget.channelListItems.size();
    if (widget.widgetType == int(WidgetType::ScalarList))
        return widget.scalarListItems.size();
    return 0;
}

bool hasPath(const std::optional<QString> &path)
{
    return path && !path->isEmpty();
}

double scaleFactor(double scaleX, double scaleY)
{
    const double x = std::isfinite(scaleX) ? std::max(0.0, scaleX) / 100 : 0;
    const double y = std::isfinite(scaleY) ? std::max(0.0, scaleY) / 100 : 0;
    return x * y;
}

// The pictures a widget shows, each as the widget's covered area it is
// drawn over (a dial's face and needle by their scale): a picture is
// decoded at the size it is drawn, and a picture widget loads only the
// state it shows.
double picturesDrawn(const DashboardWidget &widget)
{
    switch (WidgetType(widget.widgetType)) {
    case WidgetType::Image: {
        if (widget.isStaticImage)
            return widget.staticImagePath.isEmpty() ? 0 : 1;
        const bool any = std::any_of(widget.imageStates.cbegin(), widget.imageStates.cend(),
                                     [](const ImageState &state) { return !state.imagePath.isEmpty(); });
        return any ? 1 : 0;
    }
    case WidgetType::Gauge:
        return (hasPath(widget.gaugeBackgroundImagePath)
                    ? scaleFactor(widget.gaugeBackgroundScaleX, widget.gaugeBackgroundScaleY)
                    : 0)
               + (hasPath(widget.gaugeNeedleImagePath) ? scaleFactor(widget.gaugeNeedleScaleX, widget.gaugeNeedleScaleY)
                                                       : 0);
    case WidgetType::Bar:
        return (hasPath(widget.barBackgroundImagePath) ? 1 : 0) + (hasPath(widget.barEndImagePath) ? 1 : 0);
    default:
        return 0;
    }
}

// The pictures a widget reads and decodes to show, whatever their scale.
double picturesRead(const DashboardWidget &widget)
{
    if (widget.widgetType == int(WidgetType::Gauge))
        return (hasPath(widget.gaugeBackgroundImagePath) ? 1 : 0) + (hasPath(widget.gaugeNeedleImagePath) ? 1 : 0);
    return picturesDrawn(widget);
}

} // namespace

double widgetCost(const DashboardWidget &widget, double canvasWidth, double canvasHeight, const CellsOf &cellsOf)
{
    if (!usableSide(canvasWidth) || !usableSide(canvasHeight)) {
        canvasWidth = 1920;
        canvasHeight = 1080;
    }
    const KindCost cost = kindCost(widget.widgetType);
    const KindTime time = kindTime(widget.widgetType);
    const double pictures = picturesDrawn(widget);
    const double share = cost.wholePage == 0 && time.wholePage == 0 && pictures == 0
                             ? 0
                             : pageShare(widget, canvasWidth, canvasHeight);
    const double rows = double(rowsShown(widget));
    const double cells = double(cellsShown(widget, cellsOf));
    const double memory = cost.base + (cost.wholePage + kPictureWholePage * pictures) * share + cost.perRow * rows
                          + cost.perCell * cells + cost.perChannel * double(widget.graphChannels.size());
    // A picture takes its time to decode however little of it is drawn.
    const double showing = time.base + time.wholePage * share + kPictureTime * picturesRead(widget)
                           + kPictureWholePageTime * pictures * share + time.perRow * rows + time.perCell * cells;
    // Both hold: the widget counts what it needs most of.
    return std::max(memory, showing);
}

double pageCost(const DashboardPage &page, const CellsOf &cellsOf)
{
    double cost = 0;
    for (const DashboardWidget &widget : page.widgets)
        cost += widgetCost(widget, page.canvasWidth, page.canvasHeight, cellsOf);
    return cost;
}

qint64 widgetRecords(const DashboardWidget &widget)
{
    return 1 + widget.channelListItems.size() + widget.scalarListItems.size() + widget.imageStates.size()
           + widget.thresholds.size();
}

qint64 pageRecords(const DashboardPage &page)
{
    qint64 records = 1 + page.channelLists.size();
    for (const DashboardWidget &widget : page.widgets)
        records += widgetRecords(widget);
    return records;
}

TooManyWidgets::TooManyWidgets()
    : std::runtime_error(QStringLiteral("A dashboard page has more widgets than it can show: up to %1 readouts, bars "
                                        "or buttons a page, but fewer tables, curves, live graphs, gauges, lists "
                                        "and widgets with pictures, the fewer the larger they are and the more "
                                        "cells, rows or pictures they show.")
                             .arg(kMaxPageWidgets)
                             .toStdString())
{
}

LayoutTooLarge::LayoutTooLarge()
    : std::runtime_error(QStringLiteral("The dashboard is too large: up to %1 pages and %2 widgets and list rows in all.")
                             .arg(kMaxLayoutPages)
                             .arg(kMaxLayoutRecords)
                             .toStdString())
{
}

void checkPage(const DashboardPage &page, const CellsOf &cellsOf)
{
    if (!(pageCost(page, cellsOf) <= kMaxPageWidgets))
        throw TooManyWidgets();
}

void checkLayoutSize(const DashboardLayout &layout)
{
    if (layout.pages.size() > kMaxLayoutPages)
        throw LayoutTooLarge();
    qint64 records = 0;
    for (const DashboardPage &page : layout.pages)
        records += pageRecords(page);
    if (records > kMaxLayoutRecords)
        throw LayoutTooLarge();
}

PageCount countPageDocument(const QJsonObject &page, const CellsOf &cellsOf)
{
    // The canvas and the widgets as the reader makes them, one at a time.
    const DashboardPage canvas = pageCanvasFromJson(page);
    PageCount count;
    count.records = 1 + page.value(QLatin1StringView("channelLists")).toArray().size();
    for (const QJsonValue value : page.value(QLatin1StringView("widgets")).toArray()) {
        const DashboardWidget widget = widgetFromJson(value.toObject());
        count.cost += widgetCost(widget, canvas.canvasWidth, canvas.canvasHeight, cellsOf);
        count.records += widgetRecords(widget);
    }
    return count;
}

void checkLayoutDocument(const QJsonArray &pages, const CellsOf &cellsOf)
{
    if (pages.size() > kMaxLayoutPages)
        throw LayoutTooLarge();
    qint64 records = 0;
    bool pastBound = false;
    for (const QJsonValue page : pages) {
        const PageCount count = countPageDocument(page.toObject(), cellsOf);
        records += count.records;
        if (records > kMaxLayoutRecords)
            throw LayoutTooLarge();
        pastBound = pastBound || !(count.cost <= kMaxPageWidgets);
    }
    if (pastBound)
        throw TooManyWidgets();
}

} // namespace vl::dash
