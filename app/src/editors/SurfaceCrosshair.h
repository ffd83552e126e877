#pragma once

// The live crosshair over a SurfacePlot: the two surface lines through the
// live point (along the row and along the column) and the fading trail of
// recent live points. A light layer of its own, so that a moving live value
// repaints only these few lines, never the surface below.

#include "editors/SurfacePlot.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>

class SurfaceCrosshair : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(SurfacePlot *plot READ plot WRITE setPlot NOTIFY plotChanged)
    Q_PROPERTY(bool traceVisible READ traceVisible WRITE setTraceVisible NOTIFY traceChanged)
    Q_PROPERTY(double traceRow READ traceRow WRITE setTraceRow NOTIFY traceChanged)
    Q_PROPERTY(double traceCol READ traceCol WRITE setTraceCol NOTIFY traceChanged)
    Q_PROPERTY(QVariantList trail READ trail WRITE setTrail NOTIFY traceChanged)

public:
    explicit SurfaceCrosshair(QQuickItem *parent = nullptr);

    SurfacePlot *plot() const { return m_plot; }
    void setPlot(SurfacePlot *plot);
    bool traceVisible() const { return m_traceVisible; }
    void setTraceVisible(bool visible);
    // Zero-based fractional grid position of the live point.
    double traceRow() const { return m_traceRow; }
    void setTraceRow(double row);
    double traceCol() const { return m_traceCol; }
    void setTraceCol(double col);
    // Maps of one-based "row" and "col" and "age" (0 newest … 1 faded).
    QVariantList trail() const { return m_trail; }
    void setTrail(const QVariantList &trail);

    void paint(QPainter *painter) override;

signals:
    void plotChanged();
    void traceChanged();

private:
    // Where the lines and the trail fall on the screen.
    struct TrailPoint {
        QPointF point;
        double age = 0;
        bool operator==(const TrailPoint &) const = default;
    };
    struct Shape {
        QList<TrailPoint> trail;
        QList<QPointF> alongRows; // the line along the live column
        QList<QPointF> alongCols; // the line along the live row
        bool operator==(const Shape &) const = default;
    };

    void changed();
    void surfaceChanged();
    Shape shape() const;

    QPointer<SurfacePlot> m_plot;
    bool m_traceVisible = false;
    double m_traceRow = 0;
    double m_traceCol = 0;
    QVariantList m_trail;
    // What the last paint drew, or the paint already asked for will draw.
    Shape m_painted;
};
