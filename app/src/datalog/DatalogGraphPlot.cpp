#include "datalog/DatalogGraphPlot.h"
#include "datalog/SteepStrokes.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kGridOpacity = 0.3;
constexpr double kGridWidth = 0.6;
constexpr double kTraceWidth = 1.5;
constexpr int kSmallestStrip = 64; // device pixels

// The segments of a trace's line: consecutive points are joined, and a gap
// ends the line so that the next point starts anew. A level stretch is one
// segment, so that a steady value draws as an even line without the seams
// where separate segments meet.
std::vector<QLineF> traceSegments(const QList<DatalogTrace::Point> &points, const QRectF &area)
{
    std::vector<QLineF> segments;
    segments.reserve(size_t(points.size()));
    bool started = false;
    QPointF last;
    for (const DatalogTrace::Point &point : points) {
        if (point.gap) {
            started = false;
            continue;
        }
        const QPointF at(area.left() + point.x * area.width(), area.bottom() - point.y * area.height());
        if (started) {
            const bool level = at.y() == last.y();
            if (level && !segments.empty() && segments.back().p2() == last && segments.back().y1() == last.y())
                segments.back().setP2(at);
            else
                segments.emplace_back(last, at);
        }
        last = at;
        started = true;
    }
    return segments;
}

using TraceShape = DatalogGraphPlot::TraceShape;
using Strip = DatalogGraphPlot::Strip;

