// A readout's alert look lights at once when its flash starts, turns off and
// on no sooner than a phase apart from the start, keeps turning while the
// flash runs, and is out at once when it stops; many readouts crossing their
// limits all keep that, whatever the order of their steps, beside dials'
// holds waiting on the same queue.

#include "dashboard/AlertFlash.h"
#include "dashboard/CriticalHold.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

class TestAlertFlash : public QObject
{
    Q_OBJECT

private slots:
    // Steps on one flash and what it shows right after each: "r" running,
    // "s" stopped, "t" a phase waited out (the look turned). Upper case:
    // lit after the step.
    void showsAfterEachStep_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("lights at once") << "R";
        QTest::newRow("out at once") << "Rs";
        QTest::newRow("turns off, then on") << "RtT";
        QTest::newRow("out at once while off") << "Rts";
        QTest::newRow("a restart lights at once") << "RtR";
        QTest::newRow("crossing back and forth stays lit while past") << "RsRsRsR";
        QTest::newRow("never running") << "s";
    }
    void showsAfterEachStep()
    {
        QFETCH(QString, steps);
        AlertFlash flash;
        QVERIFY(!flash.lit());
        for (const QChar step : steps) {
            const QChar kind = step.toLower();
            if (kind == QLatin1Char('r')) {
                flash.setRunning(false);
                flash.setRunning(true);
            } else if (kind == QLatin1Char('s')) {
                flash.setRunning(false);
            } else if (kind == QLatin1Char('t')) {
                const bool before = flash.lit();
                QTRY_VERIFY(flash.lit() != before);
            }
            QCOMPARE(flash.lit(), step.isUpper());
        }
    }

    // Readouts whose values cross their limits at random, with dials' holds
    // crossing theirs on the same queue: after every step each flash shows
    // what a model of the rule says. Out while stopped; lit at once when it
    // starts; a look that has turned k times since the start has done so no
    // sooner than k phases after it (the model counts a turn where the look
    // differs from what it last saw, and its clock starts before the step).
    void manyReadoutsKeepTheRule_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 3") << 3u;
        QTest::newRow("seed 11") << 11u;
        QTest::newRow("seed 20270102") << 20270102u;
    }
    void manyReadoutsKeepTheRule()
    {
        QFETCH(quint32, seed);
        constexpr int kReadouts = 40;
        constexpr int kSteps = 600;
        struct Model {
            bool running = false;
            bool lit = false;
            qint64 startedAt = 0;
            int turns = 0;
        };
        QRandomGenerator random(seed);
        std::vector<std::unique_ptr<AlertFlash>> flashes;
        std::vector<std::unique_ptr<CriticalHold>> holds;
        std::vector<Model> model(kReadouts);
        for (int i = 0; i < kReadouts; ++i) {
            flashes.push_back(std::make_unique<AlertFlash>());
            holds.push_back(std::make_unique<CriticalHold>());
        }
        QElapsedTimer clock;
        clock.start();
        QStringList done;
        const auto fail = [&done, seed](const QString &what) {
            return qPrintable(QStringLiteral("seed %1: %2 after:\n%3").arg(seed).arg(what, done.join(QLatin1Char('\n'))));
        };
        for (int step = 0; step < kSteps; ++step) {
            const int readout = int(random.bounded(kReadouts));
            const int kind = int(random.bounded(100));
            Model &m = model[readout];
            if (kind < 70) {
                const bool running = random.bounded(2) == 1;
                done << QStringLiteral("readout %1 running %2").arg(readout).arg(running);
                const qint64 now = clock.elapsed();
                flashes[readout]->setRunning(running);
                if (running != m.running) {
                    m = Model{running, running, now, 0};
                }
            } else if (kind < 80) {
                const bool critical = random.bounded(2) == 1;
                done << QStringLiteral("dial %1 critical %2").arg(readout).arg(critical);
                holds[readout]->setCritical(critical);
            } else if (kind < 85) {
                done << QStringLiteral("readout %1 replaced").arg(readout);
                flashes[readout] = std::make_unique<AlertFlash>();
                m = Model();
            } else {
                const int ms = int(random.bounded(120));
                done << QStringLiteral("wait %1 ms").arg(ms);
                QTest::qWait(ms);
            }
            for (int i = 0; i < kReadouts; ++i) {
                Model &r = model[i];
                const bool lit = flashes[i]->lit();
                if (!r.running) {
                    QVERIFY2(!lit, fail(QStringLiteral("readout %1 lit while stopped").arg(i)));
                    continue;
                }
                if (lit != r.lit) {
                    ++r.turns;
                    r.lit = lit;
                }
                const qint64 since = clock.elapsed() - r.startedAt;
                QVERIFY2(qint64(r.turns) * AlertFlash::kPhaseMs <= since,
                         fail(QStringLiteral("readout %1 turned %2 times %3 ms after it started")
                                  .arg(i)
                                  .arg(r.turns)
                                  .arg(since)));
            }
        }
        // A flash left running keeps turning.
        for (int i = 0; i < kReadouts; ++i) {
            if (!model[i].running)
                continue;
            const bool before = flashes[i]->lit();
            QTRY_VERIFY2(flashes[i]->lit() != before, fail(QStringLiteral("readout %1 stopped turning").arg(i)));
        }
    }

    // A flash destroyed while its next turn is queued is passed over, and a
    // stopped one queues nothing that still counts.
    void aFlashGoneOrStoppedIsPassedOver()
    {
        auto gone = std::make_unique<AlertFlash>();
        gone->setRunning(true);
        auto stopped = std::make_unique<AlertFlash>();
        stopped->setRunning(true);
        QCOMPARE(AlertFlash::waiting(), 2);
        gone.reset();
        stopped->setRunning(false);
        QCOMPARE(AlertFlash::waiting(), 0);
        QSignalSpy changes(stopped.get(), &AlertFlash::litChanged);
        QTest::qWait(AlertFlash::kPhaseMs + 50);
        QVERIFY(!stopped->lit());
        QCOMPARE(changes.count(), 0);
    }
};

QTEST_MAIN(TestAlertFlash)
#include "tst_alertflash.moc"
