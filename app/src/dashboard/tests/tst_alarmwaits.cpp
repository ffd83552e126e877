// The alarms' queue ends no wait before it is due, and ends the waits that
// a live value queued over a few milliseconds together, on a grid of a
// frame's length: a page of readouts crossing their limits at once turns
// their looks in one frame, not in a frame each.

#include "dashboard/AlarmWaits.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// Keeps when its wait ended, on the queue's clock.
class Waiter : public AlarmWaiter
{
public:
    void waitEnded(std::uint64_t, qint64 dueAt) override
    {
        endedAt = alarmwaits::now();
        due = dueAt;
    }

    qint64 endedAt = -1;
    qint64 due = -1;
};

} // namespace

class TestAlarmWaits : public QObject
{
    Q_OBJECT

private slots:
    // Waits due over less than a frame end at no more than two moments (the
    // grid's cells they fall in), each at or after it is due; waits due a
    // long way apart still end apart.
    void waitsDueTogetherEndTogether_data()
    {
        QTest::addColumn<int>("waits");
        QTest::addColumn<int>("spreadMs");
        QTest::addColumn<int>("mostMoments");
        QTest::newRow("all due at once") << 40 << 0 << 1;
        QTest::newRow("over 10 ms") << 40 << 10 << 2;
        QTest::newRow("over 15 ms") << 100 << 15 << 2;
        QTest::newRow("over 200 ms") << 20 << 200 << 20;
    }
    void waitsDueTogetherEndTogether()
    {
        QFETCH(int, waits);
        QFETCH(int, spreadMs);
        QFETCH(int, mostMoments);
        std::vector<std::unique_ptr<Waiter>> waiters;
        const qint64 start = alarmwaits::now() + 100;
        for (int i = 0; i < waits; ++i) {
            waiters.push_back(std::make_unique<Waiter>());
            alarmwaits::add(waiters.back().get(), 1, start + (waits > 1 ? qint64(spreadMs) * i / (waits - 1) : 0));
        }
        QTRY_VERIFY(std::all_of(waiters.cbegin(), waiters.cend(), [](const auto &w) { return w->endedAt >= 0; }));
        std::set<qint64> moments;
        for (const auto &waiter : waiters) {
            QVERIFY2(waiter->endedAt >= waiter->due,
                     qPrintable(QStringLiteral("ended at %1, due at %2").arg(waiter->endedAt).arg(waiter->due)));
            moments.insert(waiter->endedAt);
        }
        QVERIFY2(int(moments.size()) <= mostMoments, qPrintable(QStringLiteral("%1 moments").arg(moments.size())));
        if (spreadMs > 100)
            QVERIFY(moments.size() > 2);
    }
};

QTEST_MAIN(TestAlarmWaits)
#include "tst_alarmwaits.moc"
