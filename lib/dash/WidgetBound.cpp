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
// machine of two cores shared with other work, so that the widgets of a
// page show within 3 s with room to spare: a readout, bar, button or text
// about 2 to 3 ms, a numeric readout up to 3.9 ms; an indicator up to
// 11 ms as it covers its whole page; a list of 100 rows 78 ms, and a
// channel list's row as much as a readout, as each is refreshed at every
// live tick (about 25 us a row on the two cores, where a readout takes 22):
// a page of 38 lists of 100 channels took 90 ms a tick, four times the
// readouts' page, and 8 s to show with live data coming in; a table of
// 16 x 16 cells 45 ms, 240 ms over a whole page; a curve about 19 ms, a
// live graph up to 35 ms, 90 ms more over a whole page; each picture a widget draws, read,
// decoded whole and scaled to the size drawn, about 36 ms and 25 ms for
// each million pixels it decodes to: 60 ms for one of 1024 x 768, 230 ms
// for one of 3840 x 2160 and 0.8 s for one at the decode bound, more for
// one of 16 bits a channel or interlaced, and more for the blocks its
// header is walked through.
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
// Its time: reading and decoding any picture, and more the more pixels it
// decodes to, at least those it is drawn over: a PNG decodes and scales at
// about 25 ms a million pixels on the loaded machine, slower than any other
// format the image reader reads here (a JPEG is decoded scaled, a bitmap
// or GIF at about 10 ms).
constexpr double kPictureTime = 12;
constexpr double kPictureTimePerMegapixel = 10;
// A PNG of 16 bits a channel is decoded at 64 bits a pixel and then
// converted, about 1.8 times as long a pixel as a plain one; an
// interlaced one is decoded whole, pass by pass, before it is scaled, and
// one of 16 bits a channel so takes three times as long as a plain one (a
// picture of 4096 x 4096 of noise about 0.83 s where a plain one takes
// 0.27 s): each factor counts on its own, and the two together as
// their product.
constexpr double kDeepPictureFactor = 1.8;
constexpr double kInterlacedPictureFactor = 1.7;
// Walking a picture's header, once per file and change, and the image
// reader's own walk through the same blocks as it decodes: a GIF whose
// comment holds the 4.2 million blocks the header reader walks takes
// about 15 ms for each, 9 ms a million blocks.
constexpr double kHeaderTimePerMillionSteps = 3;
// The pixels of a whole page of a view of 3840 x 2160.
constexpr double kWholePageMegapixels = 3840.0 * 2160.0 / 1e6;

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
        return {.base = 6.5, .wholePage = 25};
    case WidgetType::LiveGraph:
        return {.base = 12, .wholePage = 25};
    case WidgetType::Gauge:
        return {.base = 1.4};
    case WidgetType::Numeric:
        return {.base = 1.3};
    case WidgetType::Indicator:
    case WidgetType::TextIndicator:
        return {.base = 1, .wholePage = 2.75};
    case WidgetType::ChannelList:
        return {.base = 1, .perRow = 1};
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

// A place a widget draws a picture in: the paths it may show there (of a
// picture widget's states only the one shown is loaded) and the share of
// the widget it covers (a dial's face and needle by their scale).
struct PictureSlot {
    QStringList paths;
    double scale = 1;
};

QList<PictureSlot> picturePlaces(const DashboardWidget &widget)
{
    QList<PictureSlot> places;
    const auto add = [&places](const std::optional<QString> &path, double scale) {
        if (hasPath(path))
            places.append({{*path}, scale});
    };
    switch (WidgetType(widget.widgetType)) {
    case WidgetType::Image:
        if (widget.isStaticImage) {
            add(widget.staticImagePath, 1);
        } else {
            PictureSlot shown;
            for (const ImageState &state : widget.imageStates) {
                if (!state.imagePath.isEmpty())
                    shown.paths.append(state.imagePath);
            }
            if (!shown.paths.isEmpty())
                places.append(shown);
        }
        break;
    case WidgetType::Gauge:
        add(widget.gaugeBackgroundImagePath, scaleFactor(widget.gaugeBackgroundScaleX, widget.gaugeBackgroundScaleY));
        add(widget.gaugeNeedleImagePath, scaleFactor(widget.gaugeNeedleScaleX, widget.gaugeNeedleScaleY));
        break;
    case WidgetType::Bar:
        add(widget.barBackgroundImagePath, 1);
        add(widget.barEndImagePath, 1);
        break;
    default:
        break;
    }
    return places;
}

