/*
 * Keeps a time-ordered history of samples and draws it as scrolling traces. setLines fixes how
 * many lines there are and, through reset, sizes the per-line ranges and seen extremes that
 * appendSample and computeRange index. Setters and appendSample change state and request a repaint
 * where one is needed; paint turns that state into pixels, either by fullRedraw or by shifting the
 * cached image and calling drawFrom for the newest samples. Whatever alters pixels already in the
 * cache must set m_needsFullRedraw, since a scroll leaves those pixels as they are.
 */
#include "datalog/LiveGraphPlot.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

LiveGraphPlot::LiveGraphPlot(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

double LiveGraphPlot::nowMs()
{
    static const qint64 startWallMs = QDateTime::currentMSecsSinceEpoch();
    static const QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return double(startWallMs) + double(steady.nsecsElapsed()) / 1e6;
}

void LiveGraphPlot::setViewEnd(double value)
{
    if (value == m_viewEnd)
        return;
    // The cache keeps nothing that has scrolled out on the left, so a step back in time needs a
    // new image.
    if (value < m_viewEnd)
        m_needsFullRedraw = true;
    m_viewEnd = value;
    update();
    emit viewEndChanged();
}

void LiveGraphPlot::setWindowMs(double value)
{
    // The negated test turns away NaN as well as zero and negative widths; paint divides by this
    // value.
    if (value == m_windowMs || !(value > 0))
        return;
    m_needsFullRedraw = true;
    m_windowMs = value;
    update();
    emit windowMsChanged();
}

void LiveGraphPlot::setHistoryMs(double value)
{
    if (value == m_historyMs)
        return;
    m_historyMs = value;
    emit historyChanged();
}

void LiveGraphPlot::setSampleLimit(int value)
{
    if (value == m_sampleLimit)
        return;
    m_sampleLimit = value;
    emit historyChanged();
}

void LiveGraphPlot::setLines(const QVariantList &value)
{
    m_lines = value;
    m_setups.clear();
    for (const QVariant &entry : value) {
        const QVariantMap map = entry.toMap();
        LineSetup setup;
        setup.min = map.value(QStringLiteral("min")).toDouble();
        setup.max = map.value(QStringLiteral("max")).toDouble();
        setup.autoMin = map.value(QStringLiteral("autoMin")).toBool();
        setup.autoMax = map.value(QStringLiteral("autoMax")).toBool();
        setup.available = map.value(QStringLiteral("available")).toBool();
        m_setups.append(setup);
    }
    // The old samples hold one value per old line, so the history goes, and m_ranges and m_seen
    // are rebuilt to match m_setups.
    reset();
    emit linesChanged();
}

QVariantList LiveGraphPlot::ranges() const
{
    QVariantList list;
    for (const LineRange &range : m_ranges) {
        QVariantMap map{{QStringLiteral("min"), range.min}, {QStringLiteral("max"), range.max}};
        if (range.live) {
            map.insert(QStringLiteral("actualMin"), range.actualMin);
            map.insert(QStringLiteral("actualMax"), range.actualMax);
            map.insert(QStringLiteral("live"), true);
        }
        list.append(map);
    }
    return list;
}

void LiveGraphPlot::setPendingGap(bool value)
{
    if (value == m_pendingGap)
        return;
    m_pendingGap = value;
    emit pendingGapChanged();
}

void LiveGraphPlot::setColors(const QVariantList &value)
{
    m_colors = value;
    m_lineColors.clear();
    for (const QVariant &entry : value)
        m_lineColors.append(entry.metaType() == QMetaType::fromType<QColor>() ? entry.value<QColor>()
                                                                               : QColor(entry.toString()));
    m_needsFullRedraw = true;
    update();
    emit colorsChanged();
}

void LiveGraphPlot::setSelectedLine(int value)
{
    if (value == m_selectedLine)
        return;
    m_selectedLine = value;
    m_needsFullRedraw = true;
    update();
    emit selectedLineChanged();
}

// Widens the seen extremes by a tenth of their span on each autoscaled side, so that a slowly
// growing signal does not force a full redraw with every sample. With both sides automatic, seen
// values of 10 to 20 give a range of 9 to 21, which then holds until a value passes it.
void LiveGraphPlot::computeRange(int line)
{
    const LineSetup &setup = m_setups[line];
    const double seenMin = m_seen[line].first;
    const double seenMax = m_seen[line].second;
    const double pad = (seenMax - seenMin) * 0.1;
    double low = setup.autoMin ? seenMin - pad : setup.min;
    double high = setup.autoMax ? seenMax + pad : setup.max;
    // A flat signal, or a fixed bound on the wrong side of the data, leaves no span. A fixed
    // minimum stays and the maximum moves; otherwise a fixed maximum stays. With both automatic, a
    // constant 100 gives a step of 5 and a range of 95 to 105, while a constant 2 gets the least
    // step of 1 and a range of 1 to 3.
    if (low >= high) {
        const double step = qMax(std::fabs(seenMin) * 0.05, 1.0);
        if (!setup.autoMin) {
            high = low + step;
        } else if (!setup.autoMax) {
            low = high - step;
        } else {
            low = seenMin - step;
            high = seenMax + step;
        }
    }
    m_ranges[line] = {low, high, seenMin, seenMax, true};
}

bool LiveGraphPlot::appendSample(double time, QVariantList values)
{
    // Times must grow, because firstAtOrAfter, valueAt and drawFrom find samples by binary search.
    // A refused sample changes nothing, not even the pending gap.
    if (!std::isfinite(time) || (!m_samples.empty() && time <= m_samples.back().time))
        return false;
    const qsizetype lineCount = m_setups.size();
    Sample sample{time, QList<double>(lineCount, kNaN)};
    bool rangeChanged = false;
    for (qsizetype i = 0; i < lineCount; ++i) {
        if (!m_setups[i].available || i >= values.size())
            continue;
        const QVariant &entry = values[i];
        if (entry.isNull() || !entry.isValid())
            continue;
        bool ok = false;
        const double v = entry.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            continue;
        sample.values[i] = v;
        m_seen[i].first = qMin(v, m_seen[i].first);
        m_seen[i].second = qMax(v, m_seen[i].second);
        const LineRange &range = m_ranges[i];
        // Only a line's first value or one past an autoscaled bound recomputes the range; a value
        // past a fixed bound simply runs off the plot.
        if (!range.live || (m_setups[i].autoMin && v < range.min) || (m_setups[i].autoMax && v > range.max)) {
            computeRange(int(i));
            rangeChanged = true;
        }
    }
    // A sample of NaNs just before the new one makes drawFrom break the line there. An empty
    // history has nothing to break, so only the flag is cleared.
    if (m_pendingGap) {
        if (!m_samples.empty())
            m_samples.push_back({time - 0.01, QList<double>(lineCount, kNaN)});
        m_pendingGap = false;
        emit pendingGapChanged();
    }
    m_samples.push_back(std::move(sample));
    // For age, the front goes only when the sample after it is too old as well, so that one sample
    // from before the cutoff remains for the trace to start from. With a cutoff of 10000 and
    // samples at 9000, 9500 and 10500, only 9000 is dropped. The sample limit counts gap samples
    // too.
    while (qsizetype(m_samples.size()) > m_sampleLimit
           || (m_samples.size() >= 2 && m_samples[1].time < time - m_historyMs))
        m_samples.pop_front();
    // An ordinary sample asks for no repaint and shows once the view end moves on. A new range
    // moves what is already drawn, so the whole image must be redone.
    if (rangeChanged) {
        m_needsFullRedraw = true;
        update();
        emit rangesChanged();
    }
    return true;
}

void LiveGraphPlot::reset()
{
    m_samples.clear();
    m_ranges.clear();
    m_seen.clear();
    for (const LineSetup &setup : std::as_const(m_setups)) {
        m_ranges.append({setup.min, setup.max, kNaN, kNaN, false});
        // The inverted infinities let the first value set both extremes through qMin and qMax.
        m_seen.append({kInf, -kInf});
    }
    if (m_pendingGap) {
        m_pendingGap = false;
        emit pendingGapChanged();
    }
    m_needsFullRedraw = true;
    update();
    emit rangesChanged();
}

// Index of the oldest sample whose time is at least the given time.
qsizetype LiveGraphPlot::firstAtOrAfter(double time) const
{
    const auto found = std::lower_bound(m_samples.cbegin(), m_samples.cend(), time,
                                        [](const Sample &sample, double t) { return sample.time < t; });
    return found - m_samples.cbegin();
}

QVariant LiveGraphPlot::valueAt(int line, double time) const
{
    // The sample before the first later one is the newest at or before the given time: with
    // samples at 100 and 200, time 150 reads the one at 100 and time 99 gives an invalid QVariant.
    // A NaN there also gives an invalid one; older samples are not searched.
    const auto after = std::upper_bound(m_samples.cbegin(), m_samples.cend(), time,
                                        [](double t, const Sample &sample) { return t < sample.time; });
    if (after == m_samples.cbegin() || line < 0)
        return {};
    const Sample &sample = *(after - 1);
    if (line >= sample.values.size() || std::isnan(sample.values[line]))
        return {};
    return sample.values[line];
}

QVariantMap LiveGraphPlot::seen(int line) const
{
    const bool known = line >= 0 && line < m_seen.size();
    return {{QStringLiteral("min"), known ? m_seen[line].first : kInf},
            {QStringLiteral("max"), known ? m_seen[line].second : -kInf}};
}

QVariantList LiveGraphPlot::history() const
{
    QVariantList list;
    for (const Sample &sample : m_samples) {
        QVariantList values;
        for (const double v : sample.values)
            values.append(std::isnan(v) ? QVariant() : QVariant(v));
        list.append(QVariantMap{{QStringLiteral("time"), sample.time}, {QStringLiteral("values"), values}});
    }
    return list;
}

void LiveGraphPlot::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width())
        || !qFuzzyCompare(newGeometry.height(), oldGeometry.height())) {
        m_needsFullRedraw = true;
        update();
    }
}

