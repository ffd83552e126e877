/*
 * Paints one channel of the logger's current entries over a time window, back to front: grid,
 * shaded high stretches, level line, gap marks. Setters store a value and emit lookChanged or
 * windowChanged, which the constructor's connections turn into repaints; a new frame from the
 * logger repaints as well. paint() computes the geometry afresh through buildLaneTrace() and
 * laneStrokes(), so no derived shape can go stale between calls.
 */
#include "toothlogger/ToothLanePlot.h"

#include "toothlogger/LaneTrace.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

constexpr double kLevelInset = 12;   // from the lane's top and bottom to the levels
constexpr double kGridInset = 4;
constexpr double kGapInset = 2;
constexpr double kHighOpacity = 0.14;
constexpr double kLineWidth = 1.5;
constexpr double kGapWidth = 2;
constexpr int kMaxGridLines = 1000;

} // namespace

ToothLanePlot::ToothLanePlot(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ToothLanePlot::lookChanged, this, [this] { update(); });
    connect(this, &ToothLanePlot::windowChanged, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

// A setter called with the value already held emits nothing, so bindings that re-evaluate to the
// same result cause no repaint.
template <typename T>
void ToothLanePlot::assign(T &member, const T &value, void (ToothLanePlot::*changed)())
{
    if (member == value)
        return;
    member = value;
    emit(this->*changed)();
}

void ToothLanePlot::setLogger(ToothLoggerController *logger)
{
    if (m_logger == logger)
        return;
    // The old logger must be let go first, or its frames would go on repainting this item.
    disconnect(m_frameConnection);
    m_logger = logger;
    if (logger)
        m_frameConnection = connect(logger, &ToothLoggerController::frameChanged, this, [this] { update(); });
    emit lookChanged();
}

void ToothLanePlot::setBit(int bit)
{
    assign(m_bit, bit, &ToothLanePlot::lookChanged);
}

void ToothLanePlot::setRangeStart(double value)
{
    assign(m_rangeStart, value, &ToothLanePlot::windowChanged);
}

void ToothLanePlot::setVisibleSpan(double value)
{
    assign(m_visibleSpan, value, &ToothLanePlot::windowChanged);
}

void ToothLanePlot::setGridStep(double value)
{
    assign(m_gridStep, value, &ToothLanePlot::windowChanged);
}

void ToothLanePlot::setGapTimes(const QVariantList &value)
{
    assign(m_gapTimes, value, &ToothLanePlot::lookChanged);
}

void ToothLanePlot::setColor(const QColor &value)
{
    assign(m_color, value, &ToothLanePlot::lookChanged);
}

void ToothLanePlot::setGridColor(const QColor &value)
{
    assign(m_gridColor, value, &ToothLanePlot::lookChanged);
}

void ToothLanePlot::setGapColor(const QColor &value)
{
    assign(m_gapColor, value, &ToothLanePlot::lookChanged);
}

void ToothLanePlot::setTextColor(const QColor &value)
{
    assign(m_textColor, value, &ToothLanePlot::lookChanged);
}

void ToothLanePlot::setFontPixelSize(int value)
{
    assign(m_fontPixelSize, value, &ToothLanePlot::lookChanged);
}

void ToothLanePlot::setEmptyText(const QString &value)
{
    assign(m_emptyText, value, &ToothLanePlot::lookChanged);
}

void ToothLanePlot::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    // Reset before the early returns, so a paint that draws no trace reports 0 rather than the
    // last figures.
    m_paintedPoints = 0;
    m_paintedRects = 0;
    // The negated comparison refuses NaN too, before the division by the span.
    if (w <= 0 || h <= 0 || !(m_visibleSpan > 0) || !std::isfinite(m_rangeStart))
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double scale = w / m_visibleSpan;

    // Bounds the loop: a span of 10000 with a step of 5 would mean 2000 lines, so no grid is
    // drawn.
    if (m_gridStep > 0 && m_visibleSpan / m_gridStep <= kMaxGridLines) {
        painter->setPen(QPen(m_gridColor, 1));
        // Begins at the first multiple of the step inside the window: start 1250 and step 500 give
        // ceil(2.5) × 500 = 1500.
        for (double t = std::ceil(m_rangeStart / m_gridStep) * m_gridStep; t <= m_rangeStart + m_visibleSpan;
             t += m_gridStep) {
            // The half pixel centres the one-pixel pen on a pixel column; on a whole coordinate
            // antialiasing would spread it over two.
            const double x = std::round((t - m_rangeStart) * scale) + 0.5;
            painter->drawLine(QPointF(x, kGridInset), QPointF(x, h - kGridInset));
        }
    }

    static const QList<vl::toothlog::CompositeEntry> none;
    const QList<vl::toothlog::CompositeEntry> &entries = m_logger ? m_logger->currentEntries() : none;
    if (entries.isEmpty()) {
        QFont font = painter->font();
        font.setPixelSize(m_fontPixelSize);
        painter->setFont(font);
        painter->setPen(m_textColor);
        painter->drawText(QRectF(0, 0, w, h), Qt::AlignCenter, m_emptyText);
        return;
    }

    const double highY = kLevelInset;
    const double lowY = h - kLevelInset;
    const LaneTrace trace =
        buildLaneTrace(entries, unsigned(m_bit), {m_rangeStart, m_visibleSpan, w, highY, lowY});
    painter->save();
    // Trace points may lie 2 pixels outside the item, and strokes have width, so both are cut off
    // at its edges.
    painter->setClipRect(QRectF(0, 0, w, h));
    // The shading on whole pixels, in one call: many small translucent
    // fills cost far more than they show.
    QColor shade = m_color;
    shade.setAlphaF(float(kHighOpacity));
    QList<QRect> shaded;
    shaded.reserve(trace.highSpans.size() / 2);
    for (qsizetype i = 0; i + 1 < trace.highSpans.size(); i += 2) {
        const int left = int(std::lround(std::max(0.0, trace.highSpans.at(i))));
        const int right = int(std::lround(std::min(w, trace.highSpans.at(i + 1))));
        if (right <= left)
            continue;
        // QRect::right() is the last pixel inside, one less than the end: 10 to 14 has right() 13,
        // so a stretch from 14 to 20 joins it and sets 19. Joining also keeps the translucent
        // colour from being laid twice on a pixel.
        if (!shaded.isEmpty() && shaded.constLast().right() + 1 >= left)
            shaded.last().setRight(right - 1);
        else
            shaded.append(QRect(left, int(highY), right - left, int(lowY - highY)));
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(shade);
    painter->drawRects(shaded.constData(), int(shaded.size()));
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QList<QRectF> strokes = laneStrokes(trace.line, kLineWidth);
    // Qt::NoPen is still in force here; an outline would thicken the line beyond kLineWidth.
    painter->setBrush(m_color);
    painter->drawRects(strokes.constData(), int(strokes.size()));
    m_paintedPoints = trace.line.size();
    m_paintedRects = strokes.size();
    painter->setPen(QPen(m_gapColor, kGapWidth));
    for (const QVariant &gap : std::as_const(m_gapTimes)) {
        const double x = (gap.toDouble() - m_rangeStart) * scale;
        if (x >= 0 && x <= w)
            painter->drawLine(QPointF(x, kGapInset), QPointF(x, h - kGapInset));
    }
    painter->restore();
}
