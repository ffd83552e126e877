// A readout's alert look lights at once when its flash starts, turns off and
// on no sooner than a phase apart from the start, keeps turning while the
// flash runs, and is out at once when it stops; many readouts crossing their
// limits all keep that, whatever the order of their steps, beside dials'
// holds waiting on the same queue. A flash holding a widget's value works
// out its levels and whether it runs from the value and the limits, and
// runs on for a phase after the value came back inside them.

#include "dashboard/AlertFlash.h"
#include "dashboard/CriticalHold.h"
#include "TimedLooks.h"

#include "TestSeeds.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The limits a flash is given, in the order low critical, low warning, high
// warning, high critical.
void setLimits(AlertFlash &flash, const AlertLimits &limits)
{
    flash.setLowCritical(limits.lowCritical);
    flash.setLowWarning(limits.lowWarning);
    flash.setHighWarning(limits.highWarning);
    flash.setHighCritical(limits.highCritical);
}

} // namespace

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

    // The levels of a value against the limits: at or past a limit counts,
    // critical before warning, an unset limit is never reached, infinity
    // has a value's level but no alert level, NaN has neither. The flash
    // holding the value shows the same levels, whatever the order the value
    // and the limits were written in.
    void levelsOfAValue_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("lowCritical");
        QTest::addColumn<double>("lowWarning");
        QTest::addColumn<double>("highWarning");
        QTest::addColumn<double>("highCritical");
        QTest::addColumn<int>("valueLevel");
        QTest::addColumn<int>("alertLevel");
        const double u = kUnset;
        QTest::newRow("inside") << 50.0 << 0.0 << 10.0 << 70.0 << 90.0 << 0 << 0;
        QTest::newRow("just under the high warning") << 69.999 << 0.0 << 10.0 << 70.0 << 90.0 << 0 << 0;
        QTest::newRow("at the high warning") << 70.0 << 0.0 << 10.0 << 70.0 << 90.0 << 1 << 1;
        QTest::newRow("between high warning and critical") << 80.0 << 0.0 << 10.0 << 70.0 << 90.0 << 1 << 1;
        QTest::newRow("just under the high critical") << 89.999 << 0.0 << 10.0 << 70.0 << 90.0 << 1 << 1;
        QTest::newRow("at the high critical") << 90.0 << 0.0 << 10.0 << 70.0 << 90.0 << 2 << 2;
        QTest::newRow("far past the high critical") << 1e12 << 0.0 << 10.0 << 70.0 << 90.0 << 2 << 2;
        QTest::newRow("just over the low warning") << 10.001 << 0.0 << 10.0 << 70.0 << 90.0 << 0 << 0;
        QTest::newRow("at the low warning") << 10.0 << 0.0 << 10.0 << 70.0 << 90.0 << 1 << 1;
        QTest::newRow("at the low critical") << 0.0 << 0.0 << 10.0 << 70.0 << 90.0 << 2 << 2;
        QTest::newRow("negative zero at a low critical of 0") << -0.0 << 0.0 << 10.0 << 70.0 << 90.0 << 2 << 2;
        QTest::newRow("below the low critical") << -40.0 << 0.0 << 10.0 << 70.0 << 90.0 << 2 << 2;
        QTest::newRow("NaN") << kUnset << 0.0 << 10.0 << 70.0 << 90.0 << 0 << 0;
        QTest::newRow("infinity") << kInfinity << 0.0 << 10.0 << 70.0 << 90.0 << 2 << 0;
        QTest::newRow("minus infinity") << -kInfinity << 0.0 << 10.0 << 70.0 << 90.0 << 2 << 0;
        QTest::newRow("infinity against warnings only") << kInfinity << u << 10.0 << 70.0 << u << 1 << 0;
        QTest::newRow("infinity against low limits only") << kInfinity << 0.0 << 10.0 << u << u << 0 << 0;
        QTest::newRow("no limit set") << 1e12 << u << u << u << u << 0 << 0;
        QTest::newRow("past a warning with no critical") << 1e12 << u << u << 70.0 << u << 1 << 1;
        QTest::newRow("past a critical with no warning") << 95.0 << u << u << u << 90.0 << 2 << 2;
        QTest::newRow("a low limit alone") << -1.0 << u << 0.0 << u << u << 1 << 1;
        QTest::newRow("critical under warning counts first") << 60.0 << u << u << 70.0 << 50.0 << 2 << 2;
        QTest::newRow("low warning above a high one") << 50.0 << u << 60.0 << 40.0 << u << 1 << 1;
    }
    void levelsOfAValue()
    {
        QFETCH(double, value);
        QFETCH(double, lowCritical);
        QFETCH(double, lowWarning);
        QFETCH(double, highWarning);
        QFETCH(double, highCritical);
        QFETCH(int, valueLevel);
        QFETCH(int, alertLevel);
        const AlertLimits limits{lowCritical, lowWarning, highWarning, highCritical};
        QCOMPARE(valueLevelOf(value, limits), valueLevel);
        QCOMPARE(alertLevelOf(value, limits), alertLevel);
        AlertFlash limitsFirst;
        setLimits(limitsFirst, limits);
        limitsFirst.setValue(value);
        AlertFlash valueFirst;
        valueFirst.setValue(value);
        setLimits(valueFirst, limits);
        for (const AlertFlash *flash : {&limitsFirst, &valueFirst}) {
            QCOMPARE(flash->valueLevel(), valueLevel);
            QCOMPARE(flash->level(), alertLevel);
        }
    }

    // A flash runs while it flashes, the engine runs and its value's alert
    // level is above 0; each is written in turn on a flash past a warning
    // limit, and it runs only once all three hold.
    void runsOnlyWhenAllHold_data()
    {
        QTest::addColumn<bool>("flashes");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("running");
        QTest::newRow("all hold") << true << true << 75.0 << true;
        QTest::newRow("at the limit") << true << true << 70.0 << true;
        QTest::newRow("inside") << true << true << 50.0 << false;
        QTest::newRow("not finite") << true << true << kInfinity << false;
        QTest::newRow("engine stopped") << true << false << 75.0 << false;
        QTest::newRow("not flashing") << false << true << 75.0 << false;
    }
    void runsOnlyWhenAllHold()
    {
        QFETCH(bool, flashes);
        QFETCH(bool, engine);
        QFETCH(double, value);
        QFETCH(bool, running);
        const QList<int> orders[] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
        for (const QList<int> &order : orders) {
            AlertFlash flash;
            flash.setHighWarning(70);
            for (const int step : order) {
                if (step == 0)
                    flash.setFlashes(flashes);
                else if (step == 1)
                    flash.setEngineRunning(engine);
                else
                    flash.setValue(value);
            }
            QCOMPARE(flash.running(), running);
            QCOMPARE(flash.lit(), running);
        }
    }

    // A value crossing into or out of the alert look, or between its
    // levels, changes the value box's colour and the value's each at most
    // once (the box as listed, c calm, w warning, k critical), and a value
    // written again, or one that keeps every level, tells nothing beyond
    // the value itself.
    void aCrossingChangesEachColourOnce_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<int>("valueColours");
        QTest::addColumn<int>("levelChanges");
        QTest::addColumn<int>("runningChanges");
        QTest::newRow("calm to critical") << 50.0 << 95.0 << "k" << 1 << 1 << 1;
        QTest::newRow("calm to warning") << 50.0 << 75.0 << "w" << 1 << 1 << 1;
        // Back inside, the flash runs on lit for its hold.
        QTest::newRow("critical to calm") << 95.0 << 50.0 << "" << 0 << 1 << 0;
        QTest::newRow("warning to critical") << 75.0 << 95.0 << "k" << 1 << 1 << 0;
        QTest::newRow("critical to infinity") << 95.0 << kInfinity << "" << 0 << 1 << 0;
        QTest::newRow("calm to calm") << 50.0 << 60.0 << "" << 0 << 0 << 0;
        QTest::newRow("critical to critical") << 95.0 << 99.0 << "" << 0 << 0 << 0;
        QTest::newRow("the same value") << 95.0 << 95.0 << "" << 0 << 0 << 0;
        QTest::newRow("NaN again") << kUnset << kUnset << "" << 0 << 0 << 0;
    }
    void aCrossingChangesEachColourOnce()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QString, boxes);
        QFETCH(int, valueColours);
        QFETCH(int, levelChanges);
        QFETCH(int, runningChanges);
        const QHash<QRgb, QChar> boxNames{{qRgb(0x30, 0x30, 0x30), QLatin1Char('c')},
                                          {qRgb(0xFF, 0xC1, 0x07), QLatin1Char('w')},
                                          {qRgb(0xFF, 0, 0), QLatin1Char('k')}};
        AlertFlash flash;
        flash.setCalmColor(QColor(0x30, 0x30, 0x30));
        flash.setWarningColor(QColor(0xFF, 0xC1, 0x07));
        flash.setCriticalColor(QColor(0xFF, 0, 0));
        flash.setTextAtLevel0(QColor(0xEE, 0xEE, 0xEE));
        flash.setTextAtLevel1(QColor(0xFF, 0xC1, 0x08));
        flash.setTextAtLevel2(QColor(0xFF, 0, 1));
        flash.setTextOnWarning(QColor(0x11, 0x11, 0x11));
        flash.setTextOnCritical(QColor(0xFF, 0xFF, 0xFE));
        setLimits(flash, {0, 10, 70, 90});
        flash.setValue(from);
        flash.setFlashes(true);
        flash.setEngineRunning(true);
        QString seen;
        connect(&flash, &AlertFlash::backgroundChanged, this,
                [&] { seen += boxNames.value(flash.background().rgb(), QLatin1Char('?')); });
        QSignalSpy values(&flash, &AlertFlash::foregroundChanged);
        QSignalSpy levels(&flash, &AlertFlash::levelChanged);
        QSignalSpy runs(&flash, &AlertFlash::runningChanged);
        QSignalSpy written(&flash, &AlertFlash::valueChanged);
        flash.setValue(to);
        QCOMPARE(seen, boxes);
        QCOMPARE(values.count(), valueColours);
        QCOMPARE(levels.count(), levelChanges);
        QCOMPARE(runs.count(), runningChanges);
        QCOMPARE(written.count(), from == to || (std::isnan(from) && std::isnan(to)) ? 0 : 1);
    }

    // A flash whose value, limits and flags are written at random: after
    // every step its levels, whether it runs and whether its look is lit
    // are those a model of the rule gives (the model asks of each limit
    // whether it is set, where the flash lets NaN compare false), and each
    // change is told once. The model holds the flash running from the step
    // that brought its alert level back to 0 while it ran; a held flash may
    // stop only once a phase has passed on the model's clock since, and
    // must have stopped once the steps end and the hold is waited out.
    void followsItsValue_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : testSeeds<quint32>({7u, 29u, 20270103u}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void followsItsValue()
    {
        QFETCH(quint32, seed);
        constexpr int kSteps = 500;
        struct Model {
            double value = 0;
            double limits[4] = {kUnset, kUnset, kUnset, kUnset}; // low critical, low warning, high warning, high critical
            bool flashes = false;
            bool engine = false;

            bool reaches(int limit) const
            {
                if (std::isnan(limits[limit]) || std::isnan(value))
                    return false;
                return limit < 2 ? value <= limits[limit] : value >= limits[limit];
            }
            int valueLevel() const
            {
                if (reaches(0) || reaches(3))
                    return 2;
                return reaches(1) || reaches(2) ? 1 : 0;
            }
            int alertLevel() const { return std::isinf(value) || std::isnan(value) ? 0 : valueLevel(); }
            // Running for certain; a held flash may run or have stopped.
            bool running() const { return flashes && engine && alertLevel() > 0; }
            qint64 heldSince = -1; // when the alert level came back to 0 while the flash ran
        };
        timedlooks::SeededSteps steps(seed);
        // Values near the limits, the limits themselves and values that
        // are not finite come up often.
        const double near[] = {-10, 0, 10, 50, 70, 90, 100, kInfinity, -kInfinity, kUnset};
        const auto someNumber = [&] {
            const int pick = steps.below(4);
            return pick < 3 ? near[steps.below(int(std::size(near)))] : double(steps.below(2000) - 500) / 10;
        };
        AlertFlash flash;
        Model m;
        QSignalSpy levels(&flash, &AlertFlash::levelChanged);
        QSignalSpy runs(&flash, &AlertFlash::runningChanged);
        int levelsBefore = m.alertLevel() * 3 + m.valueLevel();
        bool runningBefore = flash.running();
        using LimitSetter = void (AlertFlash::*)(double);
        const LimitSetter limitSetters[4] = {&AlertFlash::setLowCritical, &AlertFlash::setLowWarning,
                                             &AlertFlash::setHighWarning, &AlertFlash::setHighCritical};
        for (int step = 0; step < kSteps; ++step) {
            const int kind = steps.below(100);
            const qint64 before = steps.now(); // a hold counts from no later
            const int alertBefore = m.alertLevel();
            const bool flagsBefore = m.flashes && m.engine;
            if (kind < 55) {
                m.value = someNumber();
                steps.note(QStringLiteral("value %1").arg(m.value));
                flash.setValue(m.value);
            } else if (kind < 75) {
                const int limit = steps.below(4);
                m.limits[limit] = steps.below(4) == 0 ? kUnset : someNumber();
                steps.note(QStringLiteral("limit %1 at %2").arg(limit).arg(m.limits[limit]));
                (flash.*limitSetters[limit])(m.limits[limit]);
            } else if (kind < 85) {
                const bool flashes = steps.coin();
                steps.note(QStringLiteral("flashes %1").arg(flashes));
                if (flashes != m.flashes)
                    m.heldSince = -1; // a change of the flags ends a hold
                m.flashes = flashes;
                flash.setFlashes(m.flashes);
            } else if (kind < 95) {
                const bool engine = steps.coin();
                steps.note(QStringLiteral("engine %1").arg(engine));
                if (engine != m.engine)
                    m.heldSince = -1;
                m.engine = engine;
                flash.setEngineRunning(m.engine);
            } else {
                steps.waitAWhile();
            }
            if (m.alertLevel() > 0)
                m.heldSince = -1;
            else if (alertBefore > 0 && flagsBefore && m.flashes && m.engine)
                m.heldSince = before;
            const auto amiss = [&](const QString &what) { return steps.failure(what); };
            if (m.heldSince >= 0 && !flash.running()) {
                const qint64 held = steps.now() - m.heldSince;
                QVERIFY2(held >= AlertFlash::kPhaseMs, amiss(QStringLiteral("held only %1 ms").arg(held)).constData());
                m.heldSince = -1;
            }
            const bool running = m.running() || m.heldSince >= 0;
            QVERIFY2(flash.valueLevel() == m.valueLevel(),
                     amiss(QStringLiteral("value level %1, not %2").arg(flash.valueLevel()).arg(m.valueLevel())).constData());
            QVERIFY2(flash.level() == m.alertLevel(),
                     amiss(QStringLiteral("alert level %1, not %2").arg(flash.level()).arg(m.alertLevel())).constData());
            QVERIFY2(flash.running() == running, amiss(QStringLiteral("running %1").arg(flash.running())).constData());
            QVERIFY2(flash.running() || !flash.lit(), amiss(QStringLiteral("lit while stopped")).constData());
            QVERIFY2(flash.running() == runningBefore || flash.lit() == flash.running(),
                     amiss(QStringLiteral("not lit at once, or not out at once")).constData());
            const int levelsNow = m.alertLevel() * 3 + m.valueLevel();
            QVERIFY2(levels.count() == (levelsNow != levelsBefore ? 1 : 0),
                     amiss(QStringLiteral("levels told %1 times").arg(levels.count())).constData());
            QVERIFY2(runs.count() == (flash.running() != runningBefore ? 1 : 0),
                     amiss(QStringLiteral("running told %1 times").arg(runs.count())).constData());
            levels.clear();
            runs.clear();
            levelsBefore = levelsNow;
            runningBefore = flash.running();
        }
        // A hold left waiting ends.
        QTRY_VERIFY2(flash.running() == m.running(), steps.failure(QStringLiteral("kept running")).constData());
    }

    // The flash of a readout whose value comes back inside its limits runs
    // on for a phase: a value crossing its limit at every poll turns the
    // look in its phases, not at the poll rate, and one poll past a limit
    // shows the look for a phase. The engine stopping or the readout going
    // out of sight puts it out at once; past a limit again, the flash runs
    // on until the value has been inside for a whole phase.
    void aValueBackInsideHoldsTheFlash_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("left alone") << "";
        QTest::newRow("engine stops") << "engine";
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("written stopped") << "written";
    }
    void aValueBackInsideHoldsTheFlash()
    {
        QFETCH(QString, ending);
        AlertFlash flash;
        flash.setHighWarning(50);
        flash.setFlashes(true);
        flash.setEngineRunning(true);
        int turns = 0;
        connect(&flash, &AlertFlash::litChanged, this, [&turns] { ++turns; });
        QElapsedTimer clock;
        clock.start();
        // A value that crosses its limit every 20 ms for a second and a
        // half: the flash never stops, and its look turns no more often
        // than its phases allow.
        while (clock.elapsed() < 1500) {
            flash.setValue(60);
            QVERIFY(flash.running() && flash.level() == 1);
            QTest::qWait(10);
            flash.setValue(10);
            QVERIFY(flash.running());
            QCOMPARE(flash.level(), 0);
            QCOMPARE(flash.valueLevel(), 0);
            QTest::qWait(10);
        }
        QVERIFY2(turns <= 1 + clock.elapsed() / AlertFlash::kPhaseMs, qPrintable(QStringLiteral("%1 turns").arg(turns)));
        QVERIFY(turns >= 2); // it did turn
        flash.setValue(60);
        clock.restart();
        flash.setValue(10);
        if (ending == QLatin1String("engine"))
            flash.setEngineRunning(false);
        else if (ending == QLatin1String("hidden"))
            flash.setFlashes(false);
        else if (ending == QLatin1String("written"))
            flash.setRunning(false);
        if (!ending.isEmpty()) {
            QVERIFY(!flash.running());
            QVERIFY(!flash.lit());
            flash.setValue(20); // still inside: it stays stopped
            QVERIFY(!flash.running());
            return;
        }
        QTRY_VERIFY(!flash.running());
        QVERIFY2(clock.elapsed() >= AlertFlash::kPhaseMs - 1, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QVERIFY(!flash.lit());
        QCOMPARE(AlertFlash::waiting(), 0);
    }


    // Flashes started at different moments turn at the same moments once
    // each has had its first phase: a page of readouts whose values
    // crossed at different polls turns in one frame.
    void flashesTurnTogether()
    {
        constexpr int kFlashes = 6;
        std::vector<std::unique_ptr<AlertFlash>> flashes;
        std::vector<int> turns(kFlashes, 0);
        for (int i = 0; i < kFlashes; ++i) {
            flashes.push_back(std::make_unique<AlertFlash>());
            flashes.back()->setRunning(true);
            QVERIFY(flashes.back()->lit());
            // The turns counted from here: the start lit it.
            connect(flashes.back().get(), &AlertFlash::litChanged, this, [&turns, i] { ++turns[i]; });
            QTest::qWait(37 * (i + 1));
        }
        QTRY_VERIFY(std::all_of(turns.cbegin(), turns.cend(), [](int n) { return n > 0; }));
        // Whether each is lit as the first is stays as it is now.
        std::vector<bool> asTheFirst;
        for (const auto &flash : flashes)
            asTheFirst.push_back(flash->lit() == flashes.front()->lit());
        QElapsedTimer clock;
        clock.start();
        int moments = 0;
        bool before = flashes.front()->lit();
        while (clock.elapsed() < 4 * AlertFlash::kPhaseMs) {
            for (int i = 0; i < kFlashes; ++i)
                QVERIFY2((flashes[i]->lit() == flashes.front()->lit()) == asTheFirst[i],
                         qPrintable(QStringLiteral("flash %1 turned apart").arg(i)));
            if (flashes.front()->lit() != before) {
                ++moments;
                before = !before;
            }
            QTest::qWait(5);
        }
        QVERIFY(moments >= 2); // they kept turning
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