void LiveGraphPlot::paint(QPainter *painter)
{
    if (width() < 1 || height() < 1 || m_samples.empty())
        return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize wanted(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (m_image.size() != wanted || m_image.devicePixelRatio() != dpr) {
        m_image = QImage(wanted, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(dpr);
        m_needsFullRedraw = true;
    }
    const double pxPerMs = width() / m_windowMs;
    if (m_needsFullRedraw) {
        fullRedraw(dpr, pxPerMs);
        m_needsFullRedraw = false;
    } else {
        // Scrolling goes by whole device pixels, rounded up, so that cached pixels can be copied
        // unchanged. At 0.05 px per ms and a ratio of 2, a pixel is 10 ms: an advance of 25 ms
        // shifts by 3 pixels and puts m_imageEnd 5 ms ahead of the view, so the next 5 ms shift
        // nothing. The 1e-9 keeps rounding noise from adding a pixel to a whole number.
        const double shift = std::ceil((m_viewEnd - m_imageEnd) * pxPerMs * dpr - 1e-9);
        if (shift >= m_image.width()) {
            fullRedraw(dpr, pxPerMs);
            m_needsFullRedraw = false;
        } else if (shift > 0) {
            const int s = int(shift);
            const int w = m_image.width();
            for (int y = 0; y < m_image.height(); ++y) {
                auto *line = reinterpret_cast<quint32 *>(m_image.scanLine(y));
                std::memmove(line, line + s, size_t(w - s) * sizeof(quint32));
                std::memset(line + (w - s), 0, size_t(s) * sizeof(quint32));
            }
            m_imageEnd += shift / (dpr * pxPerMs);
            // Starting at the last sample already drawn joins the new stretch to the old line and
            // picks up samples that arrived while nothing was shifted.
            drawFrom(firstAtOrAfter(m_lastDrawnTime), dpr, pxPerMs);
        }
    }
    painter->drawImage(QRectF(0, 0, width(), height()), m_image, QRectF(m_image.rect()));
}

void LiveGraphPlot::fullRedraw(double dpr, double pxPerMs)
{
    ++m_fullRedraws;
    m_image.fill(Qt::transparent);
    m_imageEnd = m_viewEnd;
    // One sample before the window is included, so that the line enters from the left edge instead
    // of starting inside it.
    const qsizetype first = firstAtOrAfter(m_viewEnd - m_windowMs);
    drawFrom(qMax<qsizetype>(0, first - 1), dpr, pxPerMs);
}

void LiveGraphPlot::drawFrom(qsizetype first, double dpr, double pxPerMs)
{
    first = qMax<qsizetype>(0, first);
    const auto upto = std::upper_bound(m_samples.cbegin(), m_samples.cend(), m_imageEnd,
                                       [](double t, const Sample &sample) { return t < sample.time; });
    m_lastDrawnTime = upto == m_samples.cbegin() ? -1 : (upto - 1)->time;
    const qsizetype end = upto - m_samples.cbegin();

    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double msPerColumn = 1.0 / (dpr * pxPerMs);
    const double w = width();
    const double h = height();
    for (qsizetype i = 0; i < m_ranges.size(); ++i) {
        QColor color = Qt::white;
        if (!m_lineColors.isEmpty())
            color = m_lineColors[i % m_lineColors.size()];
        QPen pen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        pen.setCosmetic(true);
        const double lo = m_ranges[i].min;
        // A range of 0 to 10 on a height of 200 puts 2.5 at y 150. The least span avoids a
        // division by zero when both bounds are equal.
        const double span = qMax(m_ranges[i].max - m_ranges[i].min, 1e-6);
        auto y = [&](double v) { return h - (v - lo) / span * h; };

        QPainterPath path;
        bool open = false;
        bool begun = false;
        double column = 0;
        double cMin = 0;
        double cMax = 0;
        double cLast = 0;
        // Writes a whole pixel column as its lowest, highest and last value, so that no spike is
        // lost and the line leaves for the next column from where the data ended. Values 5, 3, 9,
        // 6 become 3, 9, 6 at one x.
        auto flush = [&] {
            const double x = w - (m_imageEnd - column * msPerColumn) * pxPerMs;
            if (!begun)
                path.moveTo(x, y(cMin));
            if (cMax > cMin) {
                path.lineTo(x, y(cMin));
                path.lineTo(x, y(cMax));
            }
            path.lineTo(x, y(cLast));
            begun = true;
        };
        for (qsizetype s = first; s < end; ++s) {
            const Sample &sample = m_samples[size_t(s)];
            const double v = i < sample.values.size() ? sample.values[i] : kNaN;
            if (std::isnan(v)) {
                if (open)
                    flush();
                open = false;
                begun = false;
                continue;
            }
            // Columns are counted from time zero, not from the view, so a sample keeps its column
            // however far the image has scrolled.
            const double c = std::floor(sample.time / msPerColumn);
            if (open && c == column) {
                cMin = qMin(cMin, v);
                cMax = qMax(cMax, v);
                cLast = v;
            } else {
                if (open)
                    flush();
                open = true;
                column = c;
                cMin = cMax = cLast = v;
            }
        }
        if (open)
            flush();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        // Copies offset by half a device pixel, and by a whole one for the selected line, thicken
        // the trace.
        painter.drawPath(path.translated(0.5 / dpr, 0.5 / dpr));
        if (i == m_selectedLine)
            painter.drawPath(path.translated(1 / dpr, 1 / dpr));
    }
}
