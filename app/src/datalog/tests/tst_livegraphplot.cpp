/*
 * Feeds timed samples to LiveGraphPlot and checks the ranges, history, values and pixels that come
 * out. Qt Test runs the private slots one after another, and no plot is shared between them. The
 * range, history and value tests use a bare plot; the painting tests go through PlotWindow,
 * reading pixels from its image and the number of repaints that started over from fullRedraws().
 * Lines are set before the first sample, since a sample's values match them by index.
 */
#include "datalog/LiveGraphPlot.h"
#include "PaintedImage.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds one entry for setLines(). The bounds count for an end that is not autoscaled, and for
// both ends when the line is unavailable.
QVariantMap line(bool autoMin, bool autoMax, double min = 0, double max = 0, bool available = true)
{
    return {{"autoMin", autoMin}, {"autoMax", autoMax}, {"min", min}, {"max", max}, {"available", available}};
}

// A plot in an offscreen window, so that it paints at the window's device
// pixel ratio (2 when the test runs with QT_SCALE_FACTOR=2).
struct PlotWindow {
    // Must stay declared before plot, whose initialiser already needs the window's content item.
    QQuickWindow window;
    LiveGraphPlot *plot = new LiveGraphPlot(window.contentItem());

    PlotWindow(double width = 100, double height = 50)
    {
        window.resize(400, 200);
        plot->setSize(QSizeF(width, height));
    }
    double dpr() const { return window.effectiveDevicePixelRatio(); }

    QImage paint() { return paintedImage(plot, dpr()); }
};

// Device-pixel columns that hold any painted pixel.
QList<int> paintedColumns(const QImage &image)
{
    // Filled from left to right without repeats, as the inner loop stops at the first painted
    // pixel; first() is thus the leftmost one.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}

} // namespace

class LiveGraphPlotTest : public QObject
{
    Q_OBJECT

private slots:
    void ranges_data()
    {
        QTest::addColumn<QVariantMap>("setup");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        // Autoscaling adds a tenth of the seen span at either end: 10 to 20 spans 10, giving 9 to
        // 21.
        QTest::newRow("10 then 20") << line(true, true) << QList<double>{10, 20} << 9.0 << 21.0;
        // A single value has no span, so the margin is 5 % of the value, 2.5 for 50. For 0 that
        // would be nothing, and the next row expects 1 instead.
        QTest::newRow("only 50") << line(true, true) << QList<double>{50} << 47.5 << 52.5;
        QTest::newRow("only 0") << line(true, true) << QList<double>{0} << -1.0 << 1.0;
        QTest::newRow("fixed 0 to 100") << line(false, false, 0, 100) << QList<double>{-500, 700} << 0.0 << 100.0;
        QTest::newRow("fixed empty range") << line(false, false, 5, 5) << QList<double>{5} << 5.0 << 6.0;
        // The margin comes from the seen values, not from the fixed bottom: 5 to 50 spans 45,
        // giving 50 + 4.5, where 0 to 50 would have given 55.
        QTest::newRow("autoscaled top only") << line(false, true, 0, 10) << QList<double>{5, 50} << 0.0 << 54.5;
        QTest::newRow("unavailable line") << line(true, true, 1, 2, false) << QList<double>{5, 50} << 1.0 << 2.0;
    }

    void ranges()
    {
        QFETCH(QVariantMap, setup);
        QFETCH(QList<double>, values);
        QFETCH(double, min);
        QFETCH(double, max);
        LiveGraphPlot plot;
        plot.setLines({setup});
        // Raised before use, so samples arrive at 10, 20 and so on; appendSample() refuses a time
        // that does not advance.
        double t = 0;
        for (const double v : values)
            QVERIFY(plot.appendSample(t += 10, {v}));
        const QVariantMap range = plot.ranges().first().toMap();
        QCOMPARE(range.value("min").toDouble(), min);
        QCOMPARE(range.value("max").toDouble(), max);
        QCOMPARE(range.contains("live"), setup.value("available").toBool());
    }

