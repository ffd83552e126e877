// The drawing of one composite lane: level changes a pixel or more apart
// drawn where they happened, crowded ones drawn per pixel column with the
// same outline, the window and its edges.

#include "toothlogger/LaneTrace.h"

#include <QTest>

#include <algorithm>

using vl::toothlog::CompositeEntry;

Q_DECLARE_METATYPE(LaneGeometry)

namespace {

constexpr double kHigh = 10;
constexpr double kLow = 50;

// Entries at the given times (microseconds) whose bit 0 takes the levels.
QList<CompositeEntry> entries(const QList<quint64> &times, const QList<int> &levels, quint64 base = 1000000)
{
    QList<CompositeEntry> list;
    for (qsizetype i = 0; i < times.size(); ++i)
        list.append({base + times.at(i), quint8((levels.at(i) ? 1 : 0) | 0x80)});
    return list;
}

// Alternating levels every period microseconds, starting low.
QList<CompositeEntry> square(int count, quint64 period)
{
    QList<CompositeEntry> list;
    for (int i = 0; i < count; ++i)
        list.append({quint64(i) * period, quint8(i % 2)});
    return list;
}

QList<QPointF> points(const QList<double> &xy)
{
    QList<QPointF> list;
    for (qsizetype i = 0; i + 1 < xy.size(); i += 2)
        list.append(QPointF(xy.at(i), xy.at(i + 1)));
    return list;
}

// The level the line shows at x: the y of the last point at or before x.
double levelAt(const QList<QPointF> &line, double x)
{
    double y = line.constFirst().y();
    for (const QPointF &point : line) {
        if (point.x() > x)
            break;
        y = point.y();
    }
    return y;
}

} // namespace

class ToothlogLaneTraceTest : public QObject
{
    Q_OBJECT

private slots:
    void sparseChanges_data()
    {
        QTest::addColumn<QList<CompositeEntry>>("input");
        QTest::addColumn<unsigned>("bit");
        QTest::addColumn<LaneGeometry>("geometry");
        QTest::addColumn<QList<QPointF>>("line");
        QTest::addColumn<QList<double>>("spans");

        const QList<CompositeEntry> wave = entries({0, 100, 200, 300}, {0, 1, 0, 1});
        QTest::newRow("whole frame") << wave << 0U << LaneGeometry{0, 300, 300, kHigh, kLow}
                                     << points({0, kLow, 100, kLow, 100, kHigh, 200, kHigh, 200, kLow, 300, kLow, 300,
                                                kHigh, 300, kHigh})
                                     << QList<double>{100, 200, 300, 300};
        // Twice the width: every x doubles.
        QTest::newRow("scaled") << wave << 0U << LaneGeometry{0, 300, 600, kHigh, kLow}
                                << points({0, kLow, 200, kLow, 200, kHigh, 400, kHigh, 400, kLow, 600, kLow, 600,
                                           kHigh, 600, kHigh})
                                << QList<double>{200, 400, 600, 600};
        // 150-250 us: the entry before the window gives the starting level
        // and the entry after it ends the line, both drawn just beyond the
        // edges.
        QTest::newRow("window") << wave << 0U << LaneGeometry{150, 100, 100, kHigh, kLow}
                                << points({-2, kHigh, 50, kHigh, 50, kLow, 102, kLow, 102, kHigh, 102, kHigh})
                                << QList<double>{-2, 50, 102, 102};
        QTest::newRow("bit never high") << wave << 3U << LaneGeometry{0, 300, 300, kHigh, kLow}
                                        << points({0, kLow, 300, kLow}) << QList<double>{};
        QTest::newRow("bit always high") << wave << 7U << LaneGeometry{0, 300, 300, kHigh, kLow}
                                         << points({0, kHigh, 300, kHigh}) << QList<double>{0, 300};
        QTest::newRow("one entry") << entries({0}, {1}) << 0U << LaneGeometry{0, 1, 100, kHigh, kLow}
                                   << points({0, kHigh, 0, kHigh}) << QList<double>{0, 0};
    }
    void sparseChanges()
    {
        QFETCH(QList<CompositeEntry>, input);
        QFETCH(unsigned, bit);
        QFETCH(LaneGeometry, geometry);
        QFETCH(QList<QPointF>, line);
        QFETCH(QList<double>, spans);
        const LaneTrace trace = buildLaneTrace(input, bit, geometry);
        QCOMPARE(trace.line, line);
        QCOMPARE(trace.highSpans, spans);
    }

