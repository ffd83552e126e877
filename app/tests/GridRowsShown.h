#pragma once

// The rows a table editor view's grid shows: the value rows whose cells are
// made and stand in the grid's viewport, against the value rows that the
// viewport has room for and the rows the table has, and whether the grid's
// content starts at its first row and holds all of them. A grid that shows
// fewer rows than it has room for leaves a part of its page empty; one whose
// content is shifted or short shows its last rows over an empty panel and
// does not scroll to the others.

#include "QmlViewFixture.h"

#include <QQuickItem>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>

struct GridRowsShown {
    int shown = 0;   // value rows with a visible cell in the viewport
    int room = 0;    // value rows the viewport has room for
    int rows = 0;    // value rows of the table
    bool scrolls = false; // the grid can scroll to the rows it has no room for
    double originY = 0;     // where the grid's content starts (0 when whole)
    double contentHeight = 0;
    double wholeHeight = 0; // the height of all the rows

    // Every row is shown, or the viewport is full and the rest is reached by
    // scrolling.
    bool complete() const
    {
        return shown >= std::min(rows, room) && (shown >= rows || scrolls) && std::abs(originY) < 0.5
               && contentHeight >= wholeHeight - 1;
    }
    QString text() const
    {
        return QStringLiteral("%1 of %2 rows shown, room for %3%4; content from %5, %6 of %7 px high")
            .arg(shown)
            .arg(rows)
            .arg(room)
            .arg(scrolls ? QStringLiteral(", scrolls") : QString())
            .arg(originY)
            .arg(contentHeight)
            .arg(wholeHeight);
    }
};

inline GridRowsShown gridRowsShown(QQuickItem *tableView)
{
    GridRowsShown result;
    QQuickItem *grid = QmlViewFixture::findItem(tableView, QStringLiteral("tableGrid"));
    if (!grid)
        return result;
    // Row 0 holds the breakpoints: in the grid, or in a strip of its own.
    const QVariant outside = tableView->property("binsOutside");
    const bool binsOutside = outside.isValid() ? outside.toBool() : tableView->property("binsBottom").toBool();
    const double rowUnit = tableView->property("rowUnit").toDouble();
    result.rows = std::max(0, tableView->property("gridRows").toInt() - 1);
    QQuickItem *content = grid->property("contentItem").value<QQuickItem *>();
    // The horizontal scroll bar (14 px) is shown while the columns overflow.
    const double viewHeight = grid->height() - (grid->property("contentWidth").toDouble() > grid->width() + 0.5 ? 14 : 0);
    const double header = binsOutside ? 0 : rowUnit + 1;
    result.room = rowUnit > 0 ? int(std::floor((viewHeight - header + 1) / (rowUnit + 1))) : 0;
    result.contentHeight = grid->property("contentHeight").toDouble();
    result.originY = grid->property("originY").toDouble();
    result.wholeHeight = result.rows * (rowUnit + 1) + header - 1;
    result.scrolls = result.contentHeight >= result.wholeHeight - 1 && grid->property("interactive").toBool();
    if (!content)
        return result;
    const QRectF viewport(0, 0, grid->width(), viewHeight);
    QSet<int> rows;
    for (QQuickItem *cell : content->childItems()) {
        const QVariant row = cell->property("row");
        if (!cell->isVisible() || !row.isValid() || row.toInt() < 1 || cell->height() < 1)
            continue;
        const QRectF box = cell->mapRectToItem(grid, QRectF(0, 0, cell->width(), cell->height()));
        const QRectF inside = box.intersected(viewport);
        if (inside.height() >= box.height() / 2 && inside.width() > 0)
            rows.insert(row.toInt());
    }
    result.shown = int(rows.size());
    return result;
}