    // An autoscaled range only widens, also after the samples that widened
    // it have been trimmed; a fixed range keeps its first actual values.
    void rangesOutliveTrimming()
    {
        LiveGraphPlot plot;
        plot.setLines({line(true, true), line(false, false, 0, 100)});
        plot.setSampleLimit(50);
        // Even samples are 3500 and odd ones -3000, a span of 6500 with a margin of 650: hence
        // -3650 and 4150 below.
        for (int i = 0; i < 200; ++i)
            plot.appendSample(i, {i % 2 ? -3000 : 3500, double(i)});
        QCOMPARE(plot.sampleCount(), 50);
        const QVariantMap wide = plot.ranges()[0].toMap();
        QCOMPARE(wide.value("min").toDouble(), -3650.0);
        QCOMPARE(wide.value("max").toDouble(), 4150.0);
        QCOMPARE(plot.ranges()[1].toMap().value("actualMax").toDouble(), 0.0);
        QCOMPARE(plot.seen(1).value("max").toDouble(), 199.0);
        QCOMPARE(plot.seen(7).value("min").toDouble(), std::numeric_limits<double>::infinity());
    }

    void historyBounds()
    {
        LiveGraphPlot plot;
        plot.setLines({line(true, true)});
        QCOMPARE(plot.sampleCount(), 0);
        QCOMPARE(plot.latestTime(), 0.0);
        for (int i = 0; i < plot.sampleLimit() + 100; ++i)
            plot.appendSample(i, {1});
        QCOMPARE(plot.sampleCount(), plot.sampleLimit());
        // This puts all earlier samples past the time limit, yet two remain: the new one and the
        // last one before it.
        QVERIFY(plot.appendSample(plot.latestTime() + plot.historyMs() + 1, {1}));
        QCOMPARE(plot.sampleCount(), 2);
        const QVariantList before = plot.history();
        QVERIFY(!plot.appendSample(plot.latestTime(), {2}));
        QVERIFY(!plot.appendSample(kNaN, {2}));
        QCOMPARE(plot.history(), before);

        QSignalSpy history(&plot, &LiveGraphPlot::historyChanged);
        plot.setSampleLimit(plot.sampleLimit());
        QCOMPARE(history.count(), 0);
        // NaN never equals itself, so setting it twice notifies twice, unlike the repeated sample
        // limit above.
        plot.setHistoryMs(kNaN);
        plot.setHistoryMs(kNaN);
        QCOMPARE(history.count(), 2);
    }

    void gapsAndValues()
    {
        LiveGraphPlot plot;
        plot.setLines({line(true, true), line(true, true)});
        // A gap before the first sample has nothing to separate: no gap sample is stored, but the
        // flag is still cleared.
        plot.setPendingGap(true);
        QVERIFY(plot.appendSample(100, {1, 2}));
        QCOMPARE(plot.sampleCount(), 1);
        QVERIFY(!plot.pendingGap());
        // Now the gap becomes an entry of its own, 0.01 ms before the new sample and with invalid
        // values, which makes three.
        plot.setPendingGap(true);
        QVERIFY(plot.appendSample(200, {3, "x"}));
        QCOMPARE(plot.sampleCount(), 3);
        const QVariantMap gap = plot.history()[1].toMap();
        QCOMPARE(gap.value("time").toDouble(), 199.99);
        QVERIFY(!gap.value("values").toList()[0].isValid());
        // valueAt() takes the latest sample at or before the time: none at 50, the first at
        // exactly 100, the gap at 199.995, the last at 250.
        QVERIFY(!plot.valueAt(0, 50).isValid());
        QCOMPARE(plot.valueAt(0, 100).toDouble(), 1.0);
        QVERIFY(!plot.valueAt(0, 199.995).isValid());
        QVERIFY(!plot.valueAt(1, 250).isValid()); // "x" is no number
        QCOMPARE(plot.valueAt(0, 250).toDouble(), 3.0);
        QVERIFY(!plot.valueAt(-1, 250).isValid());
    }

    // Each device-pixel column with samples carries the trace; a gap sample
    // leaves its columns empty.
    void paintsPixelColumns()
    {
        PlotWindow view;
        LiveGraphPlot &plot = *view.plot;
        plot.setLines({line(false, false, 0, 100)});
        plot.setColors({"#FF0000"});
        plot.setWindowMs(1000);
        for (int t = 0; t <= 400; t += 10)
            plot.appendSample(t, {50});
        // The gap sample lands at 699.99, so no stroke joins 400 to 700 and column 55, at 550 ms,
        // stays empty.
        plot.setPendingGap(true);
        for (int t = 700; t <= 1000; t += 10)
            plot.appendSample(t, {50});
        plot.setViewEnd(1000);
        const QImage image = view.paint();
        const QList<int> columns = paintedColumns(image);
        const double dpr = view.dpr();
        // The second run must really paint at twice the resolution.
        QCOMPARE(dpr, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0);
        QCOMPARE(image.width(), int(100 * dpr));
        QVERIFY(!columns.isEmpty());
        // 10 ms per logical pixel: samples up to 400 ms and from 700 ms.
        QVERIFY2(columns.first() <= int(1 * dpr), qPrintable(QString::number(columns.first())));
        QVERIFY(columns.contains(int(40 * dpr) - 1));
        QVERIFY(!columns.contains(int(55 * dpr)));
        QVERIFY(columns.contains(int(80 * dpr)));
        QVERIFY(qRed(image.pixel(int(20 * dpr), int(25 * dpr))) > 0);
        QCOMPARE(plot.fullRedraws(), 1);
    }

