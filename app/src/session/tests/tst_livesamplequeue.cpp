// The bounded queue of live samples that readers on other threads drain.

#include "session/CommsController.h"

#include <QTest>

class LiveSampleQueueTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsNewestSamplesAndCountsOn();
    void pollIntervalsStartWithTheSecondPoll();
    void pollIntervalsStopGrowingAtTheirLimit();
};

void LiveSampleQueueTest::keepsNewestSamplesAndCountsOn()
{
    LiveSampleQueue queue;
    for (int i = 1; i <= 200; ++i)
        queue.push({{QStringLiteral("rpm"), double(i)}}, 1000.0 + i * 0.01);
    std::vector<LiveSampleQueue::Sample> taken = queue.takeAll();
    QCOMPARE(taken.size(), size_t(128));
    QCOMPARE(taken.front().sequence, 73ULL);
    QCOMPARE(taken.back().sequence, 200ULL);
    QCOMPARE(taken.back().values.value(QStringLiteral("rpm")), 200.0);
    QVERIFY(queue.takeAll().empty());

    queue.push({}, 1003.0);
    taken = queue.takeAll();
    QCOMPARE(taken.size(), size_t(1));
    QCOMPARE(taken.front().sequence, 201ULL);
    // Samples alone leave the poll-interval record untouched.
    QVERIFY(queue.pollIntervalsMs.isEmpty());
    QVERIFY(!queue.hasLastPoll);
}

// A poll at steady time 0 is a poll like any other: the record knows "no
// poll yet" by its flag, not by a zero time. Taking the intervals forgets
// the last poll, so the next series starts afresh.
void LiveSampleQueueTest::pollIntervalsStartWithTheSecondPoll()
{
    LiveSampleQueue queue;
    queue.notePoll(0.0);
    QVERIFY(queue.pollIntervalsMs.isEmpty());
    queue.notePoll(0.02);
    queue.notePoll(0.02);
    queue.notePoll(0.125);
    const QList<double> first = queue.takePollIntervals();
    QCOMPARE(first.size(), 3);
    QCOMPARE(first.at(0), 20.0);
    QCOMPARE(first.at(1), 0.0);
    QVERIFY(qAbs(first.at(2) - 105.0) < 1e-9);
    QVERIFY(queue.pollIntervalsMs.isEmpty());
    QVERIFY(!queue.hasLastPoll);

    queue.notePoll(500.0);
    queue.notePoll(500.01);
    const QList<double> second = queue.takePollIntervals();
    QCOMPARE(second.size(), 1);
    QVERIFY(qAbs(second.first() - 10.0) < 1e-6);
}

void LiveSampleQueueTest::pollIntervalsStopGrowingAtTheirLimit()
{
    LiveSampleQueue queue;
    for (int i = 0; i < LiveSampleQueue::kMaxPollIntervals + 50; ++i) {
        queue.notePoll(1.0 + i);
        queue.push({}, 1.0 + i);
    }
    QCOMPARE(queue.pollIntervalsMs.size(), LiveSampleQueue::kMaxPollIntervals);
    QCOMPARE(queue.samples.size(), size_t(LiveSampleQueue::kMaxSamples));
    QCOMPARE(queue.lastPollSeconds, 1.0 + LiveSampleQueue::kMaxPollIntervals + 49);
}

QTEST_GUILESS_MAIN(LiveSampleQueueTest)
#include "tst_livesamplequeue.moc"
