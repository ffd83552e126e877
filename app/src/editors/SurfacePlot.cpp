/*
 * Turns a table record into a shaded 3D surface and paints it through two cached images.
 * setSurface() fills the grid and its decoration, while size and camera changes rebuild the
 * projection; both only ask for a paint. paint() then compares keys: the box image and the surface
 * layer are reused, patched around changed points or painted anew. The mesh holds the projected
 * vertices, cell depths and paint order that belong to the layer's pixels, so mesh and layer must
 * change together. Labels, selection, cursor and legend are drawn over the layer in every paint
 * and never invalidate it.
 */
#include "editors/SurfacePlot.h"
#include "viewdata/NumberList.h"

#include "base/NumberText.h"

#include <QFontMetricsF>
#include <QJSValue>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Projection = SurfaceProjection;
constexpr double H = SurfaceProjection::kBoxHeight;

// Measuring and drawing both take their font here, so the rectangles axisLabels() computes fit the
// text that paintLabels() draws.
QFont labelFont(int pixelSize)
{
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

// Text whose baseline starts, centres or ends at (x, y).
void label(QPainter *painter, const QString &text, double x, double y, Qt::Alignment align = Qt::AlignHCenter,
           const QColor &color = QColor(0xB8, 0xBC, 0xC4), int pixelSize = 11)
{
    const QFont font = labelFont(pixelSize);
    painter->setFont(font);
    painter->setPen(color);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    // Any alignment other than centre or right leaves x as the start of the text.
    if (align & Qt::AlignHCenter)
        x -= width / 2;
    else if (align & Qt::AlignRight)
        x -= width;
    painter->drawText(QPointF(x, y), text);
}

QColor withAlpha(int red, int green, int blue, double alpha)
{
    QColor color(red, green, blue);
    color.setAlphaF(float(alpha));
    return color;
}

QPen pen(const QColor &color, double width)
{
    QPen result(color, width);
    result.setJoinStyle(Qt::RoundJoin);
    return result;
}

void addPolygon(QPainterPath &path, std::initializer_list<ScreenPoint> points)
{
    // The first point is read without a check, so the list must not be empty.
    auto it = points.begin();
    path.moveTo(it->point());
    for (++it; it != points.end(); ++it)
        path.lineTo(it->point());
    path.closeSubpath();
}

void addSegment(QPainterPath &path, const ScreenPoint &a, const ScreenPoint &b)
{
    path.moveTo(a.point());
    path.lineTo(b.point());
}

QList<int> integers(const QVariant &value)
{
    QList<int> out;
    const QVariantList list = value.toList();
    out.reserve(list.size());
    for (const QVariant &item : list)
        out.append(item.toInt());
    return out;
}

// An axis list shorter than the grid yields NaN for the missing positions instead of reading past
// its end.
double axisValue(const std::vector<double> &axis, int index)
{
    return index >= 0 && size_t(index) < axis.size() ? axis[size_t(index)] : qQNaN();
}

} // namespace

SurfacePlot::SurfacePlot(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The plot covers its whole area with fillColor (the view sets its own
    // background), so the scene draws it as an opaque image with nothing to
    // blend and nothing below it to draw.
    setOpaquePainting(true);
    setFillColor(QColor(0x0B, 0x0C, 0x0E));
    // Gives the projection the initial camera before anything asks for it; the size is filled in
    // later by geometryChange().
    updateProjection();
}

void SurfacePlot::setSurface(const QVariant &surface)
{
    m_surface = surface;
    // A record from a script arrives as a script value.
    const QVariantMap record = surface.metaType() == QMetaType::fromType<QJSValue>()
                                   ? surface.value<QJSValue>().toVariant().toMap()
                                   : surface.toMap();
    m_grid = SurfaceGrid::fromRecord(record);
    // The decoration is built whole and then moved in, so marks missing from the new record do not
    // linger from the one before.
    Decoration decoration;
    decoration.x = vl::viewdata::toNumbers(record.value(QStringLiteral("x")));
    decoration.y = vl::viewdata::toNumbers(record.value(QStringLiteral("y")));
    decoration.xDigits = record.value(QStringLiteral("xDigits")).toInt();
    decoration.yDigits = record.value(QStringLiteral("yDigits")).toInt();
    decoration.zDigits = record.value(QStringLiteral("zDigits")).toInt();
    for (const QVariant &color : record.value(QStringLiteral("legend")).toList())
        decoration.legend.append(QColor(color.toString()));
    decoration.selected = integers(record.value(QStringLiteral("selected")));
    decoration.edited = integers(record.value(QStringLiteral("edited")));
    decoration.raised = integers(record.value(QStringLiteral("raised")));
    const QVariant cursor = record.value(QStringLiteral("cursor"));
    // A missing or null cursor has to be told apart first, because toInt() would turn it into 0,
    // which is the first grid point.
    decoration.cursor = cursor.isValid() && !cursor.isNull() ? cursor.toInt() : -1;
    m_decoration = std::move(decoration);
    // Emitted only once grid and decoration are both replaced: a listener such as the crosshair
    // reads the grid back from within the signal.
    emit surfaceChanged();
    update();
}

void SurfacePlot::setYaw(double yaw)
{
    if (yaw == m_yaw)
        return;
    m_yaw = yaw;
    updateProjection();
}

void SurfacePlot::setPitch(double pitch)
{
    if (pitch == m_pitch)
        return;
    m_pitch = pitch;
    updateProjection();
}

void SurfacePlot::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    updateProjection();
}

