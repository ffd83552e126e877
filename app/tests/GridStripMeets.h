#pragma once

// The breakpoints strip under a table editor's grid against what stands over
// it: the lowest value row drawn in the grid's viewport, the grid's
// horizontal scroll bar while it shows under the rows, or, while rows lie
// out of sight below, the viewport's lower edge they run on under. The strip
// follows them 1 px lower, as one row follows another; the room the rows
// leave over lies under the strip, never between it and the rows.

#include "QmlViewFixture.h"

#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <algorithm>

struct GridStripMeets {
    bool shown = false;   // the strip is shown
    int lastRow = -1;     // the lowest value row drawn
    double above = 0;     // scene y where the rows, or the bar under them, end
    double stripTop = 0;  // scene y of the strip's top

    double gap() const { return stripTop - above; }
    bool meets() const { return shown && lastRow >= 1 && gap() > -0.01 && gap() < 1.5; }
    QString text() const
    {
        if (!shown)
            return QStringLiteral("no strip shown");
        return QStringLiteral("row %1 ends at y %2, the strip starts at y %3: %4 px between")
            .arg(lastRow)
            .arg(above)
            .arg(stripTop)
            .arg(gap());
    }
};

inline GridStripMeets gridStripMeets(QQuickItem *grid)
{
    GridStripMeets result;
    QQuickItem *strip = grid && grid->parentItem()
                            ? QmlViewFixture::findItem(grid->parentItem(), QStringLiteral("tableXBinsStrip"))
                            : nullptr;
    if (!strip || !strip->isVisible())
        return result;
    const auto sceneRect = [](const QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    result.shown = true;
    result.stripTop = sceneRect(strip).top();
    const QRectF viewport = sceneRect(grid);
    if (auto *content = grid->property("contentItem").value<QQuickItem *>()) {
        for (QQuickItem *cell : content->childItems()) {
            const QVariant row = cell->property("row");
            if (!cell->isVisible() || !row.isValid() || row.toInt() < 1 || cell->height() < 0.5)
                continue;
            const QRectF drawn = sceneRect(cell).intersected(viewport);
            if (drawn.height() < 0.5 || drawn.width() < 0.5 || drawn.bottom() <= result.above)
                continue;
            result.above = drawn.bottom();
            result.lastRow = row.toInt();
        }
    }
    const double contentBelow = grid->property("contentHeight").toDouble() - grid->property("contentY").toDouble();
    if (contentBelow > grid->height() + 0.5)
        result.above = std::max(result.above, viewport.bottom());
    for (QQuickItem *child : grid->childItems()) {
        if (child->inherits("QQuickScrollBar") && child->isVisible()
            && child->property("orientation").toInt() == Qt::Horizontal)
            result.above = std::max(result.above, sceneRect(child).bottom());
    }
    return result;
}
