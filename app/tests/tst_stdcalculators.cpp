// The standard screens' services on a fixture definition: injection
// figures, squirt changes, the required-fuel calculator, throttle counts,
// stepping and single array elements. Every writing call changes all its
// fields or none of them.

#include "AppFixture.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// QVariantMap and the data tables take this like any other double. It fails every ordered
// comparison, so a range check written as "below low or above high" lets it through; the rows that
// use it expect an explicit refusal.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Runs the calls behind the standard screens against a real AppController and compares both the
// message returned and the fields left in the project. Each test function, and each data row, gets
// its own offline project from init(), so no value carries over from one to the next. A test first
// stores a known engine, usually with fourCylinders(), then makes one call and reads the fields
// back through value(). Where a call may be refused, the stored values differ from the requested
// ones, so that a partial write would show.
class TestStdCalculators : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;

    // The reference is good only between init() and cleanup(), as the fixture owns the controller
    // and is replaced for each row.
    AppController &app() { return *fixture->app; }
    double value(const char *field, int index = 0)
    {
        return app().projectManager().value(QLatin1String(field), index);
    }
    // Writes element 0 directly through the project manager, past the calls under test, and drops
    // the result. A value refused here shows up only when a later comparison reads the field.
    void set(const char *field, double value) { app().projectManager().setValue(QLatin1String(field), 0, value); }
    // Four cylinders, four injectors, simultaneous, two squirts, 8 ms stored.
    void fourCylinders()
    {
        set("nCylinders", 4);
        set("nInjectors", 4);
        set("alternate", 0);
        set("divider", 2);
        set("reqFuel", 8.0);
    }
    // Builds the input map by the keys that applyStdCalculator() takes. The two flags give the
    // units: cc or cubic inches for displacement, cc/min or lb/h for flow.
    QVariantMap calculator(double displacement, bool cc, int cylinders, double flow, bool ccPerMin, double afr)
    {
        return {{QStringLiteral("displacement"), displacement}, {QStringLiteral("cc"), cc},
                {QStringLiteral("cylinders"), cylinders},       {QStringLiteral("flow"), flow},
                {QStringLiteral("ccPerMin"), ccPerMin},         {QStringLiteral("afr"), afr}};
    }