// Names and colours touch neither projection nor mesh, so a plain repaint is enough. The template
// can be defined here because its callers are the setters below.
template <typename T>
void SurfacePlot::setAppearance(T &member, const T &value)
{
    if (value == member)
        return;
    member = value;
    emit appearanceChanged();
    update();
}

void SurfacePlot::setXName(const QString &name)
{
    setAppearance(m_xName, name);
}

void SurfacePlot::setYName(const QString &name)
{
    setAppearance(m_yName, name);
}

void SurfacePlot::setMutedColor(const QColor &color)
{
    setAppearance(m_mutedColor, color);
}

void SurfacePlot::setAccentColor(const QColor &color)
{
    setAppearance(m_accentColor, color);
}

QVariantMap SurfacePlot::fit() const
{
    return {{QStringLiteral("s"), m_projection.scale()},
            {QStringLiteral("ox"), m_projection.originX()},
            {QStringLiteral("oy"), m_projection.originY()}};
}

QVariantList SurfacePlot::project(double row, double col, double value) const
{
    // A caller gets three numbers even without a grid, so it can read x, y and depth without
    // testing the length.
    if (!m_grid.isValid())
        return {0, 0, 0};
    const ScreenPoint p = m_projection.project(m_grid, row, col, value);
    return {p.x, p.y, p.depth};
}

int SurfacePlot::pick(double x, double y, double radius) const
{
    return m_projection.pick(m_grid, x, y, radius);
}

QVariantList SurfacePlot::pointsInRect(double x0, double y0, double x1, double y1) const
{
    QVariantList out;
    for (int index : m_projection.pointsInRect(m_grid, x0, y0, x1, y1))
        out.append(index);
    return out;
}

double SurfacePlot::valuePerPixel() const
{
    return m_projection.valuePerPixel(m_grid.zMin, m_grid.zMax);
}

double SurfacePlot::zInterp(double row, double col) const
{
    return m_grid.isValid() ? m_grid.interpolated(row, col) : 0;
}

void SurfacePlot::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The projection depends on width and height but not on the item's position, so a mere move
    // keeps it.
    if (newGeometry.size() != oldGeometry.size())
        updateProjection();
}

// Has to run after every change of size or camera. It drops no cached image itself: the keys
// compared in the next paint contain the same inputs and find the difference.
void SurfacePlot::updateProjection()
{
    m_projection = SurfaceProjection(width(), height(), m_yaw, m_pitch, m_zoom);
    emit projectionChanged();
    update();
}

// Round tick values from min to max, spaced by 1, 2, 5 or 10 times a power of ten. For 0 to 97 and
// a count of 5, the raw spacing 19.4 gives the power 10 and the ratio 1.94, so the step is 20 and
// the ticks are 0, 20, 40, 60 and 80. The count is a target, not a bound: rounding the step down
// can give a few more.
std::vector<double> SurfacePlot::niceTicks(double min, double max, int count)
{
    const double span = max - min;
    // Written as a negation so that a NaN span also ends here, before the logarithm.
    if (!(span > 0))
        return {min};
    double step = std::pow(10, std::floor(std::log10(span / count)));
    const double error = span / count / step;
    step *= error >= 7.5 ? 10 : error >= 3.5 ? 5 : error >= 1.5 ? 2 : 1;
    // The end is widened by a millionth of a step, since adding the step repeatedly gathers
    // rounding errors that could push the last tick just past max.
    std::vector<double> ticks;
    // A step too small to move a tick (a span near the smallest doubles) ends the list.
    for (double t = std::ceil(min / step) * step; t <= max + step * 1e-6 && ticks.size() < 64; t += step)
        ticks.push_back(t);
    return ticks;
}

// Sub-quads per cell side, falling as the grid grows to bound the painting work: 16 by 16 points
// are 225 cells, so 2 per side and 900 sub-quads. Up to 600 cells the total stays at or below
// 2400.
int SurfacePlot::subdivisions(int rows, int cols)
{
    const int cells = (rows - 1) * (cols - 1);
    return cells > 600 ? 1 : cells > 160 ? 2 : 3;
}

QColor SurfacePlot::legendColor(const QList<QColor> &legend, double zMin, double zMax, double value)
{
    if (legend.isEmpty())
        return QColor(0x80, 0x80, 0x80);
    const double range = zMax - zMin;
    // A flat table has a range of 0; dividing by 1 instead puts its one value at 0, the first
    // colour.
    const double t = (value - zMin) / (range == 0 ? 1 : range);
    // Halves round upward; a value that is no number takes the last colour.
    const double position = std::floor(t * double(legend.size() - 1) + 0.5);
    // The position is clamped while still a double, because converting an out-of-range double to
    // an integer is undefined. With five colours over 0 to 100, the value 40 gives floor(1.6 +
    // 0.5) = 2, the third colour.
    const double last = double(legend.size() - 1);
    return legend[qsizetype(std::isnan(position) ? last : std::clamp(position, 0.0, last))];
}

void SurfacePlot::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    // The painting methods below divide by rows - 1 and cols - 1 and index the grid's values
    // directly, so they may run only past this test.
    if (!m_grid.isValid()) {
        label(painter, QStringLiteral("3D view needs a 2D table"), width() / 2, height() / 2, Qt::AlignHCenter,
              m_mutedColor, 12);
        return;
    }
    // The order is the stacking order: labels and markers must come after the layer, which is
    // opaque when the fill colour is and would cover them.
    paintSurfaceLayer(painter);
    paintLabels(painter);
    paintMarkers(painter);
    paintLegend(painter);
}

