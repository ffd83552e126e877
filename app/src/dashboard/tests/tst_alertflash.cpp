// A readout's alert look lights at once when its flash starts, turns off and
// on no sooner than a phase apart from the start, keeps turning while the
// flash runs, and is out at once when it stops; many readouts crossing their
// limits all keep that, whatever the order of their steps, beside dials'
// holds waiting on the same queue.

#include "dashboard/AlertFlash.h"
#include "dashboard/CriticalHold.h"
#include "TimedLooks.h"

#include <QHash>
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

    // Steps on one readout's flash: a digit sets the level of a finite
    // value (the alert level and the value's level alike), "i" that of a
    // value past the critical limit that is not finite (no alert level),
    // "r" the flash running, "s" stopped, "t" a phase waited out. The value
    // box's colours it shows on the way, in turn (c calm, w warning, k
    // critical), the value's colour at the end (0, 1, 2 its colour at that
    // level while the look is out, W on the warning colour, K on the
    // critical one) and the alert colour at the end: each step changes the
    // box at most once, and a value falling back from the critical limit
    // puts the look out without a warning look between.
    void coloursFollowTheLook_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("alert");
        QTest::newRow("calm") << "0" << "" << "0" << "w";
        QTest::newRow("warning lit") << "1r" << "w" << "W" << "w";
        QTest::newRow("critical lit") << "2r" << "k" << "K" << "k";
        QTest::newRow("past with the flash stopped") << "2" << "" << "2" << "k";
        QTest::newRow("not finite") << "i" << "" << "2" << "w";
        QTest::newRow("turned out shows the level's colour") << "2rt" << "kc" << "2" << "k";
        QTest::newRow("turned out and on again") << "1rtt" << "wcw" << "W" << "w";
        QTest::newRow("falling back from critical") << "2r0s" << "kc" << "0" << "w";
        QTest::newRow("critical to warning while lit") << "2r1" << "kw" << "W" << "w";
        QTest::newRow("warning to critical while lit") << "1r2" << "wk" << "K" << "k";
        QTest::newRow("a level change while out shows when lit") << "2rt1t" << "kcw" << "W" << "w";
        QTest::newRow("again past after a critical") << "2r0s1r" << "kcw" << "W" << "w";
    }
    void coloursFollowTheLook()
    {
        QFETCH(QString, steps);
        QFETCH(QString, boxes);
        QFETCH(QString, value);
        QFETCH(QString, alert);
        const QHash<QChar, QColor> colours{{QLatin1Char('c'), QColor(0x30, 0x30, 0x30)},
                                           {QLatin1Char('w'), QColor(0xFF, 0xC1, 0x07)},
                                           {QLatin1Char('k'), QColor(0xFF, 0, 0, 0x80)},
                                           {QLatin1Char('0'), QColor(0xEE, 0xEE, 0xEE)},
                                           {QLatin1Char('1'), QColor(0xFF, 0xC1, 0x08)},
                                           {QLatin1Char('2'), QColor(0xFF, 0, 1)},
                                           {QLatin1Char('W'), QColor(0x11, 0x11, 0x11)},
                                           {QLatin1Char('K'), QColor(0xFF, 0xFF, 0xFE)}};
        AlertFlash flash;
        flash.setCalmColor(colours[QLatin1Char('c')]);
        flash.setWarningColor(colours[QLatin1Char('w')]);
        flash.setCriticalColor(colours[QLatin1Char('k')]);
        flash.setTextAtLevel0(colours[QLatin1Char('0')]);
        flash.setTextAtLevel1(colours[QLatin1Char('1')]);
        flash.setTextAtLevel2(colours[QLatin1Char('2')]);
        flash.setTextOnWarning(colours[QLatin1Char('W')]);
        flash.setTextOnCritical(colours[QLatin1Char('K')]);
        const auto nameOf = [&colours](const QColor &colour) {
            for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
                if (it.value() == colour)
                    return QString(it.key());
            }
            return QStringLiteral("?");
        };
        QString seen;
        connect(&flash, &AlertFlash::backgroundChanged, this, [&] { seen += nameOf(flash.background()); });
        for (const QChar step : steps) {
            if (step == QLatin1Char('r')) {
                flash.setRunning(true);
            } else if (step == QLatin1Char('s')) {
                flash.setRunning(false);
            } else if (step == QLatin1Char('t')) {
                const bool lit = flash.lit();
                QTRY_VERIFY(flash.lit() != lit);
            } else if (step == QLatin1Char('i')) {
                flash.setLevel(0);
                flash.setValueLevel(2);
            } else {
                flash.setLevel(step.digitValue());
                flash.setValueLevel(step.digitValue());
            }
        }
        QCOMPARE(seen, boxes);
        QCOMPARE(nameOf(flash.background()), boxes.isEmpty() ? QStringLiteral("c") : boxes.right(1));
        QCOMPARE(nameOf(flash.foreground()), value);
        QCOMPARE(nameOf(flash.alertColor()), alert);
    }

    // Readouts whose levels, flashes and look colours change at random:
    // after every step each shows on its items the colours a model of the
    // rule gives for its look (lit or out, as the flash says): out, the calm
    // box and the value's colour at the value's level; lit, the colours of
    // the last alert level past a limit; the alert colour by the alert
    // level.
    void coloursKeepTheRule_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 5") << 5u;
        QTest::newRow("seed 17") << 17u;
        QTest::newRow("seed 20270102") << 20270102u;
    }
    void coloursKeepTheRule()
    {
        QFETCH(quint32, seed);
        constexpr int kReadouts = 12;
        constexpr int kSteps = 400;
        // The looks' colours, in the order the setters below take them:
        // calm, warning, critical, text at 0, 1, 2, on warning, on critical.
        constexpr int kColours = 8;
        using Setter = void (AlertFlash::*)(const QColor &);
        const Setter setters[kColours] = {&AlertFlash::setCalmColor,    &AlertFlash::setWarningColor,
                                          &AlertFlash::setCriticalColor, &AlertFlash::setTextAtLevel0,
                                          &AlertFlash::setTextAtLevel1,  &AlertFlash::setTextAtLevel2,
                                          &AlertFlash::setTextOnWarning, &AlertFlash::setTextOnCritical};
        struct Model {
            int level = 0;
            int valueLevel = 0;
            int litLevel = 1;
            bool running = false;
            QColor colours[kColours];
        };
        timedlooks::SeededSteps steps(seed);
        const auto someColour = [&steps] {
            return QColor::fromRgb(steps.below(256), steps.below(256), steps.below(256), 128 + steps.below(128));
        };
        std::vector<std::unique_ptr<AlertFlash>> flashes;
        std::vector<std::unique_ptr<QObject>> boxes;
        std::vector<std::unique_ptr<QObject>> values;
        std::vector<Model> model(kReadouts);
        for (int i = 0; i < kReadouts; ++i) {
            flashes.push_back(std::make_unique<AlertFlash>());
            boxes.push_back(std::make_unique<QObject>());
            values.push_back(std::make_unique<QObject>());
            for (int c = 0; c < kColours; ++c) {
                model[i].colours[c] = someColour();
                (flashes[i].get()->*setters[c])(model[i].colours[c]);
            }
            flashes[i]->showOn(boxes[i].get(), values[i].get());
        }
        for (int step = 0; step < kSteps; ++step) {
            const int readout = steps.below(kReadouts);
            AlertFlash &flash = *flashes[readout];
            Model &m = model[readout];
            const int kind = steps.below(100);
            if (kind < 40) {
                const bool finite = steps.below(10) > 0;
                const int level = steps.below(3);
                steps.note(QStringLiteral("readout %1 level %2%3")
                               .arg(readout)
                               .arg(level)
                               .arg(finite ? "" : " not finite"));
                m.level = finite ? level : 0;
                m.valueLevel = level;
                if (m.level > 0)
                    m.litLevel = m.level;
                flash.setLevel(m.level);
                flash.setValueLevel(m.valueLevel);
            } else if (kind < 70) {
                m.running = steps.coin();
                steps.note(QStringLiteral("readout %1 running %2").arg(readout).arg(m.running));
                flash.setRunning(m.running);
            } else if (kind < 85) {
                const int c = steps.below(kColours);
                m.colours[c] = someColour();
                steps.note(QStringLiteral("readout %1 colour %2 %3")
                               .arg(readout)
                               .arg(c)
                               .arg(m.colours[c].name(QColor::HexArgb)));
                (flash.*setters[c])(m.colours[c]);
            } else {
                steps.waitAWhile();
            }
            for (int i = 0; i < kReadouts; ++i) {
                const Model &r = model[i];
                const bool lit = flashes[i]->lit();
                const bool critical = r.litLevel == 2;
                const QColor box = !lit ? r.colours[0] : r.colours[critical ? 2 : 1];
                const QColor value = !lit ? r.colours[3 + r.valueLevel] : r.colours[critical ? 7 : 6];
                const QColor alert = r.colours[r.level == 2 ? 2 : 1];
                const auto amiss = [&](const char *what) {
                    return steps.failure(QStringLiteral("readout %1: %2").arg(i).arg(QLatin1String(what)));
                };
                QVERIFY2(!lit || r.running, amiss("lit while stopped").constData());
                QVERIFY2(flashes[i]->background() == box && boxes[i]->property("color").value<QColor>() == box,
                         amiss("value box").constData());
                QVERIFY2(flashes[i]->foreground() == value && values[i]->property("color").value<QColor>() == value,
                         amiss("value").constData());
                QVERIFY2(flashes[i]->alertColor() == alert, amiss("alert colour").constData());
            }
        }
    }

    // The items the colours are shown on take them at once, follow every
    // change (of the look or of a look's colour) and may go away first.
    void showsOnItsItems()
    {
        AlertFlash flash;
        flash.setCalmColor(QColor(0x30, 0x30, 0x30));
        flash.setCriticalColor(QColor(0xFF, 0, 0));
        flash.setTextAtLevel2(QColor(0xFF, 0, 1));
        flash.setTextOnCritical(QColor(0xFF, 0xFF, 0xFE));
        flash.setLevel(2);
        flash.setValueLevel(2);
        QObject box;
        auto value = std::make_unique<QObject>();
        flash.showOn(&box, value.get());
        QCOMPARE(box.property("color").value<QColor>(), QColor(0x30, 0x30, 0x30));
        QCOMPARE(value->property("color").value<QColor>(), QColor(0xFF, 0, 1));
        flash.setRunning(true);
        QCOMPARE(box.property("color").value<QColor>(), QColor(0xFF, 0, 0));
        QCOMPARE(value->property("color").value<QColor>(), QColor(0xFF, 0xFF, 0xFE));
        flash.setCriticalColor(QColor(0xC0, 0, 0));
        QCOMPARE(box.property("color").value<QColor>(), QColor(0xC0, 0, 0));
        value.reset();
        flash.setRunning(false);
        QCOMPARE(box.property("color").value<QColor>(), QColor(0x30, 0x30, 0x30));
        flash.showOn(nullptr, nullptr);
        flash.setRunning(true);
        QCOMPARE(box.property("color").value<QColor>(), QColor(0x30, 0x30, 0x30));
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
