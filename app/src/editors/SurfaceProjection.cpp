/*
 * Places table points on screen in two stages: a grid position and value become a point in the
 * box, then cameraPoint turns, tilts and foreshortens it, and the scale and origin found by the
 * constructor bring it to pixels. Picking and box select run every grid point through the same
 * project() and compare pixels. The camera and fit are fixed at construction, so a new view size,
 * angle or zoom needs a new SurfaceProjection.
 */
#include "editors/SurfaceProjection.h"
#include "viewdata/NumberList.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The view keeps room for the axis labels at its sides, top and bottom.
constexpr double kSideRoom = 96;
constexpr double kTopRoom = 64;
constexpr double kBottomRoom = 54;

} // namespace

double SurfaceGrid::interpolated(double row, double col) const
{
    // The first corner stops at the last row but one, so the far edge reads as the end of the last
    // cell: with 5 rows, row 4 gives r0 = 3 and tr = 1. The grid needs at least 2 rows and
    // columns, or clamp gets an upper bound below its lower one.
    const int r0 = std::clamp(int(std::floor(row)), 0, rows - 2);
    const int c0 = std::clamp(int(std::floor(col)), 0, cols - 2);
    const double tr = std::clamp(row - r0, 0.0, 1.0);
    const double tc = std::clamp(col - c0, 0.0, 1.0);
    const double a = at(r0, c0);
    const double b = at(r0, c0 + 1);
    const double c = at(r0 + 1, c0);
    const double d = at(r0 + 1, c0 + 1);
    return (a * (1 - tc) + b * tc) * (1 - tr) + (c * (1 - tc) + d * tc) * tr;
}

SurfaceGrid SurfaceGrid::fromRecord(const QVariantMap &record)
{
    SurfaceGrid grid;
    grid.rows = record.value(QStringLiteral("rows")).toInt();
    grid.cols = record.value(QStringLiteral("cols")).toInt();
    grid.z = vl::viewdata::toNumbers(record.value(QStringLiteral("z")));
    grid.zMin = record.value(QStringLiteral("zMin")).toDouble();
    grid.zMax = record.value(QStringLiteral("zMax")).toDouble();
    return grid;
}

SurfaceProjection::SurfaceProjection(double width, double height, double yaw, double pitch, double zoom)
    : m_yaw(yaw), m_pitch(pitch)
{
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -minX;
    double minY = minX;
    double maxY = -minX;
    // Bits 0, 1 and 2 of i choose the corner's side in x, y and z.
    for (int i = 0; i < 8; ++i) {
        const ScreenPoint p =
            cameraPoint(i & 1 ? 0.5 : -0.5, i & 2 ? kBoxHeight : 0, i & 4 ? 0.5 : -0.5, yaw, pitch);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // A view of 800 × 600 leaves 608 × 482 pixels, and the tighter direction sets the scale. The
    // floor of 1 keeps it positive in a view smaller than its margins; zoom comes after the fit,
    // so above 1 the box may grow into them.
    m_scale = std::max(1.0, std::min((width - 2 * kSideRoom) / (maxX - minX),
                                     (height - kTopRoom - kBottomRoom) / (maxY - minY)))
              * zoom;
    m_originX = width / 2 - m_scale * (minX + maxX) / 2;
    m_originY = (kTopRoom + height - kBottomRoom) / 2 - m_scale * (minY + maxY) / 2;
}

ScreenPoint SurfaceProjection::cameraPoint(double wx, double wy, double wz, double yaw, double pitch)
{
    const double cy = std::cos(yaw);
    const double sy = std::sin(yaw);
    const double cp = std::cos(pitch);
    const double sp = std::sin(pitch);
    const double x1 = wx * cy - wz * sy;
    const double z1 = wx * sy + wz * cy;
    const double y0 = wy - kBoxHeight / 2;
    const double depth = z1 * cp - y0 * sp;
    // Depth 0 keeps its size and nearer points grow. Box corners lie within 0.78 of the centre, so
    // the divisor stays above 1.8.
    const double perspective = kCameraDistance / (kCameraDistance + depth);
    return {x1 * perspective, -(y0 * cp + z1 * sp) * perspective, depth};
}

ScreenPoint SurfaceProjection::worldToScreen(double wx, double wy, double wz) const
{
    const ScreenPoint p = cameraPoint(wx, wy, wz, m_yaw, m_pitch);
    return {m_originX + m_scale * p.x, m_originY + m_scale * p.y, p.depth};
}

double SurfaceProjection::heightOf(double value, double zMin, double zMax)
{
    // A flat table has no range to divide by and lies at half height.
    return zMax > zMin ? (value - zMin) / (zMax - zMin) * kBoxHeight : kBoxHeight / 2;
}

ScreenPoint SurfaceProjection::project(const SurfaceGrid &grid, double row, double col, double value) const
{
    return worldToScreen(col / (grid.cols - 1) - 0.5, heightOf(value, grid.zMin, grid.zMax),
                         0.5 - row / (grid.rows - 1));
}

double SurfaceProjection::valuePerPixel(double zMin, double zMax) const
{
    double range = zMax - zMin;
    if (!(zMax > zMin))
        range = std::max(1.0, std::fabs(zMax));
    // The cosine shortens the box's height as the view tilts; the floor of one pixel keeps the
    // result finite from straight above.
    return range / std::max(1.0, kBoxHeight * std::cos(m_pitch) * m_scale);
}

int SurfaceProjection::pick(const SurfaceGrid &grid, double px, double py, double radius) const
{
    if (!grid.isValid())
        return -1;
    int best = -1;
    double bestDistance = radius * radius;
    const int count = grid.rows * grid.cols;
    for (int i = 0; i < count; ++i) {
        const ScreenPoint p = project(grid, i / grid.cols, i % grid.cols, grid.z[size_t(i)]);
        const double distance = (p.x - px) * (p.x - px) + (p.y - py) * (p.y - py);
        // Only screen distance counts, not depth, so a point behind the surface can win.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QList<int> SurfaceProjection::pointsInRect(const SurfaceGrid &grid, double x0, double y0, double x1,
                                           double y1) const
{
    QList<int> out;
    if (!grid.isValid())
        return out;
    const int count = grid.rows * grid.cols;
    for (int i = 0; i < count; ++i) {
        const ScreenPoint p = project(grid, i / grid.cols, i % grid.cols, grid.z[size_t(i)]);
        if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1)
            out.append(i);
    }
    return out;
}
