/*
 * Checks ExtremesPyramid, which answers what the lowest and highest finite values of a stretch
 * are, where each first occurs, and whether the stretch holds a gap. Lists are built from shape
 * functions, and each half-open stretch [first, end) is worked out by a plain loop that serves as
 * the yardstick for both the pyramid and its static scan. Further tests cover stretches outside
 * the list, lists changed after the pyramid was built, and the memory it adds.
 */
#include "datalog/ExtremesPyramid.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

// Lets the test table carry a std::function in a column. The macro must stand at global scope, and
// the Shape alias below names the same type, so it is covered too.
Q_DECLARE_METATYPE(std::function<double(qsizetype)>)

namespace {

using Shape = std::function<double(qsizetype)>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

QList<double> valuesOf(qsizetype count, const Shape &shape)
{
    QList<double> values;
    values.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        values.append(shape(i));
    return values;
}

// What a stretch holds, found the plain way: the first of equal extremes.
ExtremesPyramid::Extent expected(const QList<double> &values, qsizetype first, qsizetype end)
{
    // Relies on a default Extent having negative indices and no gap. A stretch without a finite
    // value keeps its default low and high, and same() compares those too.
    ExtremesPyramid::Extent extent;
    for (qsizetype j = first; j < end; ++j) {
        const double value = values[j];
        // NaN and both infinities count as gaps, never as extremes: 1, infinity, 3 gives low 1 at
        // 0, high 3 at 2, and a gap.
        if (!std::isfinite(value)) {
            extent.gap = true;
            continue;
        }
        // The strict comparison keeps the first of equal values, and the index test admits the
        // first finite value whatever low starts as.
        if (extent.lowIndex < 0 || value < extent.low) {
            extent.low = value;
            extent.lowIndex = j;
        }
        // Not an else branch: the first finite value must set both extremes, or a falling list
        // would never get a high.
        if (extent.highIndex < 0 || value > extent.high) {
            extent.high = value;
            extent.highIndex = j;
        }
    }
    return extent;
}

QString describe(const ExtremesPyramid::Extent &extent)
{
    return QStringLiteral("low %1 at %2, high %3 at %4, gap %5")
        .arg(extent.low)
        .arg(extent.lowIndex)
        .arg(extent.high)
        .arg(extent.highIndex)
        .arg(extent.gap);
}

bool same(const ExtremesPyramid::Extent &a, const ExtremesPyramid::Extent &b)
{
    // 0.0 == -0.0 holds, so the sign bit is compared as well to tell which zero was kept.
    const auto sameValue = [](double x, double y) { return x == y && std::signbit(x) == std::signbit(y); };
    return a.lowIndex == b.lowIndex && a.highIndex == b.highIndex && a.gap == b.gap && sameValue(a.low, b.low)
        && sameValue(a.high, b.high);
}

} // namespace

