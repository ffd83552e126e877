/*
 * Checks how a wheel's pattern, tooth period and speed are worked out from the intervals between
 * its teeth, and from the edges in a composite log. An interval of at least 1.5 times the median
 * is a gap; the teeth from one gap to the next give the pattern, and the time between gaps gives
 * the cycle and the rpm. The helpers below build such input from the number of missing teeth and
 * the runs of normal ones.
 */
#include "toothlog/TriggerAnalysis.h"

#include <QTest>

using namespace vl::toothlog;

namespace {

constexpr double kTooth = 100.0;

// A wheel read as intervals: three teeth, then for each gap its interval
// ((missing + 1) teeth long) followed by the normal teeth up to the next gap.
QList<double> wheel(const QList<int> &missing, const QList<int> &between)
{
    QList<double> intervals(3, kTooth);
    for (qsizetype k = 0; k < missing.size(); ++k) {
        intervals.append((missing.at(k) + 1) * kTooth);
        // No run is given after the last gap, so three normal teeth end the wheel there.
        const int normal = k < between.size() ? between.at(k) : 3;
        for (int i = 0; i < normal; ++i)
            intervals.append(kTooth);
    }
    return intervals;
}

// Each pulse has no width: its rise and its fall carry the same time, so their order in the list
// is what makes the edge.
QList<CompositeEntry> pulsesOnBit(const QList<quint64> &risingTimes, unsigned bit)
{
    QList<CompositeEntry> entries;
    for (quint64 t : risingTimes) {
        entries.append({t, quint8(1U << bit)});
        entries.append({t, 0});
    }
    return entries;
}

} // namespace

class TriggerAnalysisTest : public QObject
{
    Q_OBJECT

private slots:
    void fewIntervals()
    {
        const TriggerAnalysis none = analyzeIntervals({});
        QCOMPARE(none.primaryEdges, 0);
        QCOMPARE(none.primary, QStringLiteral("Unknown"));
        QCOMPARE(none.secondary, QStringLiteral("Unknown"));
        QCOMPARE(none.periodUs, 0.0);
        const TriggerAnalysis one = analyzeIntervals({100});
        // One interval lies between two edges, but that is still too little for a pattern or a
        // period.
        QCOMPARE(one.primaryEdges, 2);
        QCOMPARE(one.primary, QStringLiteral("Unknown"));
        QCOMPARE(one.periodUs, 0.0);
    }

    void noGaps()
    {
        const TriggerAnalysis a = analyzeIntervals({100, 100, 100, 100});
        // Four intervals have five teeth as their ends.
        QCOMPARE(a.primary, QStringLiteral("No gaps (5 teeth)"));
        QCOMPARE(a.primaryEdges, 5);
        QCOMPARE(a.rpm, 0.0);
        QCOMPARE(a.reliable, false);
        QCOMPARE(a.periodUs, 100.0);
        QCOMPARE(a.gaps, 0);
    }

    void oneGap()
    {
        QList<double> intervals(10, 100.0);
        intervals.append(200);
        intervals.append(QList<double>(5, 100.0));
        const TriggerAnalysis a = analyzeIntervals(intervals);
        // 10 + 1 + 5 intervals make 17 visible teeth. A single gap closes no cycle, so the full
        // tooth count shows as a question mark and both the rpm and the cycle period stay 0.
        QCOMPARE(a.primary, QStringLiteral("?-1 (17 teeth visible)"));
        QCOMPARE(a.gaps, 1);
        QCOMPARE(a.gapIndices, QList<int>({10}));
        QCOMPARE(a.missingTeeth, 1);
        QCOMPARE(a.rpm, 0.0);
        QCOMPARE(a.cyclePeriodUs, 0.0);
        QCOMPARE(a.reliable, false);
    }

    void gapThreshold()
    {
        // The median is 100: 150 is a gap, 149.9 is a normal tooth in the mean.
        const TriggerAnalysis atThreshold = analyzeIntervals({100, 100, 100, 150});
        QCOMPARE(atThreshold.gapIndices, QList<int>({3}));
        // The gap is left out of the mean; with it the period would be 112.5.
        QCOMPARE(atThreshold.periodUs, 100.0);
        const TriggerAnalysis below = analyzeIntervals({100, 100, 100, 149.9});
        QCOMPARE(below.gaps, 0);
        QCOMPARE(below.periodUs, 112.5); // 449.9 / 4 = 112.475
    }

