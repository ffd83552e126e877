#pragma once

// The perspective of the 3-D table surface: the table's grid stands in a
// unit box (columns along x, rows along z, values along y up to boxHeight),
// turned by yaw and tilted by pitch, seen from cameraDistance and fitted to
// the view so the whole box shows at any rotation. Painting, picking and the
// box select of the surface view all place points through this one class.

#include <QPointF>
#include <QVariant>

#include <vector>

struct SurfaceGrid {
    int rows = 0;
    int cols = 0;
    std::vector<double> z; // rows × cols values, row by row
    double zMin = 0;
    double zMax = 0;

    // A grid the surface can draw: at least 2 × 2 with every value present.
    bool isValid() const { return rows >= 2 && cols >= 2 && z.size() >= size_t(rows) * size_t(cols); }
    double at(int row, int col) const { return z[size_t(row) * size_t(cols) + size_t(col)]; }
    // The bilinear value between grid points (fractional row and column).
    double interpolated(double row, double col) const;
    // Reads rows, cols, z, zMin and zMax of a surface record.
    static SurfaceGrid fromRecord(const QVariantMap &record);
};

// A point on screen with its depth (larger is farther away).
struct ScreenPoint {
    double x = 0;
    double y = 0;
    double depth = 0;
    QPointF point() const { return {x, y}; }
};

class SurfaceProjection
{
public:
    static constexpr double kBoxHeight = 0.65;
    static constexpr double kCameraDistance = 2.6;

    SurfaceProjection() = default;
    SurfaceProjection(double width, double height, double yaw, double pitch, double zoom);

    double yaw() const { return m_yaw; }
    double pitch() const { return m_pitch; }
    double scale() const { return m_scale; }
    double originX() const { return m_originX; }
    double originY() const { return m_originY; }

    // Box coordinates to camera coordinates, before fitting.
    static ScreenPoint cameraPoint(double wx, double wy, double wz, double yaw, double pitch);
    ScreenPoint worldToScreen(double wx, double wy, double wz) const;
    // The height in the box of a value between zMin and zMax.
    static double heightOf(double value, double zMin, double zMax);
    // The screen point of a grid position (fractional row and column) at a value.
    ScreenPoint project(const SurfaceGrid &grid, double row, double col, double value) const;
    // The value change of one pixel of vertical mouse travel.
    double valuePerPixel(double zMin, double zMax) const;
    // The grid point nearest to (px, py) within radius pixels, the lower
    // index on a tie; -1 when none.
    int pick(const SurfaceGrid &grid, double px, double py, double radius) const;
    // The grid points whose screen points lie in the rectangle, by index.
    QList<int> pointsInRect(const SurfaceGrid &grid, double x0, double y0, double x1, double y1) const;

private:
    double m_yaw = 0;
    double m_pitch = 0;
    double m_scale = 1;
    double m_originX = 0;
    double m_originY = 0;
};
