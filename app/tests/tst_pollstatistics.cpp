// The poll statistics of the plug-in read load run: percentiles picked by
// index from the sorted intervals, missed polls counted from 20.5 ms, and
// the band of intervals and recorded rows that a 30 s run at 100 Hz must
// keep, and the shortfall that only says the machine was too busy.

#include "selftest/plugins/PollStatistics.h"

#include <QTest>

#include <algorithm>
#include <random>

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
    QTest::newRow("2801: 1400, 2660, 2772, 2800") << 2801 << 1400.0 << 2660.0 << 2772.0 << 2800.0;
    QTest::newRow("one interval is every percentile") << 1 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("two: upper middle") << 2 << 1.0 << 1.0 << 1.0 << 1.0;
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
    std::shuffle(intervals.begin(), intervals.end(), std::mt19937(7));
    const QJsonObject statistics = pollStatistics(intervals);
    QCOMPARE(statistics.value(QLatin1String("samples")).toInteger(), count);
    QCOMPARE(statistics.value(QLatin1String("p50Ms")).toDouble(), p50);
    QCOMPARE(statistics.value(QLatin1String("p95Ms")).toDouble(), p95);
    QCOMPARE(statistics.value(QLatin1String("p99Ms")).toDouble(), p99);
    QCOMPARE(statistics.value(QLatin1String("maxMs")).toDouble(), max);
    QVERIFY(!statistics.contains(QLatin1String("recordedRows")));
}

void PollStatisticsTest::missedPollsStartAtTheirThreshold()
{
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
    QTest::newRow("2800 intervals") << run(2800, 3000) << false << true;
    QTest::newRow("2801 intervals") << run(2801, 3000) << true << false;
    QTest::newRow("3199 intervals") << run(3199, 3000) << true << false;
    QTest::newRow("3200 intervals") << run(3200, 3000) << false << false;
    QTest::newRow("2800 rows") << run(3000, 2800) << false << true;
    QTest::newRow("2801 rows") << run(3000, 2801) << true << false;
    QTest::newRow("2590 intervals on a loaded machine") << run(2590, 2590) << false << true;
    QTest::newRow("1400 intervals") << run(1400, 1400) << false << true;
    QTest::newRow("1399 intervals: the poll itself stalls") << run(1399, 3000) << false << false;
    QTest::newRow("1399 rows: the recording itself stalls") << run(3000, 1399) << false << false;
    QTest::newRow("no intervals, rows only") << QJsonObject{{QStringLiteral("recordedRows"), 3000}} << false << false;
    QTest::newRow("recording never stopped") << QJsonObject() << false << false;
}

void PollStatisticsTest::rateHeldWithinItsBand()
{
    QFETCH(QJsonObject, statistics);
    QFETCH(bool, held);
    QFETCH(bool, busy);
    QCOMPARE(pollRateHeld(statistics), held);
    QCOMPARE(pollRateShortOfBusyMachine(statistics), busy);
}

QTEST_GUILESS_MAIN(PollStatisticsTest)
#include "tst_pollstatistics.moc"
