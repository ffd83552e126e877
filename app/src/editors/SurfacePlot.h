#pragma once

// The 3-D surface of a table, painted natively: the colour-mapped grid in
// its box with walls, grid lines, value and axis labels, markers and legend.
// It takes the editor's surface record as it is and the camera (yaw, pitch,
// zoom); the view places its hit tests and the live point through the same
// projection (project, pick, pointsInRect, valuePerPixel, zInterp). The live
// crosshair is a separate item (SurfaceCrosshair) so that a moving live
// value repaints only that light layer. The box and the cells are kept as an
// image between frames; an edit moves only the vertices around the changed
// values and repaints the image only where those cells were and are, and the
// labels and markers are painted over it.

#include "editors/SurfaceProjection.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QRegion>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class SurfacePlot : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QVariant surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(double yaw READ yaw WRITE setYaw NOTIFY projectionChanged)
    Q_PROPERTY(double pitch READ pitch WRITE setPitch NOTIFY projectionChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY projectionChanged)
    Q_PROPERTY(QString xName READ xName WRITE setXName NOTIFY appearanceChanged)
    Q_PROPERTY(QString yName READ yName WRITE setYName NOTIFY appearanceChanged)
    Q_PROPERTY(QColor mutedColor READ mutedColor WRITE setMutedColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY appearanceChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY surfaceChanged)
    Q_PROPERTY(QVariantMap fit READ fit NOTIFY projectionChanged)
    Q_PROPERTY(double boxHeight READ boxHeight CONSTANT)
    Q_PROPERTY(double cameraDistance READ cameraDistance CONSTANT)

public:
    explicit SurfacePlot(QQuickItem *parent = nullptr);

    QVariant surface() const { return m_surface; }
    void setSurface(const QVariant &surface);
    double yaw() const { return m_yaw; }
    void setYaw(double yaw);
    double pitch() const { return m_pitch; }
    void setPitch(double pitch);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    QString xName() const { return m_xName; }
    void setXName(const QString &name);
    QString yName() const { return m_yName; }
    void setYName(const QString &name);
    QColor mutedColor() const { return m_mutedColor; }
    void setMutedColor(const QColor &color);
    QColor accentColor() const { return m_accentColor; }
    void setAccentColor(const QColor &color);
    bool valid() const { return m_grid.isValid(); }
    QVariantMap fit() const;
    static double boxHeight() { return SurfaceProjection::kBoxHeight; }
    static double cameraDistance() { return SurfaceProjection::kCameraDistance; }

    // Values on 1, 2 or 5 × 10^n steps, about count of them.
    static std::vector<double> niceTicks(double min, double max, int count);
    // Sub-quads per cell side: finer gradients for small tables.
    static int subdivisions(int rows, int cols);
    // The legend colour nearest to a value's place between zMin and zMax.
    static QColor legendColor(const QList<QColor> &legend, double zMin, double zMax, double value);

    const SurfaceGrid &grid() const { return m_grid; }
    const SurfaceProjection &projection() const { return m_projection; }

    // [x, y, depth] of a grid position (fractional row and column) at a value.
    Q_INVOKABLE QVariantList project(double row, double col, double value) const;
    Q_INVOKABLE int pick(double x, double y, double radius) const;
    Q_INVOKABLE QVariantList pointsInRect(double x0, double y0, double x1, double y1) const;
    Q_INVOKABLE double valuePerPixel() const;
    Q_INVOKABLE double zInterp(double row, double col) const;

    // An axis value or name as painted: its text, its box on the plot, its
    // colour and size.
    struct AxisLabel {
        QString text;
        QRectF rect;
        QColor color;
        int pixelSize = 11;
    };
    // The axis values and names as painted; no two overlap.
    std::vector<AxisLabel> axisLabels() const;

    void paint(QPainter *painter) override;

signals:
    void surfaceChanged();
    void projectionChanged();
    void appearanceChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // Sets a name or colour that only the painting reads.
    template <typename T>
    void setAppearance(T &member, const T &value);

    // What the painter reads from the record besides the grid.
    struct Decoration {
        std::vector<double> x;
        std::vector<double> y;
        int xDigits = 0;
        int yDigits = 0;
        int zDigits = 0;
        QList<QColor> legend;
        QList<int> selected;
        QList<int> edited;
        QList<int> raised;
        int cursor = -1;
    };

    // What the painted box depends on.
    struct BoxKey {
        QSizeF size;
        qreal ratio = 0;
        double yaw = 0;
        double pitch = 0;
        double zoom = 0;
        int rows = 0;
        int cols = 0;
        double zMin = 0;
        double zMax = 0;
        bool operator==(const BoxKey &) const = default;
    };

    // What the painted box and cells depend on besides values and marks.
    struct LayerKey {
        BoxKey box;
        QImage::Format format = QImage::Format_Invalid;
        QRgb background = 0;
        QList<QColor> legend;
        bool operator==(const LayerKey &) const = default;
    };

    // The subdivided grid on screen and the cells in painting order, as
    // painted into the layer, with the values and marks they show.
    struct Mesh {
        int subdivisions = 1;
        int vr = 0;
        int vc = 0;
        std::vector<double> vz;
        std::vector<ScreenPoint> vp;
        std::vector<double> depth; // per cell, row by row
        std::vector<int> order;    // cells, the farthest first
        std::vector<double> z;
        std::vector<int> mark;
    };

    void updateProjection();
    void paintSurfaceLayer(QPainter *painter);
    void paintBoxLayer(QPainter *painter, qreal ratio);
    QRectF boxBounds() const;
    void paintBox(QPainter *painter) const;
    QBrush cellFill(const std::vector<double> &vz, const std::vector<ScreenPoint> &vp, const int (&corners)[4]) const;
    void placeVertex(int i, int j);
    void placeCellDepth(int cell);
    void sortCells();
    std::vector<int> marks() const;
    void buildMesh();
    // Moves the cells around changed values and marks; the pixels to paint anew.
    QRegion updateMesh(qreal ratio);
    QRect cellPixels(int cell, qreal ratio) const;
    void paintCells(QPainter *painter, const QRect &region, qreal ratio) const;
    void paintCell(QPainter *painter, int index, const QPen &outline, const QPen &markerOutline) const;
    void paintLabels(QPainter *painter) const;
    void paintMarkers(QPainter *painter) const;
    void paintLegend(QPainter *painter) const;
    QColor colorOf(double value) const { return legendColor(m_decoration.legend, m_grid.zMin, m_grid.zMax, value); }

    QImage m_layer;
    LayerKey m_layerKey;
    Mesh m_mesh;
    QImage m_boxLayer;
    QPointF m_boxOrigin;
    BoxKey m_boxKey;
    QVariant m_surface;
    SurfaceGrid m_grid;
    Decoration m_decoration;
    SurfaceProjection m_projection;
    double m_yaw = 0.75;
    double m_pitch = 0.5;
    double m_zoom = 1.0;
    QString m_xName;
    QString m_yName;
    QColor m_mutedColor = QColor(QStringLiteral("#80868F"));
    QColor m_accentColor = QColor(QStringLiteral("#3D8BFF"));
};
