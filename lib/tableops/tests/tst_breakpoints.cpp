/*
 * Checks axis lookup, bilinear reading, the test for ordered axes and the planning of a rebin
 * against numbers worked out by hand. Table-driven tests come in pairs: Qt Test runs a slot once
 * for each row that the slot of the same name ending in _data has added. The rebin tests start
 * from one valid request and change only the fields under test, so a refusal can be traced to that
 * change.
 */
#include "tableops/Breakpoints.h"

#include "TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::tableops;

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// x 500..4000, y 20..60, rows 1 2 3 4 / 10 20 30 40 / 100 200 300 400.
ValueGrid risingGrid() { return {3, 4, {1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400}}; }

// A valid request whose proposal equals its current axes. The values rise by 1 per column and 3
// per row, which makes resampled results easy to work out. The x axis is limited to 0 to 100 and
// rounded to whole numbers; the y axis has no limits and no rounding function.
RebinRequest request3x3()
{
    RebinRequest r;
    r.currentX = {10, 20, 30};
    r.currentY = {1, 2, 3};
    r.grid = {3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    r.proposedX = r.currentX;
    r.proposedY = r.currentY;
    r.xRule = {true, 0.0, 100.0, [](double v) { return std::round(v); }};
    r.yRule = {true, std::nullopt, std::nullopt, {}};
    return r;
}

} // namespace

class TestBreakpoints : public QObject {
    Q_OBJECT

private slots:
    // The expected position is a fractional index. In 500, 1000, 2000 the number 1500 lies halfway
    // between index 1 and index 2, hence 1.5. Finite numbers outside the axis take the nearest
    // end, and -1 stands for no usable position.
    void axisPosition_data()
    {
        QTest::addColumn<std::vector<double>>("axis");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("position");
        const std::vector<double> up{500, 1000, 2000};
        QTest::newRow("between") << up << 1500.0 << 1.5;
        QTest::newRow("on a breakpoint") << up << 1000.0 << 1.0;
        QTest::newRow("below the first") << up << 400.0 << 0.0;
        QTest::newRow("above the last") << up << 2500.0 << 2.0;
        QTest::newRow("NaN") << up << kNan << -1.0;
        QTest::newRow("infinite") << up << kInf << -1.0;
        // On a falling axis the index still counts from the front: 1500 is halfway from 2000 to
        // 1000, so 0.5.
        QTest::newRow("falling axis") << std::vector<double>{2000, 1000, 500} << 1500.0 << 0.5;
        QTest::newRow("empty axis") << std::vector<double>{} << 1.0 << -1.0;
        QTest::newRow("single breakpoint") << std::vector<double>{7} << 100.0 << 0.0;
        QTest::newRow("single non-finite breakpoint") << std::vector<double>{kNan} << 1.0 << -1.0;
        // The NaN makes both segments that touch it unusable, yet 15 is still found between 10 at
        // index 2 and 20 at index 3.
        QTest::newRow("non-finite segment skipped") << std::vector<double>{0, kNan, 10, 20} << 15.0 << 2.5;
    }

    void axisPosition()
    {
        QFETCH(std::vector<double>, axis);
        QFETCH(double, x);
        QFETCH(double, position);
        // The call is qualified because the test slot has the same name and would hide the
        // function inside the class.
        QCOMPARE(vl::tableops::axisPosition(axis, x), position);
    }

    void interpolateAt_data()
    {
        QTest::addColumn<bool>("falling");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("value");
        for (bool falling : {false, true}) {
            const char *order = falling ? "falling" : "rising";
            QTest::addRow("%s between x", order) << falling << 750.0 << 20.0 << 1.5;
            // Halfway between 1000 and 2000 the rows for 40 and 60 read 25 and 250; halfway
            // between those rows is 137.5.
            QTest::addRow("%s inside", order) << falling << 1500.0 << 50.0 << 137.5;
            QTest::addRow("%s low load", order) << falling << 3000.0 << 30.0 << 19.25;
            QTest::addRow("%s on a breakpoint", order) << falling << 1000.0 << 40.0 << 20.0;
            // From here on the points lie outside both axes, and the expected value is that of the
            // nearest corner with nothing extrapolated.
            QTest::addRow("%s beyond both ends", order) << falling << 5000.0 << 70.0 << 400.0;
            QTest::addRow("%s below both ends", order) << falling << 100.0 << 10.0 << 1.0;
            QTest::addRow("%s low x high y", order) << falling << 100.0 << 70.0 << 100.0;
            QTest::addRow("%s high x low y", order) << falling << 5000.0 << 10.0 << 4.0;
        }
    }

