// The injection arithmetic: the whole-engine and per-squirt required fuel
// stay each other's inverse, counts that are not positive give 0 instead of
// a division by zero, and the squirt rules of the two screens.

#include "tune/Injection.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::tune::injection;

// Qt Test runs each private slot as a test, except those ending in _data: such a slot fills the
// table for the test of the same name, which then runs once per row. The column names and types
// declared there must match the QFETCH lines, because they are looked up as strings at run time.
class TestInjection : public QObject
{
    Q_OBJECT

private slots:
    void requiredFuelFigures_data()
    {
        QTest::addColumn<double>("reqFuel");
        QTest::addColumn<double>("nInjectors");
        QTest::addColumn<double>("alternate");
        QTest::addColumn<double>("divider");
        QTest::addColumn<double>("engine");

        // A figure of 8 gives 16 in this row through a divider of 2 and in the next through
        // alternate 1 with a divider of 1, so both factors have to double it. The last two rows
        // make one of these factors unusable and give 0.
        QTest::newRow("four cylinders simultaneous, two squirts") << 8.0 << 4.0 << 0.0 << 2.0 << 16.0;
        QTest::newRow("alternating halves the figure per squirt") << 8.0 << 4.0 << 1.0 << 1.0 << 16.0;
        QTest::newRow("divider 0") << 8.0 << 4.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("negative staging") << 8.0 << 4.0 << -2.0 << 1.0 << 0.0;
    }
    void requiredFuelFigures()
    {
        QFETCH(double, reqFuel);
        QFETCH(double, nInjectors);
        QFETCH(double, alternate);
        QFETCH(double, divider);
        QFETCH(double, engine);
        QCOMPARE(engineReqFuel(reqFuel, nInjectors, alternate, divider), engine);
        // The way back is checked only for a positive engine figure: the rows that give 0 have
        // lost the 8.0 they started from, so no inverse could return it.
        if (engine > 0)
            QCOMPARE(squirtReqFuel(engine, nInjectors, alternate, divider), reqFuel);
    }

    void zeroInsteadOfDivisionByZero()
    {
        QCOMPARE(squirtReqFuel(16, 0, 0, 2), 0.0);
        // NaN compares false with everything, so a guard written as "count <= 0" would let it
        // through. It has to count as not positive.
        QCOMPARE(squirtReqFuel(16, std::numeric_limits<double>::quiet_NaN(), 0, 2), 0.0);
        QCOMPARE(cycleFactor(0, 0), 0.0);
        QCOMPARE(roundedRatio(4, 0), std::int64_t(0));
        QCOMPARE(roundedRatio(4, std::numeric_limits<double>::quiet_NaN()), std::int64_t(0));
        // Neither number is zero, yet the quotient passes the largest double and becomes infinite.
        // Converting that to a 64-bit integer is undefined in C++, so the result has to be 0.
        QCOMPARE(roundedRatio(1e300, 1e-300), std::int64_t(0));
    }

    void cycleFactorAndRatio()
    {
        QCOMPARE(cycleFactor(0, 4), 3000.0);
        QCOMPARE(cycleFactor(1, 4), 1500.0);
        // A NaN setting gives 1500 as 1 does, not the 3000 of 0.
        QCOMPARE(cycleFactor(std::numeric_limits<double>::quiet_NaN(), 4), 1500.0);
        // 5 / 2 is 2.5 and gives 3, while -2.5 gives -3: halves go away from zero. Rounding halves
        // to even would give 2 and -2.
        QCOMPARE(roundedRatio(5, 2), std::int64_t(3));
        QCOMPARE(roundedRatio(-5, 2), std::int64_t(-3));
        QCOMPARE(roundedRatio(4, 3), std::int64_t(1));
    }