    void fullRedraws()
    {
        PlotWindow view;
        LiveGraphPlot &plot = *view.plot;
        plot.setLines({line(false, false, 0, 100)});
        plot.setWindowMs(1000);
        for (int t = 0; t <= 1000; t += 10)
            plot.appendSample(t, {double(t % 100)});
        plot.setViewEnd(1000);
        view.paint();
        QCOMPARE(plot.fullRedraws(), 1);

        struct Step {
            const char *what;
            std::function<void()> change;
            int added;
        };
        // The steps run in order on one plot, each from the state the last one left, so reordering
        // them changes the distances. At 10 ms per pixel, 1000 to 1003 is 0.3 pixel and 1004 to
        // 1024 is two. Steps marked 0 must keep what is already painted; 900 to 3000 is 210
        // pixels, more than the width, so nothing painted can be kept. The last step's 500 lies
        // outside 0 to 100, but a fixed range does not move, so the old trace still fits.
        const QList<Step> steps = {
            {"forward by part of a pixel", [&] { plot.setViewEnd(1003); }, 0},
            {"forward within the scrolled pixel", [&] { plot.setViewEnd(1004); }, 0},
            {"forward by two pixels", [&] { plot.appendSample(1020, {3}); plot.setViewEnd(1024); }, 0},
            {"move", [&] { plot.setPosition(QPointF(7, 9)); }, 0},
            {"resize", [&] { plot.setWidth(plot.width() + 1); }, 1},
            {"backwards", [&] { plot.setViewEnd(900); }, 1},
            {"forward by the whole width", [&] { plot.setViewEnd(3000); }, 1},
            {"new sample with fixed range", [&] { plot.appendSample(3010, {500}); plot.setViewEnd(3011); }, 0},
        };
        for (const Step &step : steps) {
            const int before = plot.fullRedraws();
            step.change();
            view.paint();
            QVERIFY2(plot.fullRedraws() == before + step.added, step.what);
        }
    }

    void colours()
    {
        PlotWindow view;
        LiveGraphPlot &plot = *view.plot;
        QVariantList lines;
        for (int i = 0; i < 5; ++i)
            lines.append(line(false, false, 0, 100));
        plot.setLines(lines);
        plot.setColors({"#FF0000", QColor(0, 255, 0), "#0000FF"});
        plot.setWindowMs(1000);
        // Line 3 draws at 30 %, line 4 at 80 %: colours 0 and 1.
        for (int t = 0; t <= 1000; t += 10)
            plot.appendSample(t, {kNaN, kNaN, kNaN, 30, 80});
        plot.setViewEnd(1000);
        plot.setSelectedLine(-1);
        const QImage image = view.paint();
        const double dpr = view.dpr();
        // In a height of 50, row 35 is 30 % up from the bottom and row 10 is 80 %. The checks ask
        // which channels are present, not how strong they are, as antialiasing may weaken a
        // colour.
        const QRgb low = image.pixel(int(50 * dpr), int(35 * dpr));
        const QRgb high = image.pixel(int(50 * dpr), int(10 * dpr));
        QVERIFY(qRed(low) > 0 && qGreen(low) == 0);
        QVERIFY(qGreen(high) > 0 && qRed(high) == 0);
    }

    void monotonicClock()
    {
        const double a = LiveGraphPlot::nowMs();
        const double b = LiveGraphPlot::nowMs();
        QVERIFY(b >= a);
        // The clock must also stay on the epoch scale, within a minute of the system time.
        QVERIFY(std::fabs(a - double(QDateTime::currentMSecsSinceEpoch())) < 60000);
    }
};

QTEST_MAIN(LiveGraphPlotTest)
#include "tst_livegraphplot.moc"
