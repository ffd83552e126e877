// The poll statistics of the plug-in read load run: percentiles picked by
// index from the sorted intervals, missed polls counted from 20.5 ms, and
// the band of intervals and recorded rows that a 30 s run at 100 Hz must
// keep, and the shortfall that only says the machine was too busy.

#include "selftest/plugins/PollStatistics.h"

#include <QTest>

#include <algorithm>
#include <random>

// Feeds hand-made interval lists and result objects to the poll statistics functions and compares
// the outcome with fixed numbers, so no real poll or clock is involved. The first tests check how
// a list of intervals becomes a JSON object. The later ones build such objects themselves and
// check the verdicts drawn from them, first for a single run and then for a loaded run between two
// baselines. Qt Test runs each function ending in _data first and then calls its partner once per
// row, so column names and types must match the QFETCH lines.
class PollStatisticsTest : public QObject
{
    Q_OBJECT

private slots:
    void percentilesComeFromTheSortedIntervals_data();
    void percentilesComeFromTheSortedIntervals();
    void missedPollsStartAtTheirThreshold();
    void noIntervalsGiveAnEmptyObject();
    void rateHeldWithinItsBand_data();
    void rateHeldWithinItsBand();
    void loadedRunAgainstTheBaselinesBesideIt_data();
    void loadedRunAgainstTheBaselinesBesideIt();
};

void PollStatisticsTest::percentilesComeFromTheSortedIntervals_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("p50");
    QTest::addColumn<double>("p95");
    QTest::addColumn<double>("p99");
    QTest::addColumn<double>("max");

    // Interval i is i ms, so an index reads as its own value.
    QTest::newRow("3000: 1500, 2850, 2970, 2999") << 3000 << 1500.0 << 2850.0 << 2970.0 << 2999.0;
    // An odd count pins the rounding: 2801 * 0.95 is 2660.95 and 2801 * 0.99 is 2772.99, and both
    // indexes are cut down, not rounded up.
    QTest::newRow("2801: 1400, 2660, 2772, 2800") << 2801 << 1400.0 << 2660.0 << 2772.0 << 2800.0;
    QTest::newRow("one interval is every percentile") << 1 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("two: upper middle") << 2 << 1.0 << 1.0 << 1.0 << 1.0;
    // With few samples the high percentiles meet the maximum: 20 * 0.95 is 19 and 20 * 0.99 is
    // 19.8, which is cut to 19, the last index.
    QTest::newRow("20: 10, 19, 19, 19") << 20 << 10.0 << 19.0 << 19.0 << 19.0;
}

void PollStatisticsTest::percentilesComeFromTheSortedIntervals()
{
    QFETCH(int, count);
    QFETCH(double, p50);
    QFETCH(double, p95);
    QFETCH(double, p99);
    QFETCH(double, max);

    QList<double> intervals;
    for (int i = 0; i < count; ++i)
        intervals.append(i);
    // The values were appended in ascending order, so without the shuffle the test would pass even
    // if nothing sorted them. The fixed seed repeats the same order on each run.
    std::shuffle(intervals.begin(), intervals.end(), std::mt19937(7));
    const QJsonObject statistics = pollStatistics(intervals);
    QCOMPARE(statistics.value(QLatin1String("samples")).toInteger(), count);
    QCOMPARE(statistics.value(QLatin1String("p50Ms")).toDouble(), p50);
    QCOMPARE(statistics.value(QLatin1String("p95Ms")).toDouble(), p95);
    QCOMPARE(statistics.value(QLatin1String("p99Ms")).toDouble(), p99);
    QCOMPARE(statistics.value(QLatin1String("maxMs")).toDouble(), max);
    // The row count can't be derived from intervals, so the key must be absent here.
    QVERIFY(!statistics.contains(QLatin1String("recordedRows")));
}

void PollStatisticsTest::missedPollsStartAtTheirThreshold()
{
    // 20.5 itself counts, together with 35.0 and 1000.0, which makes 3; 20.49 and 20.4999 stay
    // just below. A long gap of 1000 ms still counts as one missed interval.
    const QJsonObject statistics = pollStatistics({10.0, 20.49, 20.5, 9.0, 35.0, 20.4999, 1000.0});
    QCOMPARE(statistics.value(QLatin1String("missedPollIntervals")).toInteger(), 3);
    QCOMPARE(statistics.value(QLatin1String("samples")).toInteger(), 7);
}

void PollStatisticsTest::noIntervalsGiveAnEmptyObject()
{
    QVERIFY(pollStatistics({}).isEmpty());
}