std::vector<TraceShape> traceShapes(const std::vector<DatalogGraphPlot::Trace> &traces, const QVariantList &grids,
                                    const QRectF &area)
{
    std::vector<TraceShape> shapes;
    for (size_t i = 0; i < traces.size(); ++i) {
        const DatalogGraphPlot::Trace &trace = traces[i];
        TraceShape shape;
        shape.color = trace.color;
        const QVariantList grid = qsizetype(i) < grids.size() ? grids[qsizetype(i)].toList() : QVariantList();
        for (const QVariant &value : grid)
            shape.gridY.push_back(area.bottom()
                                  - (value.toDouble() - trace.min) / (trace.max - trace.min) * area.height());
        shape.segments = traceSegments(trace.points, area);
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

void paintStrip(QImage &image, const Strip &strip, const std::vector<TraceShape> &shapes, const QRectF &area)
{
    const double dpr = image.devicePixelRatio();
    // A view of the strip's columns of the shared image: strips write
    // disjoint pixels, and a whole-pixel shift keeps every pixel's coverage.
    QImage view(image.bits() + qsizetype(strip.left) * 4, strip.width, image.height(), image.bytesPerLine(),
                QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QTransform device(dpr, 0, 0, dpr, -strip.left, 0);
    painter.setTransform(device);
    painter.setClipRect(area);
    const double reach = kTraceWidth;
    std::vector<QLineF> visible;
    SteepStrokes steep(view.size());
    for (const TraceShape &shape : shapes) {
        painter.setOpacity(kGridOpacity);
        painter.setPen(QPen(shape.color, kGridWidth));
        for (const double y : shape.gridY)
            painter.drawLine(QLineF(area.left(), y, area.right(), y));

        // Plain segments rather than one polyline: the raster engine
        // strokes separate segments directly, while one long zigzag path is
        // outlined and filled in far more than linear time. The steep ones,
        // nearly all of a dense trace, are rasterised column by column.
        visible.clear();
        for (const QLineF &segment : shape.segments) {
            if (std::max(segment.x1(), segment.x2()) + reach < strip.itemLeft
                || std::min(segment.x1(), segment.x2()) - reach > strip.itemRight)
                continue;
            const QPointF a = device.map(segment.p1());
            const QPointF b = device.map(segment.p2());
            if (SteepStrokes::takes(a, b))
                steep.add(a, b, kTraceWidth * dpr);
            else
                visible.push_back(segment);
        }
        painter.setOpacity(1);
        painter.setPen(QPen(shape.color, kTraceWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(visible.data(), int(visible.size()));
        steep.draw(painter, shape.color);
    }
}

} // namespace

DatalogGraphPlot::DatalogGraphPlot(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DatalogGraphPlot::setDatalog(DatalogController *value)
{
    if (value == m_datalog)
        return;
    m_datalog = value;
    emit datalogChanged();
}

void DatalogGraphPlot::setGraphIndex(int value)
{
    if (value == m_graphIndex)
        return;
    m_graphIndex = value;
    emit graphIndexChanged();
}

QVariantList DatalogGraphPlot::traces() const
{
    if (!m_reloaded)
        return m_traces;
    // After a reload the records are kept without their point maps, which
    // only a reader of this property needs.
    QVariantList records;
    for (const DatalogTrace &trace : m_reduced) {
        QVariantMap record = trace.record;
        record.insert(QStringLiteral("points"), DatalogTrace::pointMaps(trace.points));
        records.append(record);
    }
    return records;
}

void DatalogGraphPlot::setTraces(const QVariantList &value)
{
    m_traces = value;
    m_reloaded = false;
    m_reduced.clear();
    m_plot.clear();
    for (const QVariant &entry : value) {
        const QVariantMap record = entry.toMap();
        m_plot.push_back(traceOf(record, DatalogTrace::fromPointMaps(record.value(QStringLiteral("points")).toList())));
    }
    changed();
    emit tracesChanged();
}

DatalogGraphPlot::Trace DatalogGraphPlot::traceOf(const QVariantMap &record, const QList<DatalogTrace::Point> &points)
{
    return {QColor(record.value(QStringLiteral("color")).toString()), record.value(QStringLiteral("min")).toDouble(),
            record.value(QStringLiteral("max")).toDouble(), points};
}

void DatalogGraphPlot::setGrids(const QVariantList &value)
{
    m_grids = value;
    changed();
    emit gridsChanged();
}

void DatalogGraphPlot::setPlotArea(const QRectF &value)
{
    if (value == m_plotArea)
        return;
    m_plotArea = value;
    changed();
    emit plotAreaChanged();
}

QVariantList DatalogGraphPlot::reload(int pixels)
{
    // The points stay compact: thousands of point maps would each have to
    // be made here and, for the view, become a script object.
    m_reduced = m_datalog ? m_datalog->graphTraces(m_graphIndex, pixels) : QList<DatalogTrace>();
    m_reloaded = true;
    m_traces.clear();
    m_plot.clear();
    QVariantList labels;
    labels.reserve(m_reduced.size());
    for (const DatalogTrace &trace : std::as_const(m_reduced)) {
        m_plot.push_back(traceOf(trace.record, trace.points));
        labels.append(trace.record);
    }
    changed();
    emit tracesChanged();
    // The view reads the labels only.
    return labels;
}

// The picture of the current traces for the item's size in device pixels,
// its strips spread over the thread pool; a null job when there is nothing
// to paint.
std::shared_ptr<DatalogGraphPlot::PictureJob> DatalogGraphPlot::pictureJob() const
{
    const QRectF area = m_plotArea;
    if (area.width() <= 0 || area.height() <= 0 || m_plot.empty())
        return nullptr;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (pixels.isEmpty())
        return nullptr;
    auto job = std::make_shared<PictureJob>();
    job->revision = m_revision;
    job->pixels = pixels;
    job->dpr = dpr;
    job->area = area;
    job->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    job->image.fill(Qt::transparent);
    job->image.setDevicePixelRatio(dpr);
    job->shapes = traceShapes(m_plot, m_grids, area);
    const int count =
        qBound(1, pixels.width() / kSmallestStrip, qMax(1, QThreadPool::globalInstance()->maxThreadCount()));
    for (int i = 0; i < count; ++i) {
        Strip strip;
        strip.left = pixels.width() * i / count;
        strip.width = pixels.width() * (i + 1) / count - strip.left;
        strip.itemLeft = strip.left / dpr;
        strip.itemRight = (strip.left + strip.width) / dpr;
        job->strips.push_back(strip);
    }
    job->image.bits(); // detached before the strips share it
    return job;
}

bool DatalogGraphPlot::PictureJob::fits(quint64 revision, QSize size, double ratio) const
{
    return this->revision == revision && pixels == size && dpr == ratio;
}

void DatalogGraphPlot::changed()
{
    ++m_revision;
    update();
    if (m_picturePending)
        return;
    // Once the bindings that follow a reload have settled, while the frame
    // is still to come.
    m_picturePending = true;
    QMetaObject::invokeMethod(this, &DatalogGraphPlot::startPicture, Qt::QueuedConnection);
}

void DatalogGraphPlot::startPicture()
{
    m_picturePending = false;
    if (m_picture)
        m_picture->painted.cancel(); // outdated: its strips need not run
    m_picture = pictureJob();
    if (!m_picture)
        return;
    const std::shared_ptr<PictureJob> job = m_picture;
    job->painted = QtConcurrent::map(job->strips, [job](const Strip &strip) {
        paintStrip(job->image, strip, job->shapes, job->area);
    });
}

void DatalogGraphPlot::paint(QPainter *painter)
{
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    // The picture started for these very traces and size, else one now.
    std::shared_ptr<PictureJob> job = m_picture;
    if (job && job->fits(m_revision, pixels, dpr)) {
        job->painted.waitForFinished();
    } else {
        job = pictureJob();
        if (!job)
            return;
        QtConcurrent::blockingMap(job->strips, [&](const Strip &strip) {
            paintStrip(job->image, strip, job->shapes, job->area);
        });
    }
    painter->drawImage(QPointF(0, 0), job->image);
}