// The box changes only with the camera, the size, the grid's shape and the
// value range, so an edit mostly reuses the box painted for the frame before.
void SurfacePlot::paintBoxLayer(QPainter *painter, qreal ratio)
{
    const BoxKey key{QSizeF(width(), height()), ratio, m_yaw, m_pitch, m_zoom, m_grid.rows, m_grid.cols,
                     m_grid.zMin, m_grid.zMax};
    if (m_boxLayer.isNull() || !(key == m_boxKey)) {
        const QRectF bounds = boxBounds();
        // At least one pixel each way, since a painter cannot open on an empty image.
        const QSize pixels = (bounds.size() * ratio).toSize().expandedTo(QSize(1, 1));
        m_boxLayer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_boxLayer.setDevicePixelRatio(ratio);
        m_boxLayer.fill(Qt::transparent);
        m_boxOrigin = bounds.topLeft();
        QPainter layer(&m_boxLayer);
        layer.setRenderHint(QPainter::Antialiasing, true);
        // paintBox() draws in the item's coordinates; the shift brings the rectangle's corner to
        // the image's origin, and drawing the image at m_boxOrigin undoes it.
        layer.translate(-m_boxOrigin);
        paintBox(&layer);
        m_boxKey = key;
    }
    painter->drawImage(m_boxOrigin, m_boxLayer);
}

// The screen rectangle of the box with room for its antialiased edges.
QRectF SurfacePlot::boxBounds() const
{
    double left = qInf();
    double top = qInf();
    double right = -qInf();
    double bottom = -qInf();
    // All eight corners are projected because which of them lie outermost on screen depends on the
    // camera.
    for (double wx : {-0.5, 0.5}) {
        for (double wy : {0.0, H}) {
            for (double wz : {-0.5, 0.5}) {
                const ScreenPoint at = m_projection.worldToScreen(wx, wy, wz);
                left = std::min(left, at.x);
                top = std::min(top, at.y);
                right = std::max(right, at.x);
                bottom = std::max(bottom, at.y);
            }
        }
    }
    // Rounded outward with a margin: a left edge at 10.4 becomes 8 and a right edge at 200.2
    // becomes 204, so the width is 196.
    left = std::floor(left) - 2;
    top = std::floor(top) - 2;
    return {left, top, std::ceil(right) + 3 - left, std::ceil(bottom) + 3 - top};
}

// Floor and back walls, their grid lines and the box edges.
void SurfacePlot::paintBox(QPainter *painter) const
{
    const Projection &p = m_projection;
    // The greater depth is the farther side, so the walls always stand behind the surface
    // whichever way the camera turns. axisLabels() makes the same choice and must stay in step, or
    // its labels would leave the drawn edges.
    const double xBack = p.worldToScreen(0.5, 0, 0).depth > p.worldToScreen(-0.5, 0, 0).depth ? 0.5 : -0.5;
    const double zBack = p.worldToScreen(0, 0, 0.5).depth > p.worldToScreen(0, 0, -0.5).depth ? 0.5 : -0.5;
    const double xFront = -xBack;
    const double zFront = -zBack;
    const int rows = m_grid.rows;
    const int cols = m_grid.cols;

    // The three faces share one path and one fill, so the faint tint does not add up where they
    // meet.
    QPainterPath walls;
    walls.setFillRule(Qt::WindingFill);
    addPolygon(walls, {p.worldToScreen(-0.5, 0, -0.5), p.worldToScreen(0.5, 0, -0.5), p.worldToScreen(0.5, 0, 0.5),
                       p.worldToScreen(-0.5, 0, 0.5)});
    addPolygon(walls, {p.worldToScreen(xBack, 0, -0.5), p.worldToScreen(xBack, 0, 0.5),
                       p.worldToScreen(xBack, H, 0.5), p.worldToScreen(xBack, H, -0.5)});
    addPolygon(walls, {p.worldToScreen(-0.5, 0, zBack), p.worldToScreen(0.5, 0, zBack),
                       p.worldToScreen(0.5, H, zBack), p.worldToScreen(-0.5, H, zBack)});
    painter->fillPath(walls, withAlpha(255, 255, 255, 0.025));

    QPainterPath grid;
    // Each column gives a line across the floor that continues up the back wall. Columns run from
    // -0.5 to 0.5.
    for (int c = 0; c < cols; ++c) {
        const double wx = double(c) / (cols - 1) - 0.5;
        addSegment(grid, p.worldToScreen(wx, 0, -0.5), p.worldToScreen(wx, 0, 0.5));
        addSegment(grid, p.worldToScreen(wx, 0, zBack), p.worldToScreen(wx, H, zBack));
    }
    for (int r = 0; r < rows; ++r) {
        // Rows run the other way from columns: row 0 lies at 0.5 and the last row at -0.5.
        const double wz = 0.5 - double(r) / (rows - 1);
        addSegment(grid, p.worldToScreen(-0.5, 0, wz), p.worldToScreen(0.5, 0, wz));
        addSegment(grid, p.worldToScreen(xBack, 0, wz), p.worldToScreen(xBack, H, wz));
    }
    // The same range and count as in axisLabels(), so every value label has its line on the walls.
    for (double tick : niceTicks(m_grid.zMin, m_grid.zMax, 5)) {
        const double ty = Projection::heightOf(tick, m_grid.zMin, m_grid.zMax);
        addSegment(grid, p.worldToScreen(xBack, ty, -0.5), p.worldToScreen(xBack, ty, 0.5));
        addSegment(grid, p.worldToScreen(-0.5, ty, zBack), p.worldToScreen(0.5, ty, zBack));
    }
    painter->strokePath(grid, pen(withAlpha(255, 255, 255, 0.10), 1));

    // The floor outline, three of the uprights and the two top edges at the back. The nearest
    // upright and the two front top edges are left out, which keeps the box open towards the
    // viewer.
    QPainterPath edges;
    addPolygon(edges, {p.worldToScreen(-0.5, 0, -0.5), p.worldToScreen(0.5, 0, -0.5), p.worldToScreen(0.5, 0, 0.5),
                       p.worldToScreen(-0.5, 0, 0.5)});
    addSegment(edges, p.worldToScreen(xBack, 0, zBack), p.worldToScreen(xBack, H, zBack));
    addSegment(edges, p.worldToScreen(xBack, H, -0.5), p.worldToScreen(xBack, H, 0.5));
    addSegment(edges, p.worldToScreen(-0.5, H, zBack), p.worldToScreen(0.5, H, zBack));
    addSegment(edges, p.worldToScreen(xBack, 0, zFront), p.worldToScreen(xBack, H, zFront));
    addSegment(edges, p.worldToScreen(xFront, 0, zBack), p.worldToScreen(xFront, H, zBack));
    painter->strokePath(edges, pen(withAlpha(255, 255, 255, 0.28), 1));
}

