// The bounded queue of live samples that readers on other threads drain.

#include "session/CommsController.h"

#include <QTest>

class LiveSampleQueueTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsNewestSamplesAndCountsOn();
    void gapsStopGrowingAtTheirLimit();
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
    QCOMPARE(queue.gapsMs.size(), 200);
    QCOMPARE(queue.gapsMs.first(), 10.0);
}

void LiveSampleQueueTest::gapsStopGrowingAtTheirLimit()
{
    LiveSampleQueue queue;
    for (int i = 0; i < LiveSampleQueue::kMaxGaps + 50; ++i)
        queue.push({}, 1.0 + i);
    QCOMPARE(queue.gapsMs.size(), LiveSampleQueue::kMaxGaps);
    QCOMPARE(queue.samples.size(), size_t(LiveSampleQueue::kMaxSamples));
}

QTEST_GUILESS_MAIN(LiveSampleQueueTest)
#include "tst_livesamplequeue.moc"