// The pictures a widget draws, as the widget's covered area they are
// drawn over: a picture is decoded at the size it is drawn.
double picturesDrawn(const QList<PictureSlot> &places)
{
    double drawn = 0;
    for (const PictureSlot &slot : places)
        drawn += slot.scale;
    return drawn;
}

// The time the pictures of a widget take to read and decode, whatever their
// scale: each the more pixels it decodes to, and at least as many as it is
// drawn over (which is all a picture counts without a lookup).
double pictureTime(const ShownPicture &picture, double drawnMegapixels)
{
    const double factor = (picture.deep ? kDeepPictureFactor : 1) * (picture.interlaced ? kInterlacedPictureFactor : 1);
    const double decoded = factor * double(std::max<qint64>(0, picture.pixels)) / 1e6;
    return kPictureTime + kPictureTimePerMegapixel * std::max(decoded, drawnMegapixels)
           + kHeaderTimePerMillionSteps * double(std::max<qint64>(0, picture.headerSteps)) / 1e6;
}

double picturesTime(const QList<PictureSlot> &places, double share, const PictureOf &pictureOf)
{
    double time = 0;
    for (const PictureSlot &slot : places) {
        const double drawn = slot.scale * share * kWholePageMegapixels;
        // Of a widget's states the one that takes longest.
        double slowest = pictureTime({}, drawn);
        for (const QString &path : slot.paths)
            slowest = std::max(slowest, pictureOf ? pictureTime(pictureOf(path), drawn) : 0);
        time += slowest;
    }
    return time;
}

} // namespace

double widgetCost(const DashboardWidget &widget, double canvasWidth, double canvasHeight, const ShownContent &shown)
{
    if (!usableSide(canvasWidth) || !usableSide(canvasHeight)) {
        canvasWidth = 1920;
        canvasHeight = 1080;
    }
    const KindCost cost = kindCost(widget.widgetType);
    const KindTime time = kindTime(widget.widgetType);
    const QList<PictureSlot> places = picturePlaces(widget);
    const double pictures = picturesDrawn(places);
    const double share = cost.wholePage == 0 && time.wholePage == 0 && places.isEmpty()
                             ? 0
                             : pageShare(widget, canvasWidth, canvasHeight);
    const double rows = double(rowsShown(widget));
    const double cells = double(cellsShown(widget, shown.cells));
    const double memory = cost.base + (cost.wholePage + kPictureWholePage * pictures) * share + cost.perRow * rows
                          + cost.perCell * cells + cost.perChannel * double(widget.graphChannels.size());
    const double showing = time.base + time.wholePage * share + picturesTime(places, share, shown.pictures)
                           + time.perRow * rows + time.perCell * cells;
    // Both hold: the widget counts what it needs most of.
    return std::max(memory, showing);
}

double pageCost(const DashboardPage &page, const ShownContent &shown)
{
    double cost = 0;
    for (const DashboardWidget &widget : page.widgets)
        cost += widgetCost(widget, page.canvasWidth, page.canvasHeight, shown);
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

void checkPage(const DashboardPage &page, const ShownContent &shown)
{
    if (!(pageCost(page, shown) <= kMaxPageWidgets))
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

PageCount countPageDocument(const QJsonObject &page, const ShownContent &shown)
{
    // The canvas and the widgets as the reader makes them, one at a time.
    const DashboardPage canvas = pageCanvasFromJson(page);
    PageCount count;
    count.records = 1 + page.value(QLatin1StringView("channelLists")).toArray().size();
    for (const QJsonValue value : page.value(QLatin1StringView("widgets")).toArray()) {
        const DashboardWidget widget = widgetFromJson(value.toObject());
        count.cost += widgetCost(widget, canvas.canvasWidth, canvas.canvasHeight, shown);
        count.records += widgetRecords(widget);
    }
    return count;
}

void checkLayoutDocument(const QJsonArray &pages, const ShownContent &shown)
{
    if (pages.size() > kMaxLayoutPages)
        throw LayoutTooLarge();
    qint64 records = 0;
    bool pastBound = false;
    for (const QJsonValue page : pages) {
        const PageCount count = countPageDocument(page.toObject(), shown);
        records += count.records;
        if (records > kMaxLayoutRecords)
            throw LayoutTooLarge();
        pastBound = pastBound || !(count.cost <= kMaxPageWidgets);
    }
    if (pastBound)
        throw TooManyWidgets();
}

} // namespace vl::dash
