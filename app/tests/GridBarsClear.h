#pragma once

// The scroll bars of a table editor's grid against its cells: each bar that
// is shown, how far the content it scrolls overflows the grid, and the cells
// whose drawn part it covers. The grid clips its cells, so a cell counts
// only where it lies in the grid's viewport.

#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QStringList>

struct GridBar {
    bool vertical = false;
    QRectF area;          // in the scene
    double overflow = 0;  // the content beyond the grid along the bar, px
    QStringList covered;  // "row:column" of the cells the bar lies over
};

struct GridBarsClear {
    QList<GridBar> bars;
    int cells = 0;        // the cells drawn in the viewport

    bool shown(bool vertical) const
    {
        for (const GridBar &bar : bars)
            if (bar.vertical == vertical)
                return true;
        return false;
    }
    bool clear() const
    {
        for (const GridBar &bar : bars)
            if (!bar.covered.isEmpty())
                return false;
        return true;
    }
    QString text() const
    {
        QStringList lines;
        for (const GridBar &bar : bars)
            lines << QStringLiteral("%1 bar at x %2..%3, y %4..%5, content over by %6 px%7")
                         .arg(bar.vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"))
                         .arg(bar.area.left())
                         .arg(bar.area.right())
                         .arg(bar.area.top())
                         .arg(bar.area.bottom())
                         .arg(bar.overflow, 0, 'f', 4)
                         .arg(bar.covered.isEmpty() ? QString()
                                                    : QStringLiteral(", over cells ") + bar.covered.join(QLatin1Char(' ')));
        return QStringLiteral("%1 cells drawn; ").arg(cells)
               + (lines.isEmpty() ? QStringLiteral("no bar") : lines.join(QStringLiteral("; ")));
    }
};

inline GridBarsClear gridBarsClear(QQuickItem *grid)
{
    GridBarsClear result;
    if (!grid)
        return result;
    const auto sceneRect = [](const QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    const QRectF viewport = sceneRect(grid);
    for (QQuickItem *child : grid->childItems()) {
        if (!child->inherits("QQuickScrollBar") || !child->isVisible())
            continue;
        GridBar bar;
        bar.vertical = child->property("orientation").toInt() == Qt::Vertical;
        bar.area = sceneRect(child);
        bar.overflow = bar.vertical ? grid->property("contentHeight").toDouble() - grid->height()
                                    : grid->property("contentWidth").toDouble() - grid->width();
        result.bars << bar;
    }
    auto *content = grid->property("contentItem").value<QQuickItem *>();
    if (!content)
        return result;
    for (QQuickItem *cell : content->childItems()) {
        const QVariant row = cell->property("row");
        const QVariant column = cell->property("column");
        if (!cell->isVisible() || !row.isValid() || !column.isValid() || cell->width() < 0.5 || cell->height() < 0.5)
            continue;
        const QRectF drawn = sceneRect(cell).intersected(viewport);
        if (drawn.width() < 0.5 || drawn.height() < 0.5)
            continue;
        ++result.cells;
        for (GridBar &bar : result.bars) {
            const QRectF under = drawn.intersected(bar.area);
            if (under.width() > 0.01 && under.height() > 0.01)
                bar.covered << QStringLiteral("%1:%2").arg(row.toInt()).arg(column.toInt());
        }
    }
    return result;
}