    void calculatorFormula_data()
    {
        QTest::addColumn<int>("cylinders");
        QTest::addColumn<double>("cubicInches");
        QTest::addColumn<double>("poundsPerHour");
        QTest::addColumn<double>("afr");
        QTest::addColumn<double>("expected");

        // Both positive rows fit displacement / (cylinders × flow × ratio) times about 154.005:
        // 350 / (8 × 30 × 14.7) is 0.099206, which gives 15.2783. The metric inputs are converted
        // in the row itself, to about 122.05 cubic inches and 41.9 lb/h.
        QTest::newRow("2000 cc, 440 cc/min") << 4 << 2000 / 16.38706 << 440 / 10.5 << 14.7 << 7.628241;
        QTest::newRow("350 cubic inches, 30 lb/h") << 8 << 350.0 << 30.0 << 14.7 << 15.278321;
        QTest::newRow("no cylinders") << 0 << 350.0 << 30.0 << 14.7 << 0.0;
        QTest::newRow("no flow") << 8 << 350.0 << 0.0 << 14.7 << 0.0;
        QTest::newRow("negative ratio") << 8 << 350.0 << 30.0 << -14.7 << 0.0;
        QTest::newRow("NaN displacement") << 8 << std::numeric_limits<double>::quiet_NaN() << 30.0 << 14.7 << 0.0;
    }
    void calculatorFormula()
    {
        QFETCH(int, cylinders);
        QFETCH(double, cubicInches);
        QFETCH(double, poundsPerHour);
        QFETCH(double, afr);
        QFETCH(double, expected);
        // The expected numbers carry six decimals, too few for the much tighter QCOMPARE of
        // doubles. A NaN result fails here as well, since NaN < 1e-6 is false, so the NaN row
        // passes only on a real number near 0.
        QVERIFY(std::fabs(requiredFuel(cylinders, cubicInches, poundsPerHour, afr) - expected) < 1e-6);
    }

    void squirtRules_data()
    {
        QTest::addColumn<int>("cylinders");
        QTest::addColumn<int>("squirts");
        QTest::addColumn<bool>("alternating");
        QTest::addColumn<bool>("injectionScreen");
        QTest::addColumn<QString>("message");

        // A null QString equals an empty one, so these rows accept either as "no objection".
        const QString none;
        const QString atLeastOne = QStringLiteral("Choose at least one squirt per engine cycle");
        QTest::newRow("no squirts") << 4 << 0 << false << true << atLeastOne;
        QTest::newRow("negative squirts, constants screen") << 4 << -2 << false << false << atLeastOne;
        QTest::newRow("injection, simultaneous, divides") << 4 << 2 << false << true << none;
        QTest::newRow("injection, simultaneous, one squirt") << 4 << 1 << false << true << none;
        QTest::newRow("injection, simultaneous, does not divide")
            << 4 << 3 << false << true
            << QStringLiteral("4 cylinders do not work with 3 squirts. The number of cylinders must divide evenly "
                              "by the squirt count");
        QTest::newRow("injection, alternating, odd count")
            << 4 << 1 << true << true
            << QStringLiteral("4 cylinders cannot alternate with 1 squirts. Choose Simultaneous, or a squirt count "
                              "that is even and divides evenly into the number of cylinders");
        // 4 % 8 is 4, not 0, so a count above the number of cylinders fails the same division rule
        // as 3 squirts do.
        QTest::newRow("injection, more squirts than cylinders") << 4 << 8 << false << true
                                                                << QStringLiteral(
                                                                       "4 cylinders do not work with 8 squirts. The "
                                                                       "number of cylinders must divide evenly by "
                                                                       "the squirt count");
        // One sentence covers both refusals of this screen: 1 divides 4 but is odd while
        // alternating, and 3 does not divide 4. It names the squirts first, where the injection
        // screen names the cylinders first.
        const QString constantsOneAndFour = QStringLiteral(
            "1 squirts per engine cycle do not work with 4 cylinders. The number of cylinders must divide evenly by "
            "the squirt count, and alternating needs a multiple of 2");
        QTest::newRow("constants, alternating, one squirt") << 4 << 1 << true << false << constantsOneAndFour;
        QTest::newRow("constants, alternating, two squirts") << 4 << 2 << true << false << none;
        // 3 squirts are odd but divide 3 cylinders, so the rule about multiples of 2 must apply
        // only while alternating.
        QTest::newRow("constants, simultaneous, odd count passes") << 3 << 3 << false << false << none;
        QTest::newRow("constants, does not divide")
            << 4 << 3 << false << false
            << QStringLiteral("3 squirts per engine cycle do not work with 4 cylinders. The number of cylinders must "
                              "divide evenly by the squirt count, and alternating needs a multiple of 2");
    }
    void squirtRules()
    {
        QFETCH(int, cylinders);
        QFETCH(int, squirts);
        QFETCH(bool, alternating);
        QFETCH(bool, injectionScreen);
        QFETCH(QString, message);
        QCOMPARE(squirtsMessage(cylinders, squirts, alternating, injectionScreen), message);
    }
};

QTEST_GUILESS_MAIN(TestInjection)
#include "tst_injection.moc"