    void interpolateAt()
    {
        QFETCH(bool, falling);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, value);
        std::vector<double> xs{500, 1000, 2000, 4000};
        std::vector<double> ys{20, 40, 60};
        ValueGrid grid = risingGrid();
        // Reversing both axes and moving each value from (r, c) to (2 - r, 3 - c) keeps every
        // value at its own breakpoints. The 1 at x 500 and y 20 moves from the first cell to the
        // last, so the same expected results must hold.
        if (falling) {
            std::reverse(xs.begin(), xs.end());
            std::reverse(ys.begin(), ys.end());
            ValueGrid reordered{3, 4, std::vector<double>(12)};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    reordered.at(2 - r, 3 - c) = grid.at(r, c);
            grid = reordered;
        }
        QCOMPARE(vl::tableops::interpolateAt(xs, ys, grid, x, y), value);
    }

    void interpolateAtDegenerate()
    {
        const ValueGrid row{1, 3, {5, 7, 9}};
        // Plain linear reading would give 5.8 here. The expected 5 shows that a segment as narrow
        // as 0.00005 yields the value at its lower breakpoint.
        QCOMPARE(vl::tableops::interpolateAt({0, 0.00005, 1}, {0}, row, 0.00002, 0), 5.0);
        QCOMPARE(vl::tableops::interpolateAt({0, 0.00005, 1}, {0}, row, 0.5, 0), 7 + 2 * (0.5 - 0.00005) / (1 - 0.00005));
        // With a single y breakpoint the y argument has no influence, even at 99. An empty axis or
        // an empty grid reads as 0, while a NaN coordinate gives NaN.
        QCOMPARE(vl::tableops::interpolateAt({1, 2, 3}, {5}, row, 2, 99), 7.0);
        QCOMPARE(vl::tableops::interpolateAt({}, {0}, row, 1, 0), 0.0);
        QCOMPARE(vl::tableops::interpolateAt({1}, {0}, ValueGrid{}, 1, 0), 0.0);
        QVERIFY(std::isnan(vl::tableops::interpolateAt({1, 2, 3}, {0}, row, kNan, 0)));
    }

    // A cell that holds no number is left out of what a point between
    // breakpoints reads: the other corners share its weight.
    void interpolateAtLeavesOutACellOfNoNumber()
    {
        const ValueGrid row{1, 3, {5, kNan, 9}};
        const std::vector<double> xs{1, 2, 3};
        QCOMPARE(vl::tableops::interpolateAt(xs, {0}, row, 1, 0), 5.0);
        // Halfway between 5 and NaN the result is 5, not NaN and not 2.5, since the weight of the
        // missing corner goes to the other. Exactly on the NaN cell there is no other corner to
        // use, so NaN is expected.
        QCOMPARE(vl::tableops::interpolateAt(xs, {0}, row, 1.5, 0), 5.0);
        QCOMPARE(vl::tableops::interpolateAt(xs, {0}, row, 2.75, 0), 9.0);
        QVERIFY(std::isnan(vl::tableops::interpolateAt(xs, {0}, row, 2, 0)));
        // In the middle each corner has weight 0.25. Without the NaN corner, 0.25 * (2 + 4 + 8) is
        // divided by the remaining 0.75, which gives 14 / 3.
        const ValueGrid plane{2, 2, {kNan, 2, 4, 8}};
        QCOMPARE(vl::tableops::interpolateAt({0, 1}, {0, 1}, plane, 0.5, 0.5), (2.0 + 4 + 8) / 3);
    }

    // Either direction counts as ordered as long as it does not change. One element passes and an
    // empty axis fails, as do equal neighbours and a NaN.
    void strictlyMonotonic_data()
    {
        QTest::addColumn<std::vector<double>>("axis");
        QTest::addColumn<bool>("monotonic");
        QTest::newRow("rising") << std::vector<double>{1, 2, 3} << true;
        QTest::newRow("falling") << std::vector<double>{100, 80, 60} << true;
        QTest::newRow("one element") << std::vector<double>{4} << true;
        QTest::newRow("empty") << std::vector<double>{} << false;
        QTest::newRow("duplicate") << std::vector<double>{10, 20, 20} << false;
        QTest::newRow("turns back") << std::vector<double>{10, 30, 20} << false;
        QTest::newRow("NaN") << std::vector<double>{1, kNan, 3} << false;
    }

    void strictlyMonotonic()
    {
        QFETCH(std::vector<double>, axis);
        QFETCH(bool, monotonic);
        QCOMPARE(isStrictlyMonotonic(axis), monotonic);
    }

    // Each row varies the x axis only, and an empty message means that the plan is accepted.
    void planRebin_data()
    {
        QTest::addColumn<std::vector<double>>("proposedX");
        QTest::addColumn<std::vector<double>>("currentX");
        QTest::addColumn<bool>("xReadOnly");
        QTest::addColumn<bool>("interpolate");
        QTest::addColumn<QString>("message");
        const std::vector<double> current{10, 20, 30};
        QTest::newRow("unchanged axes only") << current << current << false << false << QString();
        QTest::newRow("falling proposal") << std::vector<double>{90, 80, 60} << current << false << false << QString();
        QTest::newRow("below the low limit") << std::vector<double>{-1, 20, 30} << current << false << false
                                             << QString::fromLatin1(kRebinLimitsMessage);
        // The limits are inclusive: 0 is accepted where -1 was refused.
        QTest::newRow("equal to the low limit") << std::vector<double>{0, 20, 30} << current << false << false
                                                << QString();
        // 20.2 and 19.9 both round to 20, so the order has to be judged on the rounded
        // breakpoints.
        QTest::newRow("duplicates after rounding") << std::vector<double>{10, 20.2, 19.9} << current << false << false
                                                   << QString::fromLatin1(kRebinOrderMessage);
        QTest::newRow("read-only axis changed") << std::vector<double>{10, 20, 31} << current << true << false
                                                << QString::fromLatin1(kRebinReadOnlyMessage);
        // 300 is above the limit of 100, but a read-only axis that does not change is not held to
        // its limits.
        QTest::newRow("read-only axis unchanged, out of limits")
            << std::vector<double>{10, 20, 300} << std::vector<double>{10, 20, 300} << true << false << QString();
        // Reading between breakpoints needs an ordered current axis, so this is refused only with
        // interpolation. The next row makes the same proposal without it and passes, which lets a
        // user repair a disordered axis.
        QTest::newRow("unordered current with interpolation")
            << std::vector<double>{10, 20, 30} << std::vector<double>{10, 30, 20} << false << true
            << QString::fromLatin1(kRebinCurrentOrderMessage);
        QTest::newRow("unordered current repaired by axes only")
            << std::vector<double>{10, 20, 30} << std::vector<double>{10, 30, 20} << false << false << QString();
    }

    void planRebin()
    {
        QFETCH(std::vector<double>, proposedX);
        QFETCH(std::vector<double>, currentX);
        QFETCH(bool, xReadOnly);
        QFETCH(bool, interpolate);
        QFETCH(QString, message);
        RebinRequest r = request3x3();
        r.currentX = currentX;
        r.proposedX = proposedX;
        r.xReadOnly = xReadOnly;
        r.interpolate = interpolate;
        QCOMPARE(vl::tableops::planRebin(r).message, message);
    }

    void planRebinWithoutAxisFieldRefused()
    {
        RebinRequest r = request3x3();
        // The axes are unchanged and valid, so the missing field alone causes the refusal.
        r.yRule.fieldExists = false;
        QCOMPARE(vl::tableops::planRebin(r).message, QString::fromLatin1(kRebinLimitsMessage));
    }

    void planRebinResamplesAndRounds()
    {
        RebinRequest r = request3x3();
        // 15.4 is first rounded to 15, halfway between 10 and 20, so the first column becomes 1.5,
        // 4.5 and 7.5; unrounded it would begin with 1.54. The 40 lies past the last current
        // breakpoint, 30, and takes the end values 3, 6 and 9.
        r.proposedX = {15.4, 20, 40};
        r.interpolate = true;
        const RebinPlan plan = vl::tableops::planRebin(r);
        QCOMPARE(plan.message, QString());
        QCOMPARE(plan.xBins, (std::vector<double>{15, 20, 40}));
        QCOMPARE(plan.grid.rows, 3);
        QCOMPARE(plan.grid.cols, 3);
        QCOMPARE(plan.grid.values, (std::vector<double>{1.5, 2, 3, 4.5, 5, 6, 7.5, 8, 9}));

        // Without interpolation only the breakpoints move: the values stay as they were although
        // the proposal still differs from the current axis.
        r.interpolate = false;
        QCOMPARE(vl::tableops::planRebin(r).grid.values, r.grid.values);
    }
};

// This main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestBreakpoints)
#include "tst_breakpoints.moc"