// The box and the cells are kept as an image between frames. A new record
// that differs from the one painted only in values and marks moves only the
// vertices of the cells around the changed points: the image is painted anew
// only where those cells were and now are, with every cell that reaches
// there, in the new order; elsewhere no pixel would change. Anything else
// (camera, size, grid shape, value range, colours) paints it whole.
void SurfacePlot::paintSurfaceLayer(QPainter *painter)
{
    const QPaintDevice *device = painter->device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    // The layer takes the target's pixel format, so that its pixels are the
    // ones painting on the target itself would give.
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (device && device->devType() == QInternal::Image)
        format = static_cast<const QImage *>(device)->format();
    else if (device && device->devType() == QInternal::Pixmap
             && !static_cast<const QPixmap *>(device)->hasAlphaChannel())
        format = QImage::Format_RGB32;
    // An item that is not opaque starts from transparent pixels, so what lies below it still shows
    // through.
    const QColor background = opaquePainting() ? fillColor() : QColor(Qt::transparent);
    // Values and marks are absent from the key on purpose, as updateMesh() finds their changes
    // itself. The value range is in it because a new minimum or maximum shifts the height and
    // colour of all points.
    const LayerKey key{{QSizeF(width(), height()), ratio, m_yaw, m_pitch, m_zoom, m_grid.rows, m_grid.cols,
                        m_grid.zMin, m_grid.zMax},
                       format,
                       background.rgba(),
                       m_decoration.legend};
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    QRegion dirty;
    if (m_layer.isNull() || !(key == m_layerKey) || m_layer.size() != pixels) {
        m_layer = QImage(pixels.expandedTo(QSize(1, 1)), format);
        m_layerKey = key;
        buildMesh();
        dirty = QRegion(m_layer.rect());
    } else {
        // An empty region means that nothing in the layer changed, for example when only the
        // cursor moved; the stored image is then just drawn again.
        dirty = updateMesh(ratio);
    }
    if (!dirty.isEmpty()) {
        // A view without the pixel ratio, so that the region is in pixels.
        QImage view(m_layer.bits(), m_layer.width(), m_layer.height(), m_layer.bytesPerLine(), m_layer.format());
        // The view borrows the bytes of m_layer rather than copying them, so painting lands in the
        // layer. m_layer must not be replaced or resized while this painter is open.
        QPainter layer(&view);
        // One rectangle: the raster painter clips to it far faster than to
        // a region of several.
        const QRect bounds = dirty.boundingRect();
        // Set before the scaling below, because the rectangle is in pixels and the transform would
        // otherwise apply to it.
        layer.setClipRect(bounds);
        // Source mode overwrites the old pixels, alpha included. Blending a transparent background
        // over them would leave the former cells standing.
        layer.setCompositionMode(QPainter::CompositionMode_Source);
        layer.fillRect(view.rect(), background);
        layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layer.setTransform(QTransform::fromScale(ratio, ratio));
        layer.setRenderHint(QPainter::Antialiasing, true);
        layer.setRenderHint(QPainter::TextAntialiasing, true);
        paintBoxLayer(&layer, ratio);
        paintCells(&layer, bounds, ratio);
    }
    // With the ratio set, the image is drawn at its logical size: 800 pixels at a ratio of 2 cover
    // 400 units.
    m_layer.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), m_layer);
}

// The screen position and value of one vertex of the subdivided grid.
void SurfacePlot::placeVertex(int i, int j)
{
    Mesh &mesh = m_mesh;
    const int n = mesh.subdivisions;
    // Dividing by the subdivision count turns vertex numbers into grid positions: with 3 per cell,
    // i = 4 is row 1.333. Vertices at multiples of the count fall on the grid points themselves.
    const double v = m_grid.interpolated(double(i) / n, double(j) / n);
    mesh.vz[size_t(i * mesh.vc + j)] = v;
    mesh.vp[size_t(i * mesh.vc + j)] = m_projection.project(m_grid, double(i) / n, double(j) / n, v);
}

