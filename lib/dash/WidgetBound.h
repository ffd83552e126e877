#pragma once

// The widget bound: what showing a page costs, counted the same way for
// every way a widget comes in (a layout document, a package, a legacy
// dashboard, a tuning view, the stored layout, the designer's add, paste and
// duplicate).
//
// Only the page on screen has items, so the bound holds page by page: the
// widgets of one page cost at most kMaxPageWidgets to show. A widget costs
// by what its items hold once shown: a base for its kind, the images a
// painting kind keeps and the pictures it draws (decoded at the size they are
// drawn; of a picture widget only the state it shows) as a share of its page
// (after percentage positions are turned into canvas units), the rows of a
// list, the cells of the table or curve it shows and the channels of a live
// graph; and by the time showing them takes, so that a page within the
// bound shows within 3 s: a widget counts the more of the two. The layout
// as a whole
// holds at most kMaxLayoutPages pages and kMaxLayoutRecords widgets and list
// rows, the records kept while other pages are off screen.

#include "dash/DashboardLayout.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace vl::dash {

inline constexpr int kMaxLayoutPages = 1000;
inline constexpr int kMaxPageWidgets = 1000;
inline constexpr qint64 kMaxLayoutRecords = 20 * qint64(kMaxPageWidgets);

// The cells a table widget (widgetType Table) or the points a curve widget
// (Curve) of an id shows; 0 for one that is not there or is not shown.
// Without a lookup every table and curve counts as one that is not there.
using CellsOf = std::function<qint64(int widgetType, const QString &tableOrCurveId)>;
// What the picture of an asset path decodes to: its pixels (of an animation
// one frame, the canvas it is composed on), none for one that is not there
// or cannot be shown; whether it is decoded at 16 bits a channel or
// interlaced, each slower a pixel than a plain picture; and the blocks or
// entries its header is walked through to measure it. Without a lookup a
// picture counts as a plain one no larger than it is drawn.
struct ShownPicture {
    qint64 pixels = 0;
    bool deep = false;
    bool interlaced = false;
    qint64 headerSteps = 0;
};
using PictureOf = std::function<ShownPicture(const QString &assetPath)>;
// What the widgets of a page show that their records do not hold.
struct ShownContent {
    CellsOf cells;
    PictureOf pictures;
};

// What showing the widget on a page of the canvas counts against the
// bound: at least 1. A size or canvas that is not a finite positive number
// counts as none, and a canvas as the usual 1920 x 1080.
double widgetCost(const DashboardWidget &widget, double canvasWidth = 1920, double canvasHeight = 1080,
                  const ShownContent &shown = {});
double pageCost(const DashboardPage &page, const ShownContent &shown = {});
// The records a widget keeps in the layout: itself and its list rows.
qint64 widgetRecords(const DashboardWidget &widget);
qint64 pageRecords(const DashboardPage &page);

// A page past the widget bound; its text is the sentence for the user.
class TooManyWidgets : public std::runtime_error
{
public:
    TooManyWidgets();
};

// A layout past its pages or records; its text is the sentence for the user.
class LayoutTooLarge : public std::runtime_error
{
public:
    LayoutTooLarge();
};

// Throws TooManyWidgets for a page that costs more than the bound.
void checkPage(const DashboardPage &page, const ShownContent &shown = {});
// Throws LayoutTooLarge past the pages or records of a layout.
void checkLayoutSize(const DashboardLayout &layout);

// The same count on the pages of a layout document, before any page is
// read: widget by widget, so that a document past the bound is refused
// without its records being made.
struct PageCount {
    double cost = 0;
    qint64 records = 0;
};
PageCount countPageDocument(const QJsonObject &page, const ShownContent &shown = {});
void checkLayoutDocument(const QJsonArray &pages, const ShownContent &shown = {});

} // namespace vl::dash
