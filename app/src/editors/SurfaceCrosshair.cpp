/*
 * Projects the live point's two lines and its trail through the attached plot's grid and
 * projection, and paints them as a transparent overlay. The setters only store a value, emit and
 * ask for a paint; shape() does all the geometry when paint() runs. A camera change asks for a
 * paint at once, whereas a surface change first compares the new shape with m_painted. The plot is
 * held weakly, so without one there is simply no shape.
 */
#include "editors/SurfaceCrosshair.h"

#include "editors/SurfacePlot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

SurfaceCrosshair::SurfaceCrosshair(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SurfaceCrosshair::setPlot(SurfacePlot *plot)
{
    if (plot == m_plot)
        return;
    // Without this the former plot's signals would go on asking this item for paints.
    if (m_plot)
        disconnect(m_plot, nullptr, this, nullptr);
    m_plot = plot;
    if (m_plot) {
        connect(m_plot, &SurfacePlot::surfaceChanged, this, &SurfaceCrosshair::surfaceChanged);
        connect(m_plot, &SurfacePlot::projectionChanged, this, [this] { update(); });
    }
    emit plotChanged();
    update();
}

void SurfaceCrosshair::setTraceVisible(bool visible)
{
    if (visible == m_traceVisible)
        return;
    m_traceVisible = visible;
    changed();
}

void SurfaceCrosshair::setTraceRow(double row)
{
    if (row == m_traceRow)
        return;
    m_traceRow = row;
    changed();
}

void SurfaceCrosshair::setTraceCol(double col)
{
    if (col == m_traceCol)
        return;
    m_traceCol = col;
    changed();
}

void SurfaceCrosshair::setTrail(const QVariantList &trail)
{
    if (trail == m_trail)
        return;
    m_trail = trail;
    changed();
}

void SurfaceCrosshair::changed()
{
    emit traceChanged();
    update();
}

// An edit elsewhere in the table leaves the lines through the live point
// where they are: the crosshair is painted again only when they move.
void SurfaceCrosshair::surfaceChanged()
{
    Shape now = shape();
    if (now == m_painted)
        return;
    m_painted = std::move(now);
    update();
}

SurfaceCrosshair::Shape SurfaceCrosshair::shape() const
{
    Shape shape;
    // The early return leaves alongRows empty, which paint() takes as nothing to draw.
    if (!m_traceVisible || !m_plot || !m_plot->valid())
        return shape;
    const SurfaceGrid &grid = m_plot->grid();
    const SurfaceProjection &projection = m_plot->projection();
    const double lastRow = grid.rows - 1;
    const double lastCol = grid.cols - 1;
    auto at = [&](double row, double col) {
        return projection.project(grid, row, col, grid.interpolated(row, col)).point();
    };
    for (qsizetype i = 0; i < m_trail.size(); ++i) {
        const QVariantMap point = m_trail[i].toMap();
        // The trail counts from one and the grid from zero: in a grid of 16 rows, row 16.4 becomes
        // 15.4 and is held to 15.
        shape.trail.append({at(std::min(lastRow, point.value(QStringLiteral("row")).toDouble() - 1),
                               std::min(lastCol, point.value(QStringLiteral("col")).toDouble() - 1)),
                            point.value(QStringLiteral("age")).toDouble()});
    }
    // Points every quarter grid step along one line, and its end.
    auto samples = [&](double last, auto point) {
        // Quarters are exact in binary, so the loop stops short of last and the end is added once:
        // last 2 gives 0, 0.25 … 1.75, then 2, nine points.
        QList<QPointF> line{point(0.0)};
        for (double s = 0.25; s < last; s += 0.25)
            line.append(point(s));
        line.append(point(last));
        return line;
    };
    shape.alongRows = samples(lastRow, [&](double r) { return at(r, m_traceCol); });
    shape.alongCols = samples(lastCol, [&](double c) { return at(m_traceRow, c); });
    return shape;
}

void SurfaceCrosshair::paint(QPainter *painter)
{
    m_painted = shape();
    if (m_painted.alongRows.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);

    QPen trailPen(QColor(0xFF, 0xD6, 0x0A), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Each segment fades by the age of its second point: age 0.25 gives 0.75 * 0.9 = 0.675, and an
    // age past 1 gives 0.
    for (qsizetype i = 1; i < m_painted.trail.size(); ++i) {
        painter->setOpacity(std::max(0.0, 1 - m_painted.trail[i].age) * 0.9);
        painter->setPen(trailPen);
        painter->drawLine(m_painted.trail[i - 1].point, m_painted.trail[i].point);
    }

    // A line in two passes: a pale wide halo, then the line in its colour.
    auto line = [&](const QList<QPointF> &points, const QColor &color) {
        QPainterPath path(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        painter->setOpacity(0.35);
        painter->strokePath(path, QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setOpacity(1);
        painter->strokePath(path, QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    // The colours are those SurfacePlot::axisLabels gives the axis names: the line at a fixed
    // column takes the x name's, the line at a fixed row the y name's.
    line(m_painted.alongRows, QColor(0x3F, 0xD3, 0xE6));
    line(m_painted.alongCols, QColor(0xE5, 0x7B, 0xD0));
    painter->setOpacity(1);
}
