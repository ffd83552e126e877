#include "datalog/DatalogGraphPlot.h"
#include "PaintedImage.h"

#include <QPainter>
#include <QQuickWindow>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

const QVariantMap kGap{{"gap", true}};

QVariantMap point(double x, double y)
{
    return {{"x", x}, {"y", y}};
}

QVariantMap trace(const QVariantList &points, const QString &color = QStringLiteral("#59C3FF"), double min = 0,
                  double max = 1)
{
    return {{"color", color}, {"min", min}, {"max", max}, {"points", points}};
}

// A plot in an offscreen window, so that it paints at the window's device
// pixel ratio (2 when the test runs with QT_SCALE_FACTOR=2). The plot area
// is inset 10 px on every side.
struct PlotWindow {
    QQuickWindow window;
    DatalogGraphPlot *plot = new DatalogGraphPlot(window.contentItem());

    PlotWindow()
    {
        window.resize(400, 200);
        plot->setSize(QSizeF(320, 120));
        plot->setPlotArea(QRectF(10, 10, 300, 100));
    }
    double dpr() const { return window.effectiveDevicePixelRatio(); }

    QImage paint() { return paintedImage(plot, dpr()); }
    // Whether anything is painted at an item position.
    bool paintedAt(const QImage &image, double x, double y) const
    {
        return qAlpha(image.pixel(int(x * dpr()), int(y * dpr()))) > 0;
    }
};

// The largest difference of any channel of any pixel.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                            qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

bool anythingPainted(const QImage &image, const QRect &deviceRect)
{
    for (int y = deviceRect.top(); y <= deviceRect.bottom(); ++y) {
        for (int x = deviceRect.left(); x <= deviceRect.right(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

class DatalogGraphPlotTest : public QObject
{
    Q_OBJECT

private slots:
    // Points are fractions of the plot area, 0 at its left and bottom; a gap
    // map breaks the line; nothing is painted outside the plot area.
    void linesBreakAtGapsAndStayInThePlotArea()
    {
        PlotWindow w;
        // A level line over the left half at y 0.5, a gap, then a level line
        // over the right quarter at y 0.5; a last segment leaves the area.
        w.plot->setTraces({trace({point(0, 0.5), point(0.5, 0.5), kGap, point(0.75, 0.5), point(1, 0.5),
                                  point(1.5, 2)})});
        const QImage image = w.paint();
        QVERIFY(w.paintedAt(image, 20, 60));
        QVERIFY(w.paintedAt(image, 150, 60));
        QVERIFY(!w.paintedAt(image, 200, 60)); // inside the gap
        QVERIFY(w.paintedAt(image, 280, 60));
        QVERIFY(!w.paintedAt(image, 20, 30));
        const double dpr = w.dpr();
        QVERIFY(!anythingPainted(image, QRect(0, 0, int(320 * dpr), int(9 * dpr))));
        QVERIFY(!anythingPainted(image, QRect(int(311 * dpr), 0, int(9 * dpr), int(120 * dpr))));
    }

    // A single point between gaps draws nothing; an empty list draws nothing.
    void loosePointsDrawNothing()
    {
        PlotWindow w;
        w.plot->setTraces({trace({kGap, point(0.5, 0.5), kGap}), trace({})});
        const QImage image = w.paint();
        QVERIFY(!anythingPainted(image, image.rect()));
    }

    // The value grid: one faint line per value, on the trace's axis range,
    // under the trace's line.
    void valueGridFollowsTheAxisRange()
    {
        PlotWindow w;
        w.plot->setTraces({trace({}, QStringLiteral("#FF0000"), -100, 100)});
        w.plot->setGrids(QVariantList{QVariant(QVariantList{0, 50})});
        const QImage image = w.paint();
        QVERIFY(w.paintedAt(image, 150, 60));  // value 0: the middle
        QVERIFY(w.paintedAt(image, 150, 35));  // value 50: a quarter down
        QVERIFY(!w.paintedAt(image, 150, 85)); // no line at -50
        const QColor grid = QColor::fromRgba(image.pixel(int(150 * w.dpr()), int(60 * w.dpr())));
        QVERIFY(qAlpha(grid.rgba()) < 128); // faint
    }

    // The plot is painted in vertical strips side by side; the seams between
    // them must not show: one strip and many give the same pixels, but for
    // a few steps of rounding where a line cut at a strip's edge is
    // rasterised from its cut end.
    void stripsPaintTheSameAsOne()
    {
        QVariantList zigzag;
        for (int i = 0; i <= 400; ++i)
            zigzag.append(point(i / 400.0, (i % 2) ? 0.9 : 0.1 + i / 1000.0));
        QVariantList slope;
        for (int i = 0; i <= 37; ++i)
            slope.append(i == 20 ? kGap : point(i / 37.0, i / 37.0));
        const QVariantList traces{trace(zigzag), trace(slope, QStringLiteral("#FFCB57"))};

        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        PlotWindow w;
        w.plot->setTraces(traces);
        w.plot->setGrids({QVariantList{0.25, 0.5}, QVariantList{}});
        pool->setMaxThreadCount(1);
        const QImage whole = w.paint();
        pool->setMaxThreadCount(8);
        const QImage strips = w.paint();
        pool->setMaxThreadCount(threads);
        QCOMPARE(strips.size(), whole.size());
        QVERIFY(largestDifference(strips, whole) <= 4);
        QVERIFY(anythingPainted(whole, whole.rect()));
    }

    // The picture is started ahead once the event loop comes round after a
    // change; a paint takes it only while it shows the current traces at
    // the current size, and otherwise paints what is current.
    void picturePaintedAheadShowsOnlyTheCurrentTraces()
    {
        QVariantList rising;
        QVariantList falling;
        for (int i = 0; i <= 200; ++i) {
            rising.append(point(i / 200.0, (i % 2) ? 0.8 : i / 250.0));
            falling.append(point(i / 200.0, 1 - i / 200.0));
        }
        const auto alone = [](const QVariantList &traces, const QSizeF &size) {
            PlotWindow fresh;
            fresh.plot->setSize(size);
            fresh.plot->setTraces(traces);
            return fresh.paint();
        };
        const QVariantList first{trace(rising)};
        const QVariantList second{trace(falling, QStringLiteral("#FFCB57"))};
        PlotWindow w;
        w.plot->setTraces(first);
        QCoreApplication::processEvents(); // the first picture starts
        QCOMPARE(w.paint(), alone(first, w.plot->size()));
        w.plot->setTraces(second); // before its picture has started
        QCOMPARE(w.paint(), alone(second, w.plot->size()));
        QCoreApplication::processEvents();
        QCOMPARE(w.paint(), alone(second, w.plot->size()));
        w.plot->setSize(QSizeF(250, 120)); // the picture is of the old size
        QCOMPARE(w.paint(), alone(second, QSizeF(250, 120)));
    }
};

QTEST_MAIN(DatalogGraphPlotTest)
#include "tst_dataloggraphplot.moc"