void PollStatisticsTest::rateHeldWithinItsBand_data()
{
    QTest::addColumn<QJsonObject>("statistics");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("busy");

    const auto run = [](int samples, int rows) {
        return QJsonObject{{QStringLiteral("samples"), samples}, {QStringLiteral("recordedRows"), rows}};
    };
    // Both ends of the band are exclusive: 2800 and 3200 fail, 2801 and 3199 pass, around the 3000
    // polls of 30 s at 100 Hz.
    QTest::newRow("2800 intervals") << run(2800, 3000) << false << true;
    QTest::newRow("2801 intervals") << run(2801, 3000) << true << false;
    QTest::newRow("3199 intervals") << run(3199, 3000) << true << false;
    // Too many polls break the band but are no shortfall, so a busy machine doesn't excuse them.
    QTest::newRow("3200 intervals") << run(3200, 3000) << false << false;
    // Either count alone can break the band, here the rows with a full 3000 intervals.
    QTest::newRow("2800 rows") << run(3000, 2800) << false << true;
    QTest::newRow("2801 rows") << run(3000, 2801) << true << false;
    QTest::newRow("2590 intervals on a loaded machine") << run(2590, 2590) << false << true;
    // 1400 is the lowest count still put down to a busy machine; one fewer, in either count, is
    // not.
    QTest::newRow("1400 intervals") << run(1400, 1400) << false << true;
    QTest::newRow("1399 intervals: the poll itself stalls") << run(1399, 3000) << false << false;
    QTest::newRow("1399 rows: the recording itself stalls") << run(3000, 1399) << false << false;
    // A missing count is neither held nor busy, so a run without results can't pass as a slow
    // machine.
    QTest::newRow("no intervals, rows only") << QJsonObject{{QStringLiteral("recordedRows"), 3000}} << false << false;
    QTest::newRow("recording never stopped") << QJsonObject() << false << false;
}

void PollStatisticsTest::rateHeldWithinItsBand()
{
    QFETCH(QJsonObject, statistics);
    QFETCH(bool, held);
    QFETCH(bool, busy);
    // Both answers may be false, but no row expects both to be true.
    QCOMPARE(pollRateHeld(statistics), held);
    QCOMPARE(pollRateShortOfBusyMachine(statistics), busy);
}

void PollStatisticsTest::loadedRunAgainstTheBaselinesBesideIt_data()
{
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("loaded");
    QTest::addColumn<QJsonObject>("after");
    QTest::addColumn<int>("verdict");

    const auto run = [](int samples, int rows, int missed) {
        return QJsonObject{{QStringLiteral("samples"), samples},
                           {QStringLiteral("recordedRows"), rows},
                           {QStringLiteral("missedPollIntervals"), missed}};
    };
    // The verdict column is an int, so the enum values are cast here and again in the comparison.
    const int held = int(LoadVerdict::Held);
    const int busy = int(LoadVerdict::BusyMachine);
    const int fault = int(LoadVerdict::Fault);
    QTest::newRow("quiet machine, band kept") << run(2999, 2999, 0) << run(2998, 2998, 0) << run(2999, 2999, 0) << held;
    // As seen on a 15-core machine at a load of 45: the loaded run under the
    // band, the machine as busy after it.
    QTest::newRow("busy machine, loaded as the baseline after")
        << run(2910, 2910, 34) << run(2770, 2770, 80) << run(2790, 2788, 52) << held;
    QTest::newRow("a few more missed than a quiet baseline")
        << run(2999, 2999, 0) << run(2990, 2990, 12) << run(2998, 2998, 1) << held;
    QTest::newRow("a worker holds up the poll") << run(2999, 2999, 0) << run(2400, 2400, 600) << run(2999, 2999, 0)
                                                << fault;
    // 530 polls lie far below both baselines, so the busy machine around the run doesn't excuse
    // them, although only 1 interval counts as missed.
    QTest::newRow("the hang stops the poll") << run(2910, 2910, 34) << run(530, 530, 1) << run(2790, 2788, 52)
                                             << fault;
    // 2950 polls are inside the band, yet 200 missed intervals against 2 and 3 still make a fault.
    QTest::newRow("many more missed intervals at the same rate")
        << run(2999, 2999, 2) << run(2950, 2950, 200) << run(2999, 2999, 3) << fault;
    QTest::newRow("the recording falls behind") << run(2999, 2999, 0) << run(2990, 2500, 5) << run(2999, 2999, 0)
                                                << fault;
    QTest::newRow("polls more often than the band") << run(2999, 2999, 0) << run(3300, 3300, 0) << run(2999, 2999, 0)
                                                    << fault;
    QTest::newRow("recording never stopped") << run(2999, 2999, 0) << QJsonObject() << run(2999, 2999, 0) << fault;
    // The baselines disagree, 2999 before and 2100 after, and the loaded 2400 lies between them,
    // so the run can't be blamed on the load.
    QTest::newRow("load changed under the run") << run(2999, 2999, 0) << run(2400, 2400, 300) << run(2100, 2100, 500)
                                                << busy;
    QTest::newRow("no baseline after") << run(2999, 2999, 0) << run(2700, 2700, 90) << QJsonObject() << busy;
    // The same disagreement doesn't matter when the loaded run itself keeps the band with few
    // misses.
    QTest::newRow("band kept even when the baselines disagree")
        << run(2999, 2999, 40) << run(2990, 2990, 10) << run(2000, 2000, 500) << held;
}

void PollStatisticsTest::loadedRunAgainstTheBaselinesBesideIt()
{
    QFETCH(QJsonObject, before);
    QFETCH(QJsonObject, loaded);
    QFETCH(QJsonObject, after);
    QFETCH(int, verdict);
    QCOMPARE(int(loadedRunVerdict(before, loaded, after)), verdict);
}

// No window or GUI platform is needed, since the tests only handle numbers and JSON.
QTEST_GUILESS_MAIN(PollStatisticsTest)
#include "tst_pollstatistics.moc"
