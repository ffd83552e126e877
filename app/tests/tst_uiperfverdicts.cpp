// The verdicts of the UI performance probe at their boundaries: the phase
// length read from its variable, notifications per second in integer
// arithmetic, the stall limit, hitches, the tick-cost limit (a cost that is
// not a number fails), continuous rendering of an idle screen, full
// redraws of the live graphs, and the two figure lines.

#include "selftest/dashboard/UiPerfVerdicts.h"

#include <QTest>

#include <limits>

// Hands made-up figures to the plain functions of uiperf and compares what they return, so no
// window is opened and nothing is timed. Qt Test calls a function ending in _data first and then
// runs the test of the same name once for each row it added. The other tests run once, on literals
// of their own.
class TestUiPerfVerdicts : public QObject
{
    Q_OBJECT

private slots:
    void phaseLength_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("unset") << false << QString() << 2000;
        QTest::newRow("given") << true << QStringLiteral("500") << 500;
        QTest::newRow("zero") << true << QStringLiteral("0") << 2000;
        QTest::newRow("negative") << true << QStringLiteral("-5") << 2000;
        QTest::newRow("not a number") << true << QStringLiteral("fast") << 2000;
        // A variable that is set but holds no text must give the same default as an unset one.
        QTest::newRow("empty") << true << QString() << 2000;
    }
    void phaseLength()
    {
        QFETCH(bool, set);
        QFETCH(QString, text);
        QFETCH(int, length);
        QCOMPARE(uiperf::phaseLength(set, text), length);
    }

    void phaseFailures_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<qint64>("maxStallMs");
        QTest::addColumn<double>("tickCostMs");
        QTest::addColumn<QStringList>("reasons");
        const QString ticks = QStringLiteral("telemetry did not arrive");
        const QString stall = QStringLiteral("UI thread stalled");
        const QString cost = QStringLiteral("telemetry notification too expensive");
        // Over the 2000 ms that phaseFailures() passes, 40 ticks make 20 per second and still
        // pass; 39 make 19.5 and fail.
        QTest::newRow("all at their limits") << 40 << qint64(100) << 6.0 << QStringList();
        QTest::newRow("39 ticks in 2 s") << 39 << qint64(10) << 1.0 << QStringList{ticks};
        QTest::newRow("stall of 101 ms") << 40 << qint64(101) << 1.0 << QStringList{stall};
        QTest::newRow("cost over the limit") << 40 << qint64(10) << 6.01 << QStringList{cost};
        // Every ordered comparison with NaN is false, so a check written as "cost > limit" would
        // let this row through.
        QTest::newRow("cost not a number")
            << 40 << qint64(10) << std::numeric_limits<double>::quiet_NaN() << QStringList{cost};
        // QStringList compares element by element, so the order of the reasons is fixed here as
        // well as their texts.
        QTest::newRow("every check fails, in order") << 0 << qint64(500) << 9.0 << QStringList{ticks, stall, cost};
    }
    void phaseFailures()
    {
        QFETCH(int, ticks);
        QFETCH(qint64, maxStallMs);
        QFETCH(double, tickCostMs);
        QFETCH(QStringList, reasons);
        UiPhaseSample sample;
        sample.ticks = ticks;
        sample.maxStallMs = maxStallMs;
        sample.tickCostMs = tickCostMs;
        // The tick counts in the rows hold only for this length; another one moves the boundary
        // between 39 and 40.
        QCOMPARE(uiperf::phaseFailures(sample, 2000), reasons);
    }

    void boundaries()
    {
        // Each pair takes the last value on one side of a limit and the first on the other.
        QVERIFY(!uiperf::isHitch(33));
        QVERIFY(uiperf::isHitch(34));
        QVERIFY(!uiperf::rendersContinuously(14));
        QVERIFY(uiperf::rendersContinuously(15));
        QVERIFY(!uiperf::tooManyFullRedraws(60));
        QVERIFY(uiperf::tooManyFullRedraws(61));
    }

    // Nothing rendered: no render line. Labels are padded to 22 characters.
    void lines()
    {
        UiPhaseSample sample;
        sample.ticks = 50;
        sample.frames = 30;
        sample.maxFrameMs = 70;
        sample.maxStallMs = 12;
        sample.hitches = 1;
        sample.tickCostMs = 0.25;
        // Has to run before rendered is set below, since the same sample is used again.
        QCOMPARE(uiperf::renderLine(QStringLiteral("dashboard"), sample), QString());
        // 50 ticks and 30 frames in 2000 ms give 25.0 and 15.0 per second.
        QCOMPARE(uiperf::tickLine(QStringLiteral("dashboard"), sample, 2000),
                 QStringLiteral("uiperf: dashboard              ticks/s  25.0  tick cost  0.25 ms  frames/s  15.0  "
                                "max frame   70 ms  max stall   12 ms  hitches 1"));
        sample.rendered = 4;
        sample.syncTotalMs = 2;
        sample.renderTotalMs = 10;
        sample.maxRenderMs = 4.5;
        // The averages divide the totals by rendered: 2 / 4 is 0.50 and 10 / 4 is 2.50.
        QCOMPARE(uiperf::renderLine(QStringLiteral("trigger"), sample),
                 QStringLiteral("uiperf: trigger                rendered 4  avg sync 0.50 ms  avg render 2.50 ms  "
                                "max render 4.5 ms"));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUiPerfVerdicts)
#include "tst_uiperfverdicts.moc"