// A cell's depth: the mean of its corners'.
void SurfacePlot::placeCellDepth(int cell)
{
    Mesh &mesh = m_mesh;
    const int n = mesh.subdivisions;
    // Cells are numbered row by row with cols - 1 to a row: with 5 columns, cell 6 is row 1,
    // column 2. Its four corner vertices must be placed before its depth is taken.
    const int r = cell / (m_grid.cols - 1);
    const int c = cell % (m_grid.cols - 1);
    const size_t a = size_t(r * n * mesh.vc + c * n);
    const std::vector<ScreenPoint> &vp = mesh.vp;
    const size_t down = size_t(n * mesh.vc);
    mesh.depth[size_t(cell)] =
        (vp[a].depth + vp[a + size_t(n)].depth + vp[a + down].depth + vp[a + down + size_t(n)].depth) / 4;
}

// Cells from the farthest to the nearest; cells at one depth in grid order.
void SurfacePlot::sortCells()
{
    Mesh &mesh = m_mesh;
    // Starting again from grid order is what makes the stable sort settle equal depths the same
    // way each time. A patched layer therefore stacks its cells just as a fully painted one would.
    mesh.order.resize(mesh.depth.size());
    for (size_t i = 0; i < mesh.order.size(); ++i)
        mesh.order[i] = int(i);
    const std::vector<double> &depth = mesh.depth;
    std::stable_sort(mesh.order.begin(), mesh.order.end(),
                     [&depth](int p, int q) { return depth[size_t(q)] < depth[size_t(p)]; });
}

// Per grid point: -1 edited, 1 raised (over edited), 0 neither.
std::vector<int> SurfacePlot::marks() const
{
    const int count = m_grid.rows * m_grid.cols;
    std::vector<int> mark(size_t(count), 0);
    // The second loop overwrites the first, which is how raised wins over edited. Indexes outside
    // the grid are skipped in both.
    for (int index : m_decoration.edited) {
        if (index >= 0 && index < count)
            mark[size_t(index)] = -1;
    }
    for (int index : m_decoration.raised) {
        if (index >= 0 && index < count)
            mark[size_t(index)] = 1;
    }
    return mark;
}

void SurfacePlot::buildMesh()
{
    Mesh &mesh = m_mesh;
    const int rows = m_grid.rows;
    const int cols = m_grid.cols;
    mesh.subdivisions = subdivisions(rows, cols);
    // Neighbouring cells share their border vertices, hence the single extra one: 16 rows with 2
    // subdivisions give 31 vertex rows.
    mesh.vr = (rows - 1) * mesh.subdivisions + 1;
    mesh.vc = (cols - 1) * mesh.subdivisions + 1;
    mesh.vz.assign(size_t(mesh.vr) * size_t(mesh.vc), 0);
    mesh.vp.assign(mesh.vz.size(), ScreenPoint());
    for (int i = 0; i < mesh.vr; ++i) {
        for (int j = 0; j < mesh.vc; ++j)
            placeVertex(i, j);
    }
    mesh.depth.assign(size_t(rows - 1) * size_t(cols - 1), 0);
    for (size_t cell = 0; cell < mesh.depth.size(); ++cell)
        placeCellDepth(int(cell));
    // The steps build on each other: vertices first, then the depths read from them, then the
    // order sorted by those depths.
    sortCells();
    // Values and marks are kept as they were painted; updateMesh() compares the next record with
    // these copies.
    mesh.z = m_grid.z;
    mesh.mark = marks();
}

// Moves the mesh to the current grid and returns the pixels to paint anew, empty when no value and
// no mark changed. It needs a mesh of the same grid shape, which the layer key ensures, since both
// value lists are walked with one index.
QRegion SurfacePlot::updateMesh(qreal ratio)
{
    Mesh &mesh = m_mesh;
    const int rows = m_grid.rows;
    const int cols = m_grid.cols;
    const std::vector<int> mark = marks();
    std::vector<char> touched(size_t(rows - 1) * size_t(cols - 1), 0);
    bool any = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const size_t index = size_t(r * cols + c);
            // Bit for bit, so that a value that is no number counts as kept.
            const bool moved = std::memcmp(&mesh.z[index], &m_grid.z[index], sizeof(double)) != 0;
            if (!moved && mesh.mark[index] == mark[index])
                continue;
            // A point belongs to at most four cells, and the bounds cut that down at the rim: in a
            // 4 by 4 grid the corner point (0, 0) touches one cell, the point (2, 3) two.
            for (int cr = std::max(0, r - 1); cr <= std::min(rows - 2, r); ++cr) {
                for (int cc = std::max(0, c - 1); cc <= std::min(cols - 2, c); ++cc) {
                    touched[size_t(cr * (cols - 1) + cc)] = 1;
                    any = true;
                }
            }
        }
    }
    if (!any)
        return {};
    // The old areas are gathered for all touched cells before any vertex moves. Cells share
    // vertices, so moving one cell first would falsify its neighbour's old area and leave stale
    // pixels behind.
    QRegion dirty;
    for (size_t cell = 0; cell < touched.size(); ++cell) {
        if (touched[cell])
            dirty += cellPixels(int(cell), ratio);
    }
    const int n = mesh.subdivisions;
    for (size_t cell = 0; cell < touched.size(); ++cell) {
        if (!touched[cell])
            continue;
        const int r = int(cell) / (cols - 1);
        const int c = int(cell) % (cols - 1);
        for (int i = r * n; i <= (r + 1) * n; ++i) {
            for (int j = c * n; j <= (c + 1) * n; ++j)
                placeVertex(i, j);
        }
    }
    // Now the areas the cells have moved to, added to those they left.
    for (size_t cell = 0; cell < touched.size(); ++cell) {
        if (touched[cell]) {
            placeCellDepth(int(cell));
            dirty += cellPixels(int(cell), ratio);
        }
    }
    // The whole order is sorted again, as one changed depth can carry a cell past others that did
    // not change.
    sortCells();
    mesh.z = m_grid.z;
    mesh.mark = mark;
    return dirty;
}