    void missingCounts_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("missing");
        // The count is the gap in periods, rounded with halves to even, less one: 3.5 gives 4 - 1
        // = 3, and 2.5 gives 2 - 1 = 1.
        QTest::newRow("3.5 periods") << 350.0 << 3;
        QTest::newRow("2.5 periods, halves to even") << 250.0 << 1;
        QTest::newRow("1.5 periods") << 150.0 << 1;
        QTest::newRow("2 periods") << 200.0 << 1;
        // Too large for an int, so the count stops at the highest one.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << std::numeric_limits<int>::max();
    }

    void missingCounts()
    {
        QFETCH(double, gap);
        QFETCH(int, missing);
        QList<double> intervals(8, 100.0);
        // Eight normal intervals keep the median at 100 whatever the gap is.
        intervals.insert(4, gap);
        QCOMPARE(analyzeIntervals(intervals).missingTeeth, missing);
    }

    void periodAndRpmRoundHalvesToEven()
    {
        QCOMPARE(analyzeIntervals({100, 100.5}).periodUs, 100.2); // mean 100.25
        // Two gaps 24 s apart: 2.5 rpm rounds to 2.
        QList<double> intervals(3, 1e6);
        intervals.append(2e6);
        intervals.append(QList<double>(22, 1e6));
        intervals.append(2e6);
        intervals.append(QList<double>(3, 1e6));
        const TriggerAnalysis a = analyzeIntervals(intervals);
        // From gap to gap there are 22 normal intervals and one of double length, 22e6 + 2e6; 60e6
        // / 24e6 is the 2.5 that gets rounded.
        QCOMPARE(a.cyclePeriodUs, 24e6);
        QCOMPARE(a.rpm, 2.0);
        QCOMPARE(a.primary, QStringLiteral("24-1"));
    }

    void patterns_data()
    {
        QTest::addColumn<QList<int>>("missing");
        QTest::addColumn<QList<int>>("between");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<int>("totalTeeth");
        QTest::addColumn<int>("missingTeeth");
        QTest::addColumn<double>("cyclePeriodUs");
        // A run of 34 normal intervals, the gap's own interval and the missing tooth make 36, and
        // 34 * 100 + 200 gives the period.
        QTest::newRow("36-1") << QList<int>{1, 1, 1} << QList<int>{34, 34} << "36-1" << 36 << 1 << 3600.0;
        QTest::newRow("60-2") << QList<int>{2, 2} << QList<int>{57} << "60-2" << 60 << 2 << 6000.0;
        // Runs of 16 and 14 take turns, so two gaps make one turn of the wheel: 17 + 15 teeth and
        // 2 missing are 34. The missing count covers all five gaps, and 1700 is the mean of 1800
        // and 1600.
        QTest::newRow("repeating halves") << QList<int>{1, 1, 1, 1, 1} << QList<int>{16, 14, 16, 14}
                                          << "17-15 (gap=1)" << 34 << 5 << 1700.0;
        // The runs do not repeat in pairs, so the run of 16 names the wheel: 16 + 1 + 1 = 18. The
        // period is the mean of 1800, 1600 and 1500.
        QTest::newRow("no repeat") << QList<int>{1, 1, 1, 1} << QList<int>{16, 14, 13} << "18-1" << 18 << 4
                                   << 1633.3333333333333;
        // Gaps of different sizes fit no single pattern, so the tooth total is 0 and the text
        // lists sizes. The gap-to-gap times take turns at 800 and 700.
        QTest::newRow("uneven gaps") << QList<int>{1, 2, 1, 2, 1, 2, 1} << QList<int>{5, 5, 5, 5, 5, 5}
                                     << "Gaps: [1,2,1,2,1,2]" << 0 << 10 << 750.0;
    }

    void patterns()
    {
        QFETCH(QList<int>, missing);
        QFETCH(QList<int>, between);
        QFETCH(QString, primary);
        QFETCH(int, totalTeeth);
        QFETCH(int, missingTeeth);
        QFETCH(double, cyclePeriodUs);
        const TriggerAnalysis a = analyzeIntervals(wheel(missing, between));
        QCOMPARE(a.primary, primary);
        QCOMPARE(a.totalTeeth, totalTeeth);
        QCOMPARE(a.missingTeeth, missingTeeth);
        QCOMPARE(a.gaps, int(missing.size()));
        QCOMPARE(a.cyclePeriodUs, cyclePeriodUs);
        QCOMPARE(a.periodUs, 100.0);
        QCOMPARE(a.reliable, true);
        QCOMPARE(a.rpm, std::nearbyint(60000000.0 / cyclePeriodUs));
    }

    void helpers()
    {
        QCOMPARE(median({3, 1, 2}), 2.0);
        QCOMPARE(median({4, 1, 3, 2}), 3.0); // the upper middle value
        // A value that is not a number must not come out as the median.
        QCOMPARE(median({qQNaN(), 1, 2}), 2.0);
        QCOMPARE(successiveDifferences({5}), QList<double>());
        QCOMPARE(successiveDifferences({5, 7, 17}), QList<double>({2, 10}));
        const QList<CompositeEntry> entries{{0, 1}, {5, 1}, {9, 0}, {12, 3}, {20, 2}};
        // A bit already high in the first entry counts as rising there, at 0. It is still high at
        // 5, which is no new edge, and it rises again at 12 after the low at 9.
        QCOMPARE(risingEdgeTimes(entries, 0), QList<quint64>({0, 12}));
        QCOMPARE(risingEdgeTimes(entries, 1), QList<quint64>({12}));
        QCOMPARE(risingEdgeTimes(entries, 9), QList<quint64>());
    }

    void compositeSecondary_data()
    {
        QTest::addColumn<QList<quint64>>("secondary");
        QTest::addColumn<QString>("text");
        QTest::newRow("never rises") << QList<quint64>{} << "Always low";
        QTest::newRow("one edge") << QList<quint64>{50} << "1 edge (need more data)";
        QTest::newRow("teeth") << QList<quint64>{0, 100, 200} << "3 teeth";
        // The intervals are 100, 100 and 300, and only the last reaches 150.
        QTest::newRow("teeth and a gap") << QList<quint64>{0, 100, 200, 500} << "4 teeth, 1 gap(s)";
        // Equal times: the median interval is 0, so every interval reaches
        // the threshold and the gaps are not reported.
        QTest::newRow("gaps half or more") << QList<quint64>{10, 10, 10, 15} << "4 teeth";
    }

    void compositeSecondary()
    {
        QFETCH(QList<quint64>, secondary);
        QFETCH(QString, text);
        // These three entries with no bit set fix the span at 1000 us, and they give the analysis
        // enough entries even where the secondary never rises.
        QList<CompositeEntry> entries{{0, 0}, {500, 0}, {1000, 0}};
        entries.append(pulsesOnBit(secondary, 1));
        // A stable sort keeps each rise ahead of its fall at the same time; in another order,
        // edges would be lost or merged.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const CompositeEntry &x, const CompositeEntry &y) { return x.time < y.time; });
        const TriggerAnalysis a = analyzeComposite(entries);
        QCOMPARE(a.secondary, text);
        QCOMPARE(a.secondaryEdges, int(secondary.size()));
        QCOMPARE(a.primaryEdges, 0);
        QCOMPARE(a.primary, QStringLiteral("Unknown"));
        QCOMPARE(a.spanMs, 1.0);
    }

    void compositeWithTwoEntriesIsEmpty()
    {
        // Bits 0 and 1 are both high in the first entry, yet with just two entries no edge is
        // counted and no span given.
        const TriggerAnalysis a = analyzeComposite({{0, 3}, {10, 0}});
        QCOMPARE(a.primaryEdges, 0);
        QCOMPARE(a.secondary, QStringLiteral("Unknown"));
        QCOMPARE(a.spanMs, 0.0);
    }
};

QTEST_GUILESS_MAIN(TriggerAnalysisTest)
#include "tst_triggeranalysis.moc"
