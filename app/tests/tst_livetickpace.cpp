// When live ticks reach the views, on a clock of the test's own: ticks of
// given costs, each followed by the views' own work (a frame) before the
// thread is free again, every tick going as soon as the pace lets it.

#include "appcontroller/ecusession/LiveTickPace.h"

#include "TestSeeds.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QTest>

namespace {

constexpr qint64 kMs = 1'000'000;

struct Tick {
    qint64 start;
    qint64 cost;
};

// The ticks of the costs given, in turn, with frameNs of the views' work
// after each, the first tick after a quiet moment.
QList<Tick> run(const QList<qint64> &costs, qint64 frameNs, int count)
{
    LiveTickPace pace;
    QList<Tick> ticks;
    qint64 now = 0;
    for (int i = 0; i < count; ++i) {
        if (!ticks.isEmpty()) {
            // Free once the views' work after the last tick is done; the
            // tick goes then or when the pace lets it, whichever is later.
            now = std::max(now + frameNs, ticks.last().start + pace.waitNs(0));
        }
        pace.started(ticks.isEmpty() ? -1 : now - ticks.last().start);
        const qint64 cost = costs.at(i % costs.size());
        ticks.append({now, cost});
        pace.ended(cost);
        now += cost;
    }
    return ticks;
}

// The first stretch of ticks over which the views had less of the thread
// than the ticks took, less the bank; or nothing. A tick longer than a
// second (one that waited on something else) is owed a second.
QString firstShareShort(const QList<Tick> &ticks)
{
    for (qsizetype first = 0; first < ticks.size(); ++first) {
        qint64 taken = 0;
        qint64 owed = 0;
        for (qsizetype i = first + 1; i < ticks.size(); ++i) {
            taken += ticks[i - 1].cost;
            owed += std::min(ticks[i - 1].cost, LiveTickPace::kLongestNs);
            const qint64 left = ticks[i].start - ticks[first].start - taken;
            if (left < owed - LiveTickPace::kBankNs)
                return QStringLiteral("ticks %1 to %2: the views had %3 ms against %4 ms of ticks")
                    .arg(first)
                    .arg(i)
                    .arg(double(left) / kMs)
                    .arg(double(taken) / kMs);
        }
    }
    return {};
}

// The first tick that went later than both the views' work before it and
// the rule that held each tick a whole cost again after it; or nothing.
QString firstLaterThanEachHeld(const QList<Tick> &ticks, qint64 frameNs)
{
    for (qsizetype i = 1; i < ticks.size(); ++i) {
        const qint64 cost = ticks[i - 1].cost;
        const qint64 held = std::max(LiveTickPace::kIntervalNs, cost + std::min(cost, LiveTickPace::kLongestNs));
        const qint64 bound = std::max(cost + frameNs, held);
        if (ticks[i].start - ticks[i - 1].start > bound)
            return QStringLiteral("tick %1 went %2 ms after one of %3 ms")
                .arg(i)
                .arg(double(ticks[i].start - ticks[i - 1].start) / kMs)
                .arg(double(cost) / kMs);
    }
    return {};
}

} // namespace

class TestLiveTickPace : public QObject
{
    Q_OBJECT

private slots:
    void gapsAfterEachTick_data()
    {
        QTest::addColumn<QList<qint64>>("costs");
        QTest::addColumn<qint64>("frameNs");
        // The gap after each tick of the costs once the pace has settled,
        // in the same turn as the costs.
        QTest::addColumn<QList<qint64>>("gaps");
        // Ticks that take longer every time wait as long again after each.
        QTest::newRow("30 ms every time") << QList<qint64>{30 * kMs} << qint64(0) << QList<qint64>{60 * kMs};
        QTest::newRow("30 ms every time, frames of 10 ms")
            << QList<qint64>{30 * kMs} << 10 * kMs << QList<qint64>{60 * kMs};
        // A page whose values change on every other poll: the changed
        // ticks cost, the others nothing. The views had their time in the
        // cheap ticks' gaps, so a costly tick is followed at the interval
        // or once the frame after it is drawn, not held as long again.
        QTest::newRow("13 ms on every other tick, frames of 9 ms")
            << QList<qint64>{13 * kMs, 0} << 9 * kMs << QList<qint64>{22 * kMs, 16 * kMs};
        QTest::newRow("13 ms on every other tick, no frames")
            << QList<qint64>{13 * kMs, 0} << qint64(0) << QList<qint64>{16 * kMs, 16 * kMs};
        // A costly tick longer than the interval draws on the 16 ms the
        // views had in the cheap tick's gap and waits for the rest.
        QTest::newRow("20 ms on every other tick")
            << QList<qint64>{20 * kMs, 0} << qint64(0) << QList<qint64>{24 * kMs, 16 * kMs};
        // Cheap ticks go at the interval.
        QTest::newRow("2 ms every time") << QList<qint64>{2 * kMs} << 3 * kMs << QList<qint64>{16 * kMs};
        // A tick that took longer than a second holds the next a second
        // after it ends.
        QTest::newRow("3 s every time") << QList<qint64>{3000 * kMs} << qint64(0) << QList<qint64>{4000 * kMs};
    }
    void gapsAfterEachTick()
    {
        QFETCH(QList<qint64>, costs);
        QFETCH(qint64, frameNs);
        QFETCH(QList<qint64>, gaps);
        const int settled = 12 * int(costs.size());
        const QList<Tick> ticks = run(costs, frameNs, settled + 2 * int(costs.size()) + 1);
        for (qsizetype i = settled; i + 1 < ticks.size(); ++i) {
            const qint64 gap = ticks[i + 1].start - ticks[i].start;
            QVERIFY2(gap == gaps.at(i % costs.size()),
                     qPrintable(QStringLiteral("tick %1 of %2 ms was followed after %3 ms, not %4 ms")
                                    .arg(i)
                                    .arg(double(ticks[i].cost) / kMs)
                                    .arg(double(gap) / kMs)
                                    .arg(double(gaps.at(i % costs.size())) / kMs)));
        }
        const QString shareShort = firstShareShort(ticks);
        QVERIFY2(shareShort.isEmpty(), qPrintable(shareShort));
    }

    // Ticks of random costs and frames of random lengths: over every
    // stretch of ticks the views keep as much of the thread as
    // the ticks took, less the bank, and no tick waits longer than where
    // each tick held the next as long again after it.
    void randomTicksKeepTheViewsHalf_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : testSeeds<quint32>({1, 2, 3, 20270103, 168}))
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void randomTicksKeepTheViewsHalf()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        for (int round = 0; round < 50; ++round) {
            QList<qint64> costs;
            const int kinds = 1 + int(random.bounded(6));
            for (int i = 0; i < kinds; ++i)
                costs.append(random.bounded(4) == 0 ? 0 : qint64(random.bounded(60 * 1000)) * 1000);
            const qint64 frameNs = qint64(random.bounded(25 * 1000)) * 1000;
            const QList<Tick> ticks = run(costs, frameNs, 80);
            const QString shareShort = firstShareShort(ticks);
            QVERIFY2(shareShort.isEmpty(), qPrintable(shareShort));
            const QString later = firstLaterThanEachHeld(ticks, frameNs);
            QVERIFY2(later.isEmpty(), qPrintable(later));
        }
    }
};

QTEST_APPLESS_MAIN(TestLiveTickPace)
#include "tst_livetickpace.moc"