// The pixels that a cell's fill, outline and point marks can reach.
QRect SurfacePlot::cellPixels(int cell, qreal ratio) const
{
    // Reads the vertices as they stand at the time of the call, so updateMesh() gets the old area
    // before placing them and the new one after.
    const Mesh &mesh = m_mesh;
    const int n = mesh.subdivisions;
    const int r = cell / (m_grid.cols - 1);
    const int c = cell % (m_grid.cols - 1);
    double left = qInf();
    double top = qInf();
    double right = -qInf();
    double bottom = -qInf();
    for (int i = r * n; i <= (r + 1) * n; ++i) {
        for (int j = c * n; j <= (c + 1) * n; ++j) {
            const ScreenPoint &at = mesh.vp[size_t(i * mesh.vc + j)];
            left = std::min(left, at.x);
            top = std::min(top, at.y);
            right = std::max(right, at.x);
            bottom = std::max(bottom, at.y);
        }
    }
    // A mark's radius and outline, and the antialiased edge.
    constexpr double kReach = 7;
    // The widest thing drawn is a point mark: radius 4.6 plus half its 1.5 outline is 5.35, within
    // the reach of 7. A larger mark in paintCell() needs a larger reach, or patched frames would
    // cut it off or leave remains.
    const QRectF reach(QPointF(left - kReach, top - kReach), QPointF(right + kReach, bottom + kReach));
    if (!reach.isValid())
        return m_layer.rect(); // a point that is no number: everywhere
    // Scaled to pixels and rounded outward, so partly covered pixels count as reached.
    return QRectF(reach.topLeft() * ratio, reach.bottomRight() * ratio).toAlignedRect();
}

// The cells from the farthest to the nearest that reach the region (in
// pixels), each filled along its value gradient and outlined; edited and
// raised points marked on their cells.
void SurfacePlot::paintCells(QPainter *painter, const QRect &region, qreal ratio) const
{
    // A full repaint skips the test per cell, which would walk all the vertices again just to
    // answer yes.
    const bool whole = region.contains(m_layer.rect());
    // The fills tile without antialiasing (no seams between neighbours, a
    // fraction of the cost); the antialiased outline drawn over each cell
    // smooths its edges.
    const QPen outline = pen(withAlpha(0, 0, 0, 0.85), 1);
    const QPen markerOutline = pen(Qt::black, 1.5);
    painter->save();
    // Nearer cells are painted over farther ones; this order alone hides what lies behind, as
    // there is no depth buffer.
    for (const int cell : m_mesh.order) {
        if (whole || region.intersects(cellPixels(cell, ratio)))
            paintCell(painter, cell, outline, markerOutline);
    }
    painter->restore();
}

void SurfacePlot::paintCell(QPainter *painter, int index, const QPen &outline, const QPen &markerOutline) const
{
    const Mesh &mesh = m_mesh;
    const std::vector<double> &vz = mesh.vz;
    const std::vector<ScreenPoint> &vp = mesh.vp;
    const int n = mesh.subdivisions;
    const int vc = mesh.vc;
    const int cols = m_grid.cols;
    const int row = index / (cols - 1);
    const int col = index % (cols - 1);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int si = 0; si < n; ++si) {
        for (int sj = 0; sj < n; ++sj) {
            const int base = (row * n + si) * vc + col * n + sj;
            // The corners go round the sub-quad; in plain index order the last two would swap and
            // the polygon would cross itself.
            const int corners[4] = {base, base + 1, base + vc + 1, base + vc};
            const QBrush fill = cellFill(vz, vp, corners);
            const QPointF quad[4] = {vp[size_t(corners[0])].point(), vp[size_t(corners[1])].point(),
                                     vp[size_t(corners[2])].point(), vp[size_t(corners[3])].point()};
            // A seam of the fill around each sub-quad keeps a surface
            // seen edge-on visible as a line.
            painter->setPen(n > 1 ? QPen(fill, 0.8, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin) : QPen(Qt::NoPen));
            painter->setBrush(fill);
            painter->drawPolygon(quad, 4);
        }
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    const int origin = row * n * vc + col * n;
    // Room for the largest case, four sides of 3 vertices and the closing point. Each side leaves
    // out its last vertex because the next side begins with it.
    QVarLengthArray<QPointF, 13> border;
    for (int e = 0; e < n; ++e)
        border.append(vp[size_t(origin + e)].point());
    for (int e = 0; e < n; ++e)
        border.append(vp[size_t(origin + e * vc + n)].point());
    for (int e = n; e > 0; --e)
        border.append(vp[size_t(origin + n * vc + e)].point());
    for (int e = n; e > 0; --e)
        border.append(vp[size_t(origin + e * vc)].point());
    // A polyline does not close itself, so the first point is repeated.
    border.append(border.front());
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(border.constData(), int(border.size()));
    // A marked point is drawn with each cell that touches it. Drawn once, it would be partly
    // covered by the fill of a neighbouring cell painted later; a nearer fold of the surface can
    // still hide it.
    const int points[4][2] = {{row, col}, {row, col + 1}, {row + 1, col + 1}, {row + 1, col}};
    for (const auto &point : points) {
        const int kind = mesh.mark[size_t(point[0] * cols + point[1])];
        if (kind == 0)
            continue;
        const ScreenPoint &at = vp[size_t(point[0] * n * vc + point[1] * n)];
        painter->setPen(markerOutline);
        painter->setBrush(QColor(kind > 0 ? 0x3D8BFF : 0xFF3B30));
        painter->drawEllipse(at.point(), 4.6, 4.6);
    }
}

