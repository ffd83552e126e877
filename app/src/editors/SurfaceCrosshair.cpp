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
    if (m_plot)
        disconnect(m_plot, nullptr, this, nullptr);
    m_plot = plot;
    if (m_plot) {
        connect(m_plot, &SurfacePlot::surfaceChanged, this, [this] { update(); });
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

void SurfaceCrosshair::paint(QPainter *painter)
{
    if (!m_traceVisible || !m_plot || !m_plot->valid())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const SurfaceGrid &grid = m_plot->grid();
    const SurfaceProjection &projection = m_plot->projection();
    const double lastRow = grid.rows - 1;
    const double lastCol = grid.cols - 1;
    auto at = [&](double row, double col) {
        return projection.project(grid, row, col, grid.interpolated(row, col)).point();
    };

    QPen trailPen(QColor(0xFF, 0xD6, 0x0A), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (qsizetype i = 1; i < m_trail.size(); ++i) {
        const QVariantMap a = m_trail[i - 1].toMap();
        const QVariantMap b = m_trail[i].toMap();
        const QPointF pa = at(std::min(lastRow, a.value(QStringLiteral("row")).toDouble() - 1),
                              std::min(lastCol, a.value(QStringLiteral("col")).toDouble() - 1));
        const QPointF pb = at(std::min(lastRow, b.value(QStringLiteral("row")).toDouble() - 1),
                              std::min(lastCol, b.value(QStringLiteral("col")).toDouble() - 1));
        painter->setOpacity(std::max(0.0, 1 - b.value(QStringLiteral("age")).toDouble()) * 0.9);
        painter->setPen(trailPen);
        painter->drawLine(pa, pb);
    }

    // A line in two passes: a pale wide halo, then the line in its colour.
    auto line = [&](const QPainterPath &path, const QColor &color) {
        painter->setOpacity(0.35);
        painter->strokePath(path, QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setOpacity(1);
        painter->strokePath(path, QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    // Points every quarter grid step along one line, and its end.
    auto samples = [&](double last, auto point) {
        QPainterPath path(point(0.0));
        for (double s = 0.25; s < last; s += 0.25)
            path.lineTo(point(s));
        path.lineTo(point(last));
        return path;
    };
    line(samples(lastRow, [&](double r) { return at(r, m_traceCol); }), QColor(0x3F, 0xD3, 0xE6));
    line(samples(lastCol, [&](double c) { return at(m_traceRow, c); }), QColor(0xE5, 0x7B, 0xD0));
    painter->setOpacity(1);
}
