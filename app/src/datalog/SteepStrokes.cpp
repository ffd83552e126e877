#include "datalog/SteepStrokes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The stroke's centre moves at most this far across one band of rows that is
// covered as if it were upright.
constexpr double kBandDrift = 1.0 / 32;
// Strokes that move sideways more than this per row are left to the painter.
constexpr double kSteepest = 0.25;
constexpr double kShortest = 2.0;

// A premultiplied pixel scaled by a coverage of 0 to 255, rounded as the
// raster painter rounds a solid colour's partly covered pixels.
QRgb scaled(QRgb pixel, uint coverage)
{
    quint32 low = (pixel & 0xff00ff) * coverage;
    low = ((low + ((low >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 high = ((pixel >> 8) & 0xff00ff) * coverage;
    high = (high + ((high >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return low | high;
}

} // namespace

SteepStrokes::SteepStrokes(QSize pixels)
    : m_width(std::max(0, pixels.width())),
      m_height(std::max(0, pixels.height())),
      m_clear(size_t(m_width) * size_t(m_height), 1.0f),
      m_left(m_width),
      m_top(m_height)
{
}

bool SteepStrokes::takes(const QPointF &a, const QPointF &b)
{
    const double rise = std::fabs(b.y() - a.y());
    return rise >= kShortest && std::fabs(b.x() - a.x()) <= rise * kSteepest;
}

void SteepStrokes::add(const QPointF &a, const QPointF &b, double width)
{
    const QPointF &upper = a.y() <= b.y() ? a : b;
    const QPointF &lower = a.y() <= b.y() ? b : a;
    const double top = upper.y();
    const double bottom = lower.y();
    if (!(bottom > top) || !std::isfinite(top) || !std::isfinite(bottom) || !std::isfinite(upper.x())
        || !std::isfinite(lower.x()))
        return;
    const int firstRow = int(std::max(0.0, std::floor(top)));
    const int endRow = int(std::min(double(m_height), std::ceil(bottom)));
    if (firstRow >= endRow)
        return;
    const double slope = (lower.x() - upper.x()) / (bottom - top);
    // The stroke's width along a row.
    const double half = width / 2 * std::sqrt(1 + slope * slope);
    const int band = slope == 0 ? endRow - firstRow : std::max(1, int(kBandDrift / std::fabs(slope)));
    for (int row = firstRow; row < endRow; row += band) {
        const int end = std::min(endRow, row + band);
        const double middle = (std::max(double(row), top) + std::min(double(end), bottom)) / 2;
        const double centre = upper.x() + (middle - top) * slope;
        const double left = centre - half;
        const double right = centre + half;
        const int firstColumn = int(std::max(0.0, std::floor(left)));
        const int lastColumn = int(std::min(double(m_width - 1), std::floor(right)));
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const double coverage = std::min(column + 1.0, right) - std::max(double(column), left);
            if (coverage > 0)
                cover(column, row, end, top, bottom, std::min(coverage, 1.0));
        }
    }
}

void SteepStrokes::cover(int column, int firstRow, int endRow, double top, double bottom, double coverage)
{
    m_left = std::min(m_left, column);
    m_right = std::max(m_right, column);
    m_top = std::min(m_top, firstRow);
    m_bottom = std::max(m_bottom, endRow - 1);
    float *pixels = m_clear.data() + size_t(column) * size_t(m_height);
    // The end rows of the stroke are covered in part.
    auto share = [&](int row) {
        return std::clamp(std::min(row + 1.0, bottom) - std::max(double(row), top), 0.0, 1.0);
    };
    int row = firstRow;
    pixels[row] *= float(1 - coverage * share(row));
    ++row;
    const int last = endRow - 1;
    const float keep = float(1 - coverage);
    for (; row < last; ++row)
        pixels[row] *= keep;
    if (row == last)
        pixels[row] *= float(1 - coverage * share(row));
}

void SteepStrokes::draw(QPainter &painter, const QColor &color)
{
    if (m_left > m_right)
        return;
    if (m_layer.size() != QSize(m_width, m_height))
        m_layer = QImage(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    const QRgb solid = qPremultiply(color.rgba());
    QRgb shades[256];
    for (uint i = 0; i < 256; ++i)
        shades[i] = scaled(solid, i);
    const size_t height = size_t(m_height);
    for (int row = m_top; row <= m_bottom; ++row) {
        auto *line = reinterpret_cast<QRgb *>(m_layer.scanLine(row));
        float *clear = m_clear.data() + size_t(m_left) * height + size_t(row);
        for (int column = m_left; column <= m_right; ++column, clear += height) {
            line[column] = shades[int((1.0f - *clear) * 255.0f + 0.5f)];
            *clear = 1.0f;
        }
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect touched(m_left, m_top, m_right - m_left + 1, m_bottom - m_top + 1);
    painter.drawImage(touched.topLeft(), m_layer, touched);
    painter.restore();
    m_left = m_width;
    m_right = -1;
    m_top = m_height;
    m_bottom = -1;
}