// A sub-quad's fill: its colour along the value gradient between its lowest
// and highest corner, or the colour of its first corner when flat.
QBrush SurfacePlot::cellFill(const std::vector<double> &vz, const std::vector<ScreenPoint> &vp,
                             const int (&corners)[4]) const
{
    int lo = 0;
    int hi = 0;
    // The comparisons are strict, so among equal corners the first is kept.
    for (int q = 1; q < 4; ++q) {
        if (vz[size_t(corners[q])] < vz[size_t(corners[lo])])
            lo = q;
        if (vz[size_t(corners[q])] > vz[size_t(corners[hi])])
            hi = q;
    }
    const ScreenPoint &pl = vp[size_t(corners[lo])];
    const ScreenPoint &ph = vp[size_t(corners[hi])];
    const double zl = vz[size_t(corners[lo])];
    const double zh = vz[size_t(corners[hi])];
    // The negated test also sends a NaN difference to the plain colour. Two corners on the same
    // screen point are handled here too, as a gradient between them would have no direction.
    if (!(zh - zl > 1e-9) || (pl.x == ph.x && pl.y == ph.y))
        return colorOf(vz[size_t(corners[0])]);
    // The legend is sampled at quarters of the value span, so colours between those of the two
    // corners appear as well: from 10 to 30 the samples are 10, 15, 20, 25 and 30.
    QColor stops[5];
    for (int g = 0; g <= 4; ++g)
        stops[g] = colorOf(zl + (zh - zl) * g / 4);
    // Stops of one colour draw as that colour alone.
    if (stops[1] == stops[0] && stops[2] == stops[0] && stops[3] == stops[0] && stops[4] == stops[0])
        return stops[0];
    // The gradient uses the same coordinates as the polygon it fills, so it follows the painter's
    // scaling with it.
    QLinearGradient gradient(pl.point(), ph.point());
    for (int g = 0; g <= 4; ++g)
        gradient.setColorAt(g / 4.0, stops[g]);
    return gradient;
}