    void nothingToDraw_data()
    {
        QTest::addColumn<QList<CompositeEntry>>("input");
        QTest::addColumn<unsigned>("bit");
        QTest::addColumn<LaneGeometry>("geometry");
        const QList<CompositeEntry> wave = entries({0, 100}, {0, 1});
        QTest::newRow("no entries") << QList<CompositeEntry>{} << 0U << LaneGeometry{0, 100, 100, kHigh, kLow};
        QTest::newRow("bit 8") << wave << 8U << LaneGeometry{0, 100, 100, kHigh, kLow};
        QTest::newRow("empty window") << wave << 0U << LaneGeometry{0, 0, 100, kHigh, kLow};
        QTest::newRow("no width") << wave << 0U << LaneGeometry{0, 100, 0, kHigh, kLow};
        QTest::newRow("start NaN") << wave << 0U << LaneGeometry{qQNaN(), 100, 100, kHigh, kLow};
    }
    void nothingToDraw()
    {
        QFETCH(QList<CompositeEntry>, input);
        QFETCH(unsigned, bit);
        QFETCH(LaneGeometry, geometry);
        const LaneTrace trace = buildLaneTrace(input, bit, geometry);
        QVERIFY(trace.line.isEmpty());
        QVERIFY(trace.highSpans.isEmpty());
    }

    // 50,000 changes over 1000 pixels: a bounded line that still spans the
    // whole frame, with a bar from high to low in every pixel column, and
    // the shading merged into one stretch.
    void crowdedChanges()
    {
        const QList<CompositeEntry> wave = square(50000, 2);
        const LaneGeometry geometry{0, 99998, 1000, kHigh, kLow};
        const LaneTrace trace = buildLaneTrace(wave, 0, geometry);
        QVERIFY2(trace.line.size() <= 4 * 1000 + 8, qPrintable(QString::number(trace.line.size())));
        QCOMPARE(trace.line.constFirst(), QPointF(0, kLow));
        QCOMPARE(trace.line.constLast().x(), 1000.0);
        for (int column = 0; column < 1000; ++column) {
            bool high = false;
            bool low = false;
            for (qsizetype i = 1; i < trace.line.size(); ++i) {
                const QPointF a = trace.line.at(i - 1);
                const QPointF b = trace.line.at(i);
                if (a.x() == b.x() && a.x() >= column && a.x() < column + 1) {
                    high = high || std::min(a.y(), b.y()) == kHigh;
                    low = low || std::max(a.y(), b.y()) == kLow;
                }
            }
            QVERIFY2(high && low, qPrintable(QStringLiteral("column %1").arg(column)));
        }
        QCOMPARE(trace.highSpans.size(), 2);
        QVERIFY(trace.highSpans.at(0) < 0.1);
        QVERIFY(trace.highSpans.at(1) > 999.9);
    }

    // Zoomed in on a crowded frame, the changes are far apart again and each
    // is drawn where it happened.
    void zoomedIntoCrowd()
    {
        const QList<CompositeEntry> wave = square(50000, 2);
        const LaneGeometry geometry{50001, 20, 1000, kHigh, kLow}; // 10 changes, 100 px apart
        const LaneTrace trace = buildLaneTrace(wave, 0, geometry);
        for (const QPointF &point : trace.line)
            QVERIFY(point.x() >= -2 && point.x() <= 1002);
        for (int k = 0; k < 10; ++k) {
            const double x = 50 + 100 * k; // changes at 50002, 50004, ... us
            const bool highAfter = ((50002 + 2 * k) / 2) % 2 == 1;
            QCOMPARE(levelAt(trace.line, x + 1), highAfter ? kHigh : kLow);
            QCOMPARE(levelAt(trace.line, x - 1), highAfter ? kLow : kHigh);
        }
    }

    // The line painted as rectangles: each piece of a sparse line on its
    // own, with the line's width around it; a crowded line in a few blocks
    // that still cover every point of it.
    void strokes()
    {
        const QList<QPointF> sparse = points({0, kLow, 100, kLow, 100, kHigh, 200, kHigh});
        QCOMPARE(laneStrokes(sparse, 2), (QList<QRectF>{QRectF(-1, kLow - 1, 102, 2), QRectF(99, kHigh - 1, 2, 42),
                                                        QRectF(99, kHigh - 1, 102, 2)}));
        QVERIFY(laneStrokes(points({5, kLow, 5, kLow}), 2).isEmpty());

        const LaneTrace trace = buildLaneTrace(square(50000, 2), 0, {0, 99998, 1000, kHigh, kLow});
        const QList<QRectF> rects = laneStrokes(trace.line, 1.5);
        QVERIFY2(rects.size() <= 4, qPrintable(QString::number(rects.size())));
        for (const QPointF &point : trace.line) {
            QVERIFY2(std::any_of(rects.cbegin(), rects.cend(), [&](const QRectF &r) { return r.contains(point); }),
                     qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
        }
    }
};

QTEST_MAIN(ToothlogLaneTraceTest)
#include "tst_toothloglanetrace.moc"
