/*
 * Collects steep strokes as per-pixel coverage and paints them together in one colour. The caller
 * asks takes whether a stroke qualifies, passes it to add, and calls draw once per colour. add
 * splits a stroke into its end rows, handled by coverRow, and runs of whole rows, handled by
 * coverRows; both multiply into m_clear and widen the touched rectangle through touch. draw turns
 * that rectangle into pixels and resets it, so its cost follows the touched area and not the
 * target's size.
 */
#include "datalog/SteepStrokes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Strokes that move sideways more than this per row are left to the painter.
constexpr double kSteepest = 0.25;
constexpr double kShortest = 2.0;

// A premultiplied pixel scaled by a coverage of 0 to 255, rounded as the
// raster painter rounds a solid colour's partly covered pixels.
QRgb scaled(QRgb pixel, uint coverage)
{
    // Two channels are scaled at once, each with 16 bits of room. The largest sum, 65025 + 254 +
    // 128 = 65407, still fits, so nothing carries into the neighbour. A channel of 200 at coverage
    // 128 gives 25600 + 100 + 128, and shifted down by 8 that is 100.
    quint32 low = (pixel & 0xff00ff) * coverage;
    low = ((low + ((low >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 high = ((pixel >> 8) & 0xff00ff) * coverage;
    high = (high + ((high >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return low | high;
}

} // namespace

// m_clear is sized from m_width and m_height, so these must stay declared before it. The touched
// rectangle starts out inverted, which means empty.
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
    // A rise of 8 rows allows 2 pixels sideways; NaN coordinates fail the comparisons and are not
    // taken.
    return rise >= kShortest && std::fabs(b.x() - a.x()) <= rise * kSteepest;
}

void SteepStrokes::add(const QPointF &a, const QPointF &b, double width)
{
    const QPointF &upper = a.y() <= b.y() ? a : b;
    const QPointF &lower = a.y() <= b.y() ? b : a;
    const double top = upper.y();
    const double bottom = lower.y();
    // A stroke without height would divide by zero in the slope below.
    if (!(bottom > top) || !std::isfinite(top) || !std::isfinite(bottom) || !std::isfinite(upper.x())
        || !std::isfinite(lower.x()))
        return;
    const int firstRow = int(std::max(0.0, std::floor(top)));
    const int endRow = int(std::min(double(m_height), std::ceil(bottom)));
    if (firstRow >= endRow)
        return;
    Stroke stroke;
    stroke.top = top;
    stroke.bottom = bottom;
    stroke.slope = (lower.x() - upper.x()) / (bottom - top);
    // The stroke's width along a row.
    stroke.half = width / 2 * std::sqrt(1 + stroke.slope * stroke.slope);
    stroke.x = upper.x();
    // The first and the last row may be covered in part; the rows between
    // are covered whole, and per column their coverage changes linearly
    // between the rows where an edge of the stroke crosses a side of the
    // column.
    coverRow(stroke, firstRow);
    // Every row must be multiplied in once only, so a stroke within a single row skips this. From
    // 1.5 to 5.25, rows 1 and 5 are covered in part here and rows 2 to 4 are left for the runs
    // below.
    if (endRow - 1 > firstRow)
        coverRow(stroke, endRow - 1);
    const int from = firstRow + 1;
    const int to = endRow - 1;
    if (from >= to)
        return;
    const double left0 = stroke.centreAt(from + 0.5) - stroke.half;
    const double left1 = stroke.centreAt(to - 0.5) - stroke.half;
    const int firstColumn = int(std::max(0.0, std::floor(std::min(left0, left1))));
    const int lastColumn = int(std::min(double(m_width - 1), std::floor(std::max(left0, left1) + 2 * stroke.half)));
    for (int column = firstColumn; column <= lastColumn; ++column) {
        double cuts[4];
        int count = 0;
        if (stroke.slope != 0) {
            // The row (as a centre) at which an edge meets a side.
            for (const double edge : {-stroke.half, stroke.half}) {
                for (const double side : {double(column), column + 1.0})
                    cuts[count++] = (side - edge - stroke.x) / stroke.slope + top - 0.5;
            }
            std::sort(cuts, cuts + count);
        }
        int start = from;
        for (int i = 0; i <= count && start < to; ++i) {
            // Rounding up gives the first row whose centre is at or past the crossing, and
            // clamping merges crossings outside the run. With top 0, x 5, slope 0.1 and half 0.5,
            // the right edge meets side 6 at 4.5, so a new run starts at row 5.
            const int end = i < count ? int(std::clamp(std::ceil(cuts[i]), double(start), double(to))) : to;
            if (end > start)
                coverRows(stroke, column, start, end);
            start = end;
        }
    }
}

double SteepStrokes::Stroke::coverage(int column, double centre) const
{
    // The overlap of the column with the stroke's span, negative when they are apart. Centre 5.2
    // with half 0.5 covers 0.7 of column 5 and 0.3 of column 4.
    return std::clamp(std::min(column + 1.0, centre + half) - std::max(double(column), centre - half), 0.0, 1.0);
}

void SteepStrokes::touch(int column, int firstRow, int endRow)
{
    m_left = std::min(m_left, column);
    m_right = std::max(m_right, column);
    m_top = std::min(m_top, firstRow);
    m_bottom = std::max(m_bottom, endRow - 1);
}

void SteepStrokes::coverRow(const Stroke &stroke, int row)
{
    const double from = std::max(double(row), stroke.top);
    const double to = std::min(row + 1.0, stroke.bottom);
    const double share = std::clamp(to - from, 0.0, 1.0);
    // The centre is taken halfway down the covered part of the row, not at the row's middle, to
    // suit a stroke that starts or ends inside it.
    const double centre = stroke.centreAt((from + to) / 2);
    const int firstColumn = int(std::max(0.0, std::floor(centre - stroke.half)));
    const int lastColumn = int(std::min(double(m_width - 1), std::floor(centre + stroke.half)));
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const double coverage = stroke.coverage(column, centre) * share;
        if (coverage <= 0)
            continue;
        touch(column, row, row + 1);
        // Multiplying blends strokes as if painted one after another: two of half coverage leave
        // 0.25 of the background.
        m_clear[size_t(column) * size_t(m_height) + size_t(row)] *= float(1 - coverage);
    }
}

void SteepStrokes::coverRows(const Stroke &stroke, int column, int firstRow, int endRow)
{
    const double first = stroke.coverage(column, stroke.centreAt(firstRow + 0.5));
    const double last = stroke.coverage(column, stroke.centreAt(endRow - 0.5));
    // Coverage is linear within a run, so zero at both ends means zero throughout.
    if (first <= 0 && last <= 0)
        return;
    touch(column, firstRow, endRow);
    float *pixels = m_clear.data() + size_t(column) * size_t(m_height);
    const int rows = endRow - firstRow;
    if (rows == 1) {
        pixels[firstRow] *= float(1 - first);
        return;
    }
    const float keep = float(1 - first);
    // Coverage from 0.2 to 0.8 over 4 rows gives a step of -0.2 and factors 0.8, 0.6, 0.4, 0.2.
    // The single row was handled above because it would divide by zero here.
    const float step = float((first - last) / (rows - 1));
    for (int i = 0; i < rows; ++i)
        pixels[firstRow + i] *= keep + step * float(i);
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
    // A few rows at a time, so that both the columns read and the rows
    // written stay in the cache.
    constexpr int kBlock = 16;
    QRgb *lines[kBlock];
    for (int block = m_top; block <= m_bottom; block += kBlock) {
        const int rows = std::min(kBlock, m_bottom + 1 - block);
        for (int i = 0; i < rows; ++i)
            lines[i] = reinterpret_cast<QRgb *>(m_layer.scanLine(block + i));
        for (int column = m_left; column <= m_right; ++column) {
            float *clear = m_clear.data() + size_t(column) * height + size_t(block);
            for (int i = 0; i < rows; ++i) {
                // Each pixel of the touched rectangle is overwritten, so leftovers of an earlier
                // draw in m_layer do not show; outside it the layer is not valid and must not be
                // drawn.
                lines[i][column] = shades[int((1.0f - clear[i]) * 255.0f + 0.5f)];
                clear[i] = 1.0f;
            }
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