// Value labels on the outer edge farther left on screen, axis values and
// names. They are placed in that order, and one that would overlap a label
// placed before it is left out: where the axes meet at a corner, the first
// value of one axis gives way to the other's.
std::vector<SurfacePlot::AxisLabel> SurfacePlot::axisLabels() const
{
    std::vector<AxisLabel> placed;
    // Turns the aligned baseline position into a rectangle with a fixed left edge, and keeps the
    // label only if that rectangle is free.
    const auto place = [&placed](const QString &text, double x, double y, Qt::Alignment align,
                                 const QColor &color = QColor(0xB8, 0xBC, 0xC4), int pixelSize = 11) {
        const QFontMetricsF metrics(labelFont(pixelSize));
        const double width = metrics.horizontalAdvance(text);
        if (align & Qt::AlignHCenter)
            x -= width / 2;
        else if (align & Qt::AlignRight)
            x -= width;
        // y is the baseline, so the rectangle starts one ascent above it; paintLabels() adds the
        // ascent back.
        const QRectF rect(x, y - metrics.ascent(), width, metrics.ascent() + metrics.descent());
        // Two pixels of air around each label.
        const QRectF room = rect.adjusted(-2, -2, 2, 2);
        for (const AxisLabel &other : placed) {
            if (room.intersects(other.rect))
                return;
        }
        placed.push_back({text, rect, color, pixelSize});
    };
    const Projection &p = m_projection;
    const double xBack = p.worldToScreen(0.5, 0, 0).depth > p.worldToScreen(-0.5, 0, 0).depth ? 0.5 : -0.5;
    const double zBack = p.worldToScreen(0, 0, 0.5).depth > p.worldToScreen(0, 0, -0.5).depth ? 0.5 : -0.5;
    const double xFront = -xBack;
    const double zFront = -zBack;
    const int rows = m_grid.rows;
    const int cols = m_grid.cols;
    // The value labels can stand at two uprights, the ones at the outer ends of the back walls.
    // The one with the smaller screen x is taken, which leaves the text room to its left.
    const ScreenPoint edgeA = p.worldToScreen(xBack, 0, zFront);
    const ScreenPoint edgeB = p.worldToScreen(xFront, 0, zBack);
    const double edgeX = edgeA.x < edgeB.x ? xBack : xFront;
    const double edgeZ = edgeA.x < edgeB.x ? zFront : zBack;
    for (double tick : niceTicks(m_grid.zMin, m_grid.zMax, 5)) {
        const ScreenPoint at = p.worldToScreen(edgeX, Projection::heightOf(tick, m_grid.zMin, m_grid.zMax), edgeZ);
        place(vl::fixedText(tick, m_decoration.zDigits), at.x - 8, at.y + 4, Qt::AlignRight);
    }
    // At most seven labels to an axis: 16 columns give ceil(15 / 6) = 3, so columns 0, 3, 6 … 15.
    // The last column gets one only when the step divides cols - 1; with 8 columns the step is 2
    // and the labels end at column 6.
    const int xStep = std::max(1, int(std::ceil((cols - 1) / 6.0)));
    const int yStep = std::max(1, int(std::ceil((rows - 1) / 6.0)));
    for (int c = 0; c < cols; c += xStep) {
        // The floor ends at 0.5 from the centre; 1.12 times that sets the values just outside its
        // front edge, and the names further down stand at 1.32, beyond the values.
        const ScreenPoint at = p.worldToScreen(double(c) / (cols - 1) - 0.5, 0, 1.12 * zFront);
        place(vl::fixedText(axisValue(m_decoration.x, c), m_decoration.xDigits), at.x, at.y + 10, Qt::AlignHCenter);
    }
    for (int r = 0; r < rows; r += yStep) {
        const ScreenPoint at = p.worldToScreen(1.12 * xFront, 0, 0.5 - double(r) / (rows - 1));
        place(vl::fixedText(axisValue(m_decoration.y, r), m_decoration.yDigits), at.x, at.y + 10, Qt::AlignHCenter);
    }
    const ScreenPoint xt = p.worldToScreen(0, 0, 1.32 * zFront);
    const ScreenPoint yt = p.worldToScreen(1.32 * xFront, 0, 0);
    place(m_xName, xt.x, xt.y + 12, Qt::AlignHCenter, QColor(0x3F, 0xD3, 0xE6), 12);
    place(m_yName, yt.x, yt.y + 12, Qt::AlignHCenter, QColor(0xE5, 0x7B, 0xD0), 12);
    return placed;
}

void SurfacePlot::paintLabels(QPainter *painter) const
{
    for (const AxisLabel &placed : axisLabels()) {
        const QFontMetricsF metrics(labelFont(placed.pixelSize));
        // The left edge is already worked out, so the text is drawn left-aligned and not shifted a
        // second time.
        label(painter, placed.text, placed.rect.left(), placed.rect.top() + metrics.ascent(), Qt::AlignLeft,
              placed.color, placed.pixelSize);
    }
}

// The selected points and the cursor ring.
void SurfacePlot::paintMarkers(QPainter *painter) const
{
    // These are drawn after the surface and without regard to depth, so a selected point stays
    // visible behind a ridge.
    const int count = m_grid.rows * m_grid.cols;
    painter->setPen(pen(Qt::white, 1));
    painter->setBrush(m_accentColor);
    for (int index : m_decoration.selected) {
        if (index < 0 || index >= count)
            continue;
        // Indexes run row by row: with 16 columns, index 35 is row 2, column 3.
        const ScreenPoint at =
            m_projection.project(m_grid, index / m_grid.cols, index % m_grid.cols, m_grid.z[size_t(index)]);
        painter->drawEllipse(at.point(), 3.5, 3.5);
    }
    const int cursor = m_decoration.cursor;
    // The cursor is -1 when the record has none, and an index beyond the grid is left out the same
    // way.
    if (cursor >= 0 && cursor < count) {
        const ScreenPoint at =
            m_projection.project(m_grid, cursor / m_grid.cols, cursor % m_grid.cols, m_grid.z[size_t(cursor)]);
        painter->setPen(pen(Qt::white, 2.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(at.point(), 7, 7);
    }
}

// The colour legend with the value range at its ends.
void SurfacePlot::paintLegend(QPainter *painter) const
{
    const QList<QColor> &legend = m_decoration.legend;
    // Three tenths of the width, at most 220, with 54 kept free at the right for the label of the
    // maximum: a width of 600 gives a bar of 180 starting at 366.
    const double lw = std::min(220.0, 0.3 * width());
    const double lx = width() - lw - 54;
    const QRectF bar(lx, 10, lw, 10);
    if (!legend.isEmpty()) {
        QLinearGradient gradient(lx, 0, lx + lw, 0);
        // A single colour goes to position 0, as dividing by size - 1 would be 0 / 0.
        for (qsizetype i = 0; i < legend.size(); ++i)
            gradient.setColorAt(legend.size() > 1 ? double(i) / double(legend.size() - 1) : 0, legend[i]);
        painter->fillRect(bar, gradient);
    }
    // The frame and the two range labels are drawn even when the legend has no colours.
    painter->setPen(pen(withAlpha(255, 255, 255, 0.35), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(bar);
    label(painter, vl::fixedText(m_grid.zMin, m_decoration.zDigits), lx - 6, 19, Qt::AlignRight, QColor(0xDD, 0xDD, 0xDD));
    label(painter, vl::fixedText(m_grid.zMax, m_decoration.zDigits), lx + lw + 6, 19, Qt::AlignLeft, QColor(0xDD, 0xDD, 0xDD));
}
