// A readout's alert look lights at once when its flash starts, turns off and
// on no sooner than a phase apart from the start, keeps turning while the
// flash runs, and is out at once when it stops; many readouts crossing their
// limits all keep that, whatever the order of their steps, beside dials'
// holds waiting on the same queue.

#include "dashboard/AlertFlash.h"
#include "dashboard/CriticalHold.h"
#include "TimedLooks.h"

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
        timedlooks::showsAfterEachStep(steps, [&flash](QChar kind) {
            if (kind == QLatin1Char('r')) {
                flash.setRunning(false);
                flash.setRunning(true);
            } else if (kind == QLatin1Char('s')) {
                flash.setRunning(false);
            } else if (kind == QLatin1Char('t')) {
                const bool before = flash.lit();
                QTRY_VERIFY(flash.lit() != before);
            }
        }, [&flash] { return flash.lit(); });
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
        std::vector<std::unique_ptr<AlertFlash>> flashes;
        std::vector<std::unique_ptr<CriticalHold>> holds;
        std::vector<Model> model(kReadouts);
        for (int i = 0; i < kReadouts; ++i) {
            flashes.push_back(std::make_unique<AlertFlash>());
            holds.push_back(std::make_unique<CriticalHold>());
        }
        timedlooks::SeededSteps steps(seed);
        for (int step = 0; step < kSteps; ++step) {
            const int readout = steps.below(kReadouts);
            const int kind = steps.below(100);
            Model &m = model[readout];
            if (kind < 70) {
                const bool running = steps.coin();
                steps.note(QStringLiteral("readout %1 running %2").arg(readout).arg(running));
                const qint64 now = steps.now();
                flashes[readout]->setRunning(running);
                if (running != m.running) {
                    m = Model{running, running, now, 0};
                }
            } else if (kind < 80) {
                const bool critical = steps.coin();
                steps.note(QStringLiteral("dial %1 critical %2").arg(readout).arg(critical));
                holds[readout]->setCritical(critical);
            } else if (kind < 85) {
                steps.note(QStringLiteral("readout %1 replaced").arg(readout));
                flashes[readout] = std::make_unique<AlertFlash>();
                m = Model();
            } else {
                steps.waitAWhile();
            }
            for (int i = 0; i < kReadouts; ++i) {
                Model &r = model[i];
                const bool lit = flashes[i]->lit();
                if (!r.running) {
                    QVERIFY2(!lit, steps.failure(QStringLiteral("readout %1 lit while stopped").arg(i)).constData());
                    continue;
                }
                if (lit != r.lit) {
                    ++r.turns;
                    r.lit = lit;
                }
                const qint64 since = steps.now() - r.startedAt;
                QVERIFY2(qint64(r.turns) * AlertFlash::kPhaseMs <= since,
                         steps.failure(QStringLiteral("readout %1 turned %2 times %3 ms after it started")
                                           .arg(i)
                                           .arg(r.turns)
                                           .arg(since))
                             .constData());
            }
        }
        // A flash left running keeps turning.
        for (int i = 0; i < kReadouts; ++i) {
            if (!model[i].running)
                continue;
            const bool before = flashes[i]->lit();
            QTRY_VERIFY2(flashes[i]->lit() != before,
                         steps.failure(QStringLiteral("readout %1 stopped turning").arg(i)).constData());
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