class ExtremesPyramidTest : public QObject
{
    Q_OBJECT

private slots:
    // Every stretch of a list gives, through the pyramid and by a scan, the
    // extremes and the first record of each that a plain pass finds.
    void stretchesMatchAPlainPass_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<Shape>("shape");
        // Small lists: every stretch. Large ones: stretches across several levels.
        QTest::newRow("shorter than a block") << 11 << Shape([](qsizetype i) { return double(i % 4); });
        QTest::newRow("rising") << 300 << Shape([](qsizetype i) { return double(i); });
        QTest::newRow("falling") << 300 << Shape([](qsizetype i) { return -double(i); });
        QTest::newRow("all equal") << 300 << Shape([](qsizetype) { return 5.0; });
        QTest::newRow("alternating") << 300 << Shape([](qsizetype i) { return double(i & 1); });
        QTest::newRow("sawtooth") << 300 << Shape([](qsizetype i) { return double(i % 77); });
        QTest::newRow("holes") << 300 << Shape([](qsizetype i) { return i % 37 == 3 ? kNaN : std::sin(i * 0.1); });
        QTest::newRow("nothing finite") << 300 << Shape([](qsizetype i) { return i % 2 ? kNaN : kInf; });
        QTest::newRow("infinities among values")
            << 300 << Shape([](qsizetype i) { return i % 50 == 7 ? -kInf : i % 50 == 9 ? kInf : double(i % 13); });
        // All zeros compare equal, so position decides the sign: [1, 4) must give 0.0 at 1, and
        // [3, 6) must give -0.0 at 3.
        QTest::newRow("signed zeros") << 300 << Shape([](qsizetype i) { return i % 3 ? 0.0 : -0.0; });
        QTest::newRow("long wave") << 70001 << Shape([](qsizetype i) { return std::sin(i * 0.37) * 100; });
        QTest::newRow("long alternating") << 70001 << Shape([](qsizetype i) { return double(i & 1); });
        // The spike sits just after the block edge at 65536, so a stretch that reaches index 65537
        // must report 5000 there.
        QTest::newRow("long with spike and holes") << 70001 << Shape([](qsizetype i) {
            return i == 65537 ? 5000.0 : i % 4099 == 5 ? kNaN : double((i * 7) % 200);
        });
    }

    void stretchesMatchAPlainPass()
    {
        QFETCH(int, count);
        QFETCH(Shape, shape);
        const QList<double> values = valuesOf(count, shape);
        const ExtremesPyramid pyramid(values);
        QVERIFY(pyramid.describes(values));
        const auto check = [&](qsizetype first, qsizetype end) {
            const ExtremesPyramid::Extent want = expected(values, first, end);
            const ExtremesPyramid::Extent summarized = pyramid.extent(first, end);
            const ExtremesPyramid::Extent scanned = ExtremesPyramid::scan(values.constData(), first, end);
            // QFAIL leaves only this lambda, so the loops calling it go on to the next stretch.
            if (!same(summarized, want) || !same(scanned, want)) {
                QFAIL(qPrintable(QStringLiteral("[%1, %2): want %3, pyramid %4, scan %5")
                                     .arg(first)
                                     .arg(end)
                                     .arg(describe(want), describe(summarized), describe(scanned))));
            }
        };
        // 300 values make 45451 stretches, empty ones included; 70001 values would make over two
        // billion.
        if (count <= 300) {
            for (qsizetype first = 0; first <= count; ++first) {
                for (qsizetype end = first; end <= count; ++end)
                    check(first, end);
            }
            return;
        }
        check(0, count);
        // Ends on and beside block edges of every level.
        for (const qsizetype edge : {16, 256, 4096, 65536}) {
            for (const qsizetype shift : {-1, 0, 1}) {
                check(0, edge + shift);
                check(edge + shift, count);
                // The end is capped because expected() indexes the list unchecked: twice 65536
                // lies past 70001 values.
                check(edge + shift, qMin<qsizetype>(count, 2 * edge + shift + 3));
            }
        }
        // The fixed seed repeats the same stretches on each run, so a failure can be reproduced.
        QRandomGenerator random(67);
        for (int i = 0; i < 3000; ++i) {
            // bounded() excludes its limit, so count + 1 lets an end fall on count itself.
            const qsizetype a = random.bounded(count + 1);
            const qsizetype b = random.bounded(count + 1);
            check(qMin(a, b), qMax(a, b));
        }
    }

    // Stretches reaching past the list are cut to it; an empty or reversed
    // stretch holds nothing.
    void stretchesOutsideTheList()
    {
        const QList<double> values = valuesOf(1000, [](qsizetype i) { return double(i % 10); });
        const ExtremesPyramid pyramid(values);
        QVERIFY(same(pyramid.extent(-50, 2000), expected(values, 0, 1000)));
        QCOMPARE(pyramid.extent(600, 600).lowIndex, -1);
        QCOMPARE(pyramid.extent(700, 600).highIndex, -1);
        QVERIFY(!pyramid.extent(700, 600).gap);
        QCOMPARE(ExtremesPyramid().extent(0, 10).lowIndex, -1);
    }

    // A pyramid describes the list it was built from only while that list
    // is unchanged; its own share keeps what it read.
    void changedListIsNoLongerDescribed()
    {
        QList<double> values = valuesOf(5000, [](qsizetype i) { return double(i); });
        const ExtremesPyramid pyramid(values);
        const QList<double> copy = values;
        QVERIFY(pyramid.describes(copy));
        // Writing detaches values from the storage shared with copy, which therefore still holds
        // 10 at index 10.
        values[10] = -1;
        QVERIFY(!pyramid.describes(values));
        QVERIFY(pyramid.describes(copy));
        // Had the pyramid followed the write, the low would be -1 at index 10 instead of 0 at
        // index 0.
        QCOMPARE(pyramid.extent(0, 5000).lowIndex, 0);
        QList<double> grown = copy;
        grown.append(9);
        QVERIFY(!pyramid.describes(grown));
        QVERIFY(!pyramid.describes(QList<double>()));
    }

    // The blocks add about a seventh of the values' own size.
    void extraMemoryIsSmall()
    {
        const QList<double> values = valuesOf(1 << 20, [](qsizetype i) { return double(i % 1000); });
        const ExtremesPyramid pyramid(values);
        const double share = double(pyramid.extraBytes()) / double(values.size() * sizeof(double));
        QVERIFY2(share < 0.16, qPrintable(QString::number(share)));
    }
};

QTEST_GUILESS_MAIN(ExtremesPyramidTest)
#include "tst_extremespyramid.moc"
