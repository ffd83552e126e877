// A dial's alarm face lights at once when its value turns critical, stays
// lit for at least a hold after the value leaves the zone, comes back at
// once, and goes out at once when holding ends; many dials crossing their
// limits all keep that, whatever the order of their steps.

#include "dashboard/CriticalHold.h"
#include "TimedLooks.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

class TestCriticalHold : public QObject
{
    Q_OBJECT

private slots:
    // Steps on one hold and what it shows right after each: "c" critical,
    // "n" not critical, "h" holding, "f" not holding, "w" the hold waited
    // out. Upper case: shown after the step.
    void showsAfterEachStep_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("lights at once") << "C";
        QTest::newRow("held after leaving") << "CN";
        QTest::newRow("out after the hold") << "CNw";
        QTest::newRow("back before the hold ends") << "CNCNC";
        QTest::newRow("never critical") << "nw";
        QTest::newRow("holding ends while held") << "CNf";
        QTest::newRow("holding ends while critical") << "CFnh";
        QTest::newRow("no hold while not holding") << "fCnw";
        QTest::newRow("holding again, held again") << "fCnhCN";
        QTest::newRow("a back and forth, then out") << "CNCNCNw";
    }
    void showsAfterEachStep()
    {
        QFETCH(QString, steps);
        CriticalHold hold;
        timedlooks::showsAfterEachStep(steps, [&hold](QChar kind) {
            if (kind == QLatin1Char('c'))
                hold.setCritical(true);
            else if (kind == QLatin1Char('n'))
                hold.setCritical(false);
            else if (kind == QLatin1Char('h'))
                hold.setHolds(true);
            else if (kind == QLatin1Char('f'))
                hold.setHolds(false);
            else if (kind == QLatin1Char('w'))
                QTRY_VERIFY(CriticalHold::waiting() == 0);
        }, [&hold] { return hold.shown(); });
    }

    // Dials whose values cross their limits at random, as the live values
    // of a page do: after every step each shows what a model of the rule
    // says it must. Lit while critical; lit until at least a hold after it
    // left the zone; out at once without holding; out once its hold has
    // passed. The model keeps when each value left its zone; a check that
    // the face is out is made only once the hold has passed on the
    // model's clock, and one that it is still lit only while the hold has
    // not passed on it.
    void manyDialsKeepTheRule_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 7") << 7u;
        QTest::newRow("seed 20270102") << 20270102u;
    }
    void manyDialsKeepTheRule()
    {
        QFETCH(quint32, seed);
        constexpr int kDials = 40;
        constexpr int kSteps = 600;
        struct Model {
            bool critical = false;
            bool holds = true;
            bool lit = false;
            qint64 leftAt = -1; // when the value left the zone while lit and holding
        };
        std::vector<std::unique_ptr<CriticalHold>> holds;
        std::vector<Model> model(kDials);
        for (int i = 0; i < kDials; ++i)
            holds.push_back(std::make_unique<CriticalHold>());
        timedlooks::SeededSteps steps(seed);
        for (int step = 0; step < kSteps; ++step) {
            const int dial = steps.below(kDials);
            const int kind = steps.below(100);
            Model &m = model[dial];
            CriticalHold &hold = *holds[dial];
            if (kind < 80) {
                const bool critical = steps.coin();
                steps.note(QStringLiteral("dial %1 critical %2").arg(dial).arg(critical));
                const bool wasLit = m.lit;
                const qint64 now = steps.now(); // before the step: the hold counts from no later
                hold.setCritical(critical);
                if (critical) {
                    m.lit = true;
                    m.leftAt = -1;
                } else if (critical != m.critical) {
                    m.leftAt = wasLit && m.holds ? now : -1;
                    m.lit = m.leftAt >= 0;
                }
                m.critical = critical;
            } else if (kind < 85) {
                const bool holding = steps.coin();
                steps.note(QStringLiteral("dial %1 holds %2").arg(dial).arg(holding));
                hold.setHolds(holding);
                if (!holding) {
                    m.lit = m.critical;
                    m.leftAt = -1;
                }
                m.holds = holding;
            } else if (kind < 90) {
                steps.note(QStringLiteral("dial %1 replaced").arg(dial));
                holds[dial] = std::make_unique<CriticalHold>();
                m = Model();
            } else {
                steps.waitAWhile();
            }
            // Checks made on the model's clock after the step; the face may
            // only go out once the hold has passed since the value left.
            for (int i = 0; i < kDials; ++i) {
                Model &d = model[i];
                const bool shown = holds[i]->shown();
                const qint64 out = d.leftAt >= 0 ? steps.now() - d.leftAt : -1;
                if (d.critical)
                    QVERIFY2(shown, steps.failure(QStringLiteral("dial %1 out while critical").arg(i)).constData());
                else if (!d.lit)
                    QVERIFY2(!shown, steps.failure(QStringLiteral("dial %1 lit while calm and not held").arg(i)).constData());
                else if (shown == false) {
                    QVERIFY2(out >= CriticalHold::kHoldMs,
                             steps.failure(QStringLiteral("dial %1 out %2 ms after leaving the zone").arg(i).arg(out))
                                 .constData());
                    d.lit = false;
                    d.leftAt = -1;
                }
            }
        }
        // Once the values stay where they are, every held face goes out.
        for (int i = 0; i < kDials; ++i) {
            const bool critical = model[i].critical;
            QTRY_VERIFY2(holds[i]->shown() == critical, steps.failure(QStringLiteral("dial %1 kept lit").arg(i)).constData());
        }
    }

    // A hold destroyed while it waits is passed over when its wait ends,
    // and one made since at the same place does not take its wait.
    void aHoldGoneWhileWaitingIsPassedOver()
    {
        auto gone = std::make_unique<CriticalHold>();
        gone->setCritical(true);
        gone->setCritical(false);
        QVERIFY(gone->shown());
        gone.reset();
        auto fresh = std::make_unique<CriticalHold>();
        fresh->setCritical(true);
        QSignalSpy changes(fresh.get(), &CriticalHold::shownChanged);
        QTRY_COMPARE(CriticalHold::waiting(), 0);
        QTest::qWait(CriticalHold::kHoldMs + 50);
        QVERIFY(fresh->shown());
        QCOMPARE(changes.count(), 0);
    }
};

QTEST_MAIN(TestCriticalHold)
#include "tst_criticalhold.moc"