private slots:
    // Qt Test runs this before every row as well as every plain test, and skips the test function
    // when a check in here fails. So the tests may rely on an open project.
    void init()
    {
        fixture = std::make_unique<AppFixture>();
        QVERIFY(app().createProject(QStringLiteral("std"), fixture->projects.path(), QString(),
                                    fixturePath(QStringLiteral("std.ini")),
                                    {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                     {QStringLiteral("workOffline"), true}}));
    }
    void cleanup() { fixture.reset(); }

    // Changing the squirt count must keep the fuel for the whole engine the same. Only its share
    // per squirt and the divider move.
    void injectionState()
    {
        fourCylinders();
        // With simultaneous injection the engine's figure is the stored one times injectors over
        // divider: 8 ms * 4 / 2 = 16 ms. The squirt count is cylinders over divider, 4 / 2 = 2.
        QVariantMap state = app().stdInjectionState(QString());
        QCOMPARE(state.value(QStringLiteral("engineReqFuel")).toDouble(), 16.0);
        QCOMPARE(state.value(QStringLiteral("squirts")).toInt(), 2);
        QVERIFY(state.contains(QStringLiteral("injOpen")));
        QVERIFY(state.contains(QStringLiteral("battFac")));

        // An empty string means the call was accepted. Four squirts give divider 4 / 4 = 1, and
        // the stored time becomes 16 ms * 1 / 4 = 4 ms.
        QCOMPARE(app().setStdSquirts(QString(), 4, false), QString());
        QCOMPARE(value("divider"), 1.0);
        QCOMPARE(value("reqFuel"), 4.0);
        state = app().stdInjectionState(QString());
        QCOMPARE(state.value(QStringLiteral("engineReqFuel")).toDouble(), 16.0);
        QCOMPARE(state.value(QStringLiteral("squirts")).toInt(), 4);
        QCOMPARE(state.value(QStringLiteral("key")).toString(), QStringLiteral("4|1|0|4|0"));

        // The other end of the range: one squirt on four cylinders gives divider 4 / 1 = 4.
        QCOMPARE(app().setStdSquirts(QString(), 1, false), QString());
        QCOMPARE(value("divider"), 4.0);

        // A suffix the definition lacks reads every field as 0.
        state = app().stdInjectionState(QStringLiteral("2"));
        QCOMPARE(state.value(QStringLiteral("engineReqFuel")).toDouble(), 0.0);
        QCOMPARE(state.value(QStringLiteral("squirts")).toInt(), 0);
        QVERIFY(!state.contains(QStringLiteral("injOpen")));
    }

    void refusedSquirtsWriteNothing_data()
    {
        QTest::addColumn<int>("squirts");
        QTest::addColumn<bool>("alternating");
        QTest::addColumn<bool>("constants");
        QTest::addColumn<QString>("message");

        QTest::newRow("no squirts") << 0 << false << false
                                    << QStringLiteral("Choose at least one squirt per engine cycle");
        // The divider must be a whole number: 4 divided by 3 leaves 1, and 4 divided by 8 in the
        // next row does not reach 1 at all.
        QTest::newRow("three on four cylinders")
            << 3 << false << false
            << QStringLiteral("4 cylinders do not work with 3 squirts. The number of cylinders must divide evenly by "
                              "the squirt count");
        QTest::newRow("eight on four cylinders")
            << 8 << false << false
            << QStringLiteral("4 cylinders do not work with 8 squirts. The number of cylinders must divide evenly by "
                              "the squirt count");
        // One squirt does divide four cylinders evenly, so it is the alternating setting alone
        // that refuses this row. The last row has the same figures but sets the constants flag,
        // which selects another wording.
        QTest::newRow("alternating, odd count")
            << 1 << true << false
            << QStringLiteral("4 cylinders cannot alternate with 1 squirts. Choose Simultaneous, or a squirt count "
                              "that is even and divides evenly into the number of cylinders");
        QTest::newRow("constants, alternating, one squirt")
            << 1 << true << true
            << QStringLiteral("1 squirts per engine cycle do not work with 4 cylinders. The number of cylinders must "
                              "divide evenly by the squirt count, and alternating needs a multiple of 2");
    }
    // All rows start from divider 2 and 8 ms, and none of them asks for two squirts, so a divider
    // written in spite of the refusal would no longer read 2.
    void refusedSquirtsWriteNothing()
    {
        QFETCH(int, squirts);
        QFETCH(bool, alternating);
        QFETCH(bool, constants);
        QFETCH(QString, message);
        fourCylinders();
        set("alternate", alternating ? 1 : 0);
        // The spy is made after the set-up writes, so it counts only what the call under test
        // emits. No signal at all is expected, not even one for a write that is later taken back.
        QSignalSpy changes(&app(), &AppController::projectChanged);
        QCOMPARE(app().setStdSquirts(QString(), squirts, constants), message);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(value("divider"), 2.0);
        QCOMPARE(value("reqFuel"), 8.0);
    }

    // The last argument tells which screen is asking. With true the call also writes rpmk, the
    // cycle factor, together with the squirt fields; with false it leaves rpmk alone.
    void constantsScreenWritesTheCycleFactor()
    {
        fourCylinders();
        set("alternate", 1);
        QSignalSpy changes(&app(), &AppController::projectChanged);
        QCOMPARE(app().setStdSquirts(QString(), 2, true), QString());
        // The group counts as one change of the project, however many fields it holds. The factor
        // is 12000 over the number of cylinders, here 12000 / 4 = 3000.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(value("divider"), 2.0);
        QCOMPARE(value("rpmk"), 3000.0);

        // One cylinder's cycle factor, 12000, is beyond the field's limit:
        // nothing of the group is written.
        set("nCylinders", 1);
        set("alternate", 0);
        // One squirt on one cylinder would need divider 1, so the 2 read back shows that the limit
        // on the cycle factor also held back the divider.
        QCOMPARE(app().setStdSquirts(QString(), 1, true), QStringLiteral("Value is outside the INI limits"));
        QCOMPARE(value("divider"), 2.0);
        QCOMPARE(value("reqFuel"), 8.0);
        // The same limit refuses this call, but here the message starts with the name of the
        // figure. 10 ms itself is accepted below, once the flag is false.
        QCOMPARE(app().setStdEngineReqFuel(QString(), 10, true),
                 QStringLiteral("Required fuel: Value is outside the INI limits"));
        QCOMPARE(value("reqFuel"), 8.0);
        // The injection screen leaves the cycle factor alone: 10 ms for the
        // engine is 5 ms a squirt with two squirts and four injectors.
        QCOMPARE(app().setStdEngineReqFuel(QString(), 10, false), QString());
        // The same relation as in injectionState(), the other way round: 10 ms * divider 2 / 4
        // injectors = 5 ms.
        QCOMPARE(value("reqFuel"), 5.0);
    }

    // An open project supplies the defaults in metric units from its own fields. With none open
    // the call still fills the whole map, in cubic inches and lb/h.
    void calculatorDefaults()
    {
        const QVariantMap defaults = app().stdCalculatorDefaults();
        QCOMPARE(defaults.value(QStringLiteral("cc")).toBool(), true);
        QCOMPARE(defaults.value(QStringLiteral("ccPerMin")).toBool(), true);
        QCOMPARE(defaults.value(QStringLiteral("displacement")).toDouble(), value("enginesize"));
        QCOMPARE(defaults.value(QStringLiteral("afr")).toDouble(), value("stoich"));
        // The comparisons with value() have to come before this line, as they read the fields of
        // the open project.
        app().closeProject();
        const QVariantMap none = app().stdCalculatorDefaults();
        QCOMPARE(none,
                 (QVariantMap{{QStringLiteral("displacement"), 350.0}, {QStringLiteral("cc"), false},
                              {QStringLiteral("cylinders"), 8.0}, {QStringLiteral("flow"), 30.0},
                              {QStringLiteral("ccPerMin"), false}, {QStringLiteral("afr"), 14.7}}));
    }

    // The figure is rounded to a tenth of a millisecond for the whole engine, before it is split
    // into squirts: 7.628 becomes 7.6, and 15.278 becomes 15.3.
    void calculatorStoresTheRoundedFigure_data()
    {
        QTest::addColumn<QVariantMap>("input");
        QTest::addColumn<double>("engineFigure");
        QTest::addColumn<double>("enginesize");
        QTest::addColumn<double>("flow");

        QTest::newRow("2000 cc, 440 cc/min: 7.628 ms")
            << calculator(2000, true, 4, 440, true, 14.7) << 7.6 << 2000.0 << 440.0;
        // The fields hold metric units whatever the input used. 350 cubic inches * 16.38706 is
        // 5735.47, stored as 5735 cc, and 30 lb/h is stored as 315 cc/min, a factor of 10.5.
        QTest::newRow("350 cubic inches, 30 lb/h: 15.278 ms")
            << calculator(350, false, 8, 30, false, 14.7) << 15.3 << std::round(350 * 16.38706) << 315.0;
    }
    void calculatorStoresTheRoundedFigure()
    {
        QFETCH(QVariantMap, input);
        QFETCH(double, engineFigure);
        QFETCH(double, enginesize);
        QFETCH(double, flow);
        fourCylinders();
        QSignalSpy changes(&app(), &AppController::projectChanged);
        QCOMPARE(app().applyStdCalculator(QString(), input, false), QString());
        // An accepted calculation changes the project in two steps, each with its own signal. That
        // is why calculatorRefusals() also needs a row where only the second step would fail.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(value("enginesize"), enginesize);
        QCOMPARE(value("staged_pri_size"), flow);
        QCOMPARE(value("nCylinders"), input.value(QStringLiteral("cylinders")).toDouble());
        QCOMPARE(value("stoich"), 14.7);
        // Reading back through stdInjectionState() undoes the split. In the first row 7.6 ms is
        // stored as 7.6 * 2 / 4 = 3.8 ms, and 3.8 * 4 / 2 gives 7.6 again. The tolerance covers
        // only floating-point error.
        const double stored = app().stdInjectionState(QString()).value(QStringLiteral("engineReqFuel")).toDouble();
        QVERIFY2(std::fabs(stored - engineFigure) < 1e-9, qPrintable(QString::number(stored)));
    }

    void calculatorRefusals_data()
    {
        QTest::addColumn<QVariantMap>("input");
        QTest::addColumn<bool>("constants");
        QTest::addColumn<QString>("message");

        const QString positive =
            QStringLiteral("Enter a positive displacement, cylinder count, injector flow and air-fuel ratio");
        QTest::newRow("no cylinders") << calculator(2000, true, 0, 440, true, 14.7) << false << positive;
        QTest::newRow("empty flow") << calculator(2000, true, 4, 0, true, 14.7) << false << positive;
        QTest::newRow("NaN ratio") << calculator(2000, true, 4, 440, true, kNaN) << false << positive;
        QTest::newRow("ratio beyond its limit")
            << calculator(2000, true, 4, 440, true, 30) << false << QStringLiteral("Value is outside the INI limits");
        // The cycle factor of one cylinder is beyond its limit: refused
        // before the calculator's own fields are written.
        QTest::newRow("cycle factor beyond its limit")
            << calculator(500, true, 1, 440, true, 14.7) << true
            << QStringLiteral("Required fuel: Value is outside the INI limits");
    }
    // The starting values differ from those in each row's input, so any field written before the
    // refusal would be noticed. The message is compared too, as it shows which check refused the
    // input.
    void calculatorRefusals()
    {
        QFETCH(QVariantMap, input);
        QFETCH(bool, constants);
        QFETCH(QString, message);
        fourCylinders();
        set("enginesize", 1600);
        set("staged_pri_size", 250);
        set("stoich", 14.5);
        QSignalSpy changes(&app(), &AppController::projectChanged);
        QCOMPARE(app().applyStdCalculator(QString(), input, constants), message);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(value("enginesize"), 1600.0);
        QCOMPARE(value("staged_pri_size"), 250.0);
        QCOMPARE(value("stoich"), 14.5);
        QCOMPARE(value("nCylinders"), 4.0);
        QCOMPARE(value("reqFuel"), 8.0);
    }

    void throttleCounts_data()
    {
        QTest::addColumn<double>("closed");
        QTest::addColumn<double>("open");
        QTest::addColumn<QString>("message");

        QTest::newRow("same counts") << 100.0 << 100.0
                                     << QStringLiteral("Closed and full throttle counts cannot be the same");
        QTest::newRow("below 0") << -1.0 << 900.0 << QStringLiteral("The closed throttle count cannot be below 0");
        QTest::newRow("above the input's range")
            << 100.0 << 1024.0 << QStringLiteral("The full throttle count cannot be above 1023");
        QTest::newRow("not a number") << kNaN << 900.0
                                      << QStringLiteral("Closed and full throttle counts must be numbers");
        // The closed count may be the larger one. The calls refuse equal counts, but not a falling
        // range.
        QTest::newRow("reversed sensor accepted") << 900.0 << 100.0 << QString();
    }
    // An accepted calibration is also burned, and a refused one is not. The burn is seen through
    // featureUsed, whose recorded arguments must be exactly the one string "burn".
    void throttleCounts()
    {
        QFETCH(double, closed);
        QFETCH(double, open);
        QFETCH(QString, message);
        set("tpsMin", 50);
        set("tpsMax", 950);
        QSignalSpy features(&app(), &AppController::featureUsed);
        QCOMPARE(app().setStdTpsCalibration(closed, open, 1023), message);
        const bool burned = features.contains(QVariantList{QStringLiteral("burn")});
        QCOMPARE(burned, message.isEmpty());
        QCOMPARE(value("tpsMin"), message.isEmpty() ? closed : 50.0);
        QCOMPARE(value("tpsMax"), message.isEmpty() ? open : 950.0);
    }

    void stepping_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("message");

        // A step is the larger of the field's scale and one unit of its last shown digit. Here 0.1
        // beats 0.01, so three steps lead from 5.0 to 5.3; in the next row 0.5 beats 0.01, so two
        // steps down lead from 10.0 to 9.0.
        QTest::newRow("digits 1, scale 0.01: 0.1 a step")
            << QStringLiteral("stepFine") << 3 << 5.0 << 5.3 << QString();
        QTest::newRow("digits 2, scale 0.5: 0.5 a step")
            << QStringLiteral("stepHalf") << -2 << 10.0 << 9.0 << QString();
        QTest::newRow("digits 0, scale 1: 1 a step") << QStringLiteral("nInjectors") << 2 << 4.0 << 6.0 << QString();
        // Three steps of 0.5 would give 101.0. The field keeps 99.5 and does not stop at its
        // limit.
        QTest::newRow("beyond the limit is refused, not clamped")
            << QStringLiteral("stepHalf") << 3 << 99.5 << 99.5 << QStringLiteral("Value is outside the INI limits");
        QTest::newRow("unknown field") << QStringLiteral("noSuchField") << 1 << 0.0 << 0.0
                                       << QStringLiteral("noSuchField is not in this INI");
    }
    void stepping()
    {
        QFETCH(QString, field);
        QFETCH(int, steps);
        QFETCH(double, start);
        QFETCH(double, expected);
        QFETCH(QString, message);
        // Only the message for the unknown field ends with "INI"; the limit message ends with
        // "limits". So the refused step still gets its start value and is checked for having left
        // it unchanged.
        if (!message.endsWith(QLatin1String("INI")))
            app().projectManager().setValue(field, 0, start);
        QCOMPARE(app().stepStdField(field, steps), message);
        if (!message.endsWith(QLatin1String("INI")))
            QVERIFY(std::fabs(app().projectManager().value(field, 0) - expected) < 1e-9);
    }

    void arrayElements_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("written");
        QTest::addColumn<QString>("status"); // empty: written

        QTest::newRow("last element") << 3 << 120.0 << QString();
        QTest::newRow("past the end") << 4 << 10.0 << QStringLiteral("Invalid field, array index or numeric value");
        QTest::newRow("negative index") << -1 << 10.0
                                        << QStringLiteral("Invalid field, array index or numeric value");
        QTest::newRow("NaN") << 1 << kNaN << QStringLiteral("Invalid field, array index or numeric value");
        QTest::newRow("above the high limit") << 1 << 201.0 << QStringLiteral("Value is outside the INI limits");
    }
    // setArrayElement() returns only whether it wrote; the reason for a refusal is in
    // statusMessage().
    void arrayElements()
    {
        QFETCH(int, index);
        QFETCH(double, written);
        QFETCH(QString, status);
        const QString field = QStringLiteral("injAngles");
        // Element 1 gets a known value first. For the refused rows it shows that a bad index did
        // not land on a neighbour and that a bad number did not replace what was there.
        QVERIFY(app().setArrayElement(field, 1, 7));
        QCOMPARE(app().setArrayElement(field, index, written), status.isEmpty());
        if (status.isEmpty()) {
            QCOMPARE(app().projectManager().value(field, index), written);
        } else {
            QCOMPARE(app().statusMessage(), status);
            QCOMPARE(app().projectManager().value(field, 1), 7.0);
        }
    }

    // A scalar counts as an array of one element, so index 0 is valid for it and index 1 is not.
    void arrayElementInformation_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count"); // 0: an empty map
        QTest::addColumn<double>("written");

        QTest::newRow("last element") << QStringLiteral("injAngles") << 3 << 4 << 42.0;
        QTest::newRow("past the end") << QStringLiteral("injAngles") << 4 << 0 << 0.0;
        QTest::newRow("negative index") << QStringLiteral("injAngles") << -1 << 0 << 0.0;
        QTest::newRow("unknown field") << QStringLiteral("noSuchField") << 0 << 0 << 0.0;
        QTest::newRow("scalar") << QStringLiteral("nCylinders") << 0 << 1 << 4.0;
        QTest::newRow("scalar past its one element") << QStringLiteral("nCylinders") << 1 << 0 << 0.0;
    }
    void arrayElementInformation()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(double, written);
        // Writing first proves that the information holds the current value and not a default. The
        // rows with count 0 have no element to write to.
        if (count > 0)
            QVERIFY(app().setArrayElement(field, index, written));
        const QVariantMap info = app().arrayElementInfo(field, index);
        if (count == 0) {
            QVERIFY(info.isEmpty());
            return;
        }
        QCOMPARE(info.value(QStringLiteral("count")).toInt(), count);
        QCOMPARE(info.value(QStringLiteral("value")).toDouble(), written);
        QCOMPARE(info.value(QStringLiteral("name")).toString(), field);
    }

    void expressionWithValues()
    {
        const QHash<QString, double> values{{QStringLiteral("AFR"), 13.2}};
        // 13.2 - 14.7 is -1.5, so adding 1.5 leaves nothing but rounding error.
        QVERIFY(std::fabs(app().evaluateWithValues(QStringLiteral("AFR - 14.7"), values) + 1.5) < 1e-12);
        // A name not among the values is a live value: 0 while offline.
        QCOMPARE(app().evaluateWithValues(QStringLiteral("rpm + 1"), values), 1.0);
    }
};

QTEST_GUILESS_MAIN(TestStdCalculators)
#include "tst_stdcalculators.moc"
