#include "toothlogger/LaneTrace.h"

#include <algorithm>
#include <cmath>

using vl::toothlog::CompositeEntry;

namespace {

constexpr double kEdge = 2; // pixels

// Collects the level changes of one pixel column and adds them to the line
// when the next column begins: one change as it is, several as a bar from
// the first to the last.
class ColumnLine
{
public:
    ColumnLine(QList<QPointF> &line, double highY, double lowY) : m_line(line), m_highY(highY), m_lowY(lowY) {}

    void change(double x, bool before, bool after)
    {
        const double column = std::floor(x);
        if (m_count > 0 && column != m_column)
            flush();
        if (m_count == 0) {
            m_column = column;
            m_first = x;
            m_before = before;
        }
        m_last = x;
        m_after = after;
        ++m_count;
    }

    void flush()
    {
        if (m_count == 0)
            return;
        m_line.append(QPointF(m_first, y(m_before)));
        m_line.append(QPointF(m_first, y(!m_before)));
        if (m_count > 1) {
            m_line.append(QPointF(m_last, y(!m_before)));
            if (m_after == m_before)
                m_line.append(QPointF(m_last, y(m_after)));
        }
        m_count = 0;
    }

private:
    double y(bool high) const { return high ? m_highY : m_lowY; }

    QList<QPointF> &m_line;
    double m_highY;
    double m_lowY;
    double m_column = 0;
    double m_first = 0;
    double m_last = 0;
    bool m_before = false;
    bool m_after = false;
    int m_count = 0;
};

// The high stretches; one that begins less than a pixel after the previous
// one ended continues it.
class HighSpans
{
public:
    explicit HighSpans(QList<double> &spans) : m_spans(spans) {}

    void rise(double x)
    {
        if (m_spans.size() >= 2 && x - m_spans.constLast() < 1.0) {
            m_start = m_spans.at(m_spans.size() - 2);
            m_spans.resize(m_spans.size() - 2);
        } else {
            m_start = x;
        }
    }

    void fall(double x) { m_spans << m_start << x; }

private:
    QList<double> &m_spans;
    double m_start = 0;
};

} // namespace

LaneTrace buildLaneTrace(const QList<CompositeEntry> &entries, unsigned bit, const LaneGeometry &geometry)
{
    LaneTrace trace;
    const qsizetype n = entries.size();
    if (n == 0 || bit > 7 || !(geometry.visibleSpan > 0) || !(geometry.width > 0)
        || !std::isfinite(geometry.rangeStart) || !std::isfinite(geometry.visibleSpan))
        return trace;
    const quint8 mask = quint8(1U << bit);
    const quint64 base = entries.constFirst().time;
    const double scale = geometry.width / geometry.visibleSpan;
    auto relative = [&](qsizetype i) { return double(entries.at(i).time - base); };
    // Points beyond the edges are drawn at the edges: the lines that leave
    // the window look the same, and the painter never meets huge numbers.
    auto xOf = [&](qsizetype i) {
        return std::clamp((relative(i) - geometry.rangeStart) * scale, -kEdge, geometry.width + kEdge);
    };

    // Only the entries in the window matter, with the one before it (its
    // level reaches into the window) and the one after it.
    qsizetype first = 0;
    qsizetype last = n - 1;
    const auto byTime = [](const CompositeEntry &a, const CompositeEntry &b) { return a.time < b.time; };
    if (std::is_sorted(entries.cbegin(), entries.cend(), byTime)) {
        const double windowEnd = geometry.rangeStart + geometry.visibleSpan;
        const auto begin = std::partition_point(entries.cbegin(), entries.cend(), [&](const CompositeEntry &e) {
            return double(e.time - base) <= geometry.rangeStart;
        });
        const auto end = std::partition_point(entries.cbegin(), entries.cend(), [&](const CompositeEntry &e) {
            return double(e.time - base) < windowEnd;
        });
        first = std::max<qsizetype>(0, (begin - entries.cbegin()) - 1);
        last = std::min<qsizetype>(n - 1, end - entries.cbegin());
    }

    trace.line.reserve(qsizetype(std::min(4.0 * geometry.width + 8, double(4 * (last - first) + 8))));
    ColumnLine line(trace.line, geometry.highY, geometry.lowY);
    HighSpans spans(trace.highSpans);
    bool level = (entries.at(first).flags & mask) != 0;
    const double startX = xOf(first);
    trace.line.append(QPointF(startX, level ? geometry.highY : geometry.lowY));
    if (level)
        spans.rise(startX);
    for (qsizetype i = first + 1; i <= last; ++i) {
        const bool high = (entries.at(i).flags & mask) != 0;
        if (high == level)
            continue;
        const double x = xOf(i);
        line.change(x, level, high);
        if (high)
            spans.rise(x);
        else
            spans.fall(x);
        level = high;
    }
    line.flush();
    const double endX = xOf(last);
    trace.line.append(QPointF(endX, level ? geometry.highY : geometry.lowY));
    if (level)
        spans.fall(endX);
    return trace;
}

QList<QRectF> laneStrokes(const QList<QPointF> &line, double lineWidth)
{
    QList<QRectF> rects;
    const double half = lineWidth / 2;
    QRectF block;
    auto within = [](double value, double low, double high) { return value >= low - 1e-9 && value <= high + 1e-9; };
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1);
        const QPointF b = line.at(i);
        if (a == b)
            continue;
        const QRectF piece = QRectF(QPointF(std::min(a.x(), b.x()) - half, std::min(a.y(), b.y()) - half),
                                    QPointF(std::max(a.x(), b.x()) + half, std::max(a.y(), b.y()) + half));
        if (!block.isNull()) {
            // A piece inside the block's height that starts in it and reaches
            // at most a pixel beyond it widens it.
            const bool inside = within(piece.top(), block.top(), block.bottom())
                                && within(piece.bottom(), block.top(), block.bottom());
            if (inside && piece.left() <= block.right() + 1e-9 && piece.right() <= block.right() + 1.0) {
                block.setRight(std::max(block.right(), piece.right()));
                continue;
            }
            // An upright piece of the same height a pixel or less on.
            const bool sameHeight = std::abs(piece.top() - block.top()) < 1e-9
                                    && std::abs(piece.bottom() - block.bottom()) < 1e-9;
            if (sameHeight && piece.left() <= block.right() + 1.0 && piece.right() >= block.right()) {
                block.setRight(piece.right());
                continue;
            }
            rects.append(block);
        }
        block = piece;
    }
    if (!block.isNull())
        rects.append(block);
    return rects;
}
