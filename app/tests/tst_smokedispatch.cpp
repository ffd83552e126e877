// The self-test's choice of scenario and its exit codes, with fake
// scenarios on the program's real root objects: selectors tested with "is
// set", the earliest winning, the pass codes and the warning rule, unbuilt
// scenarios, steps and stop switches, errors thrown by a scenario, and the
// project closed before its temporary folder goes.

#include "selftest/FullRun.h"
#include "selftest/SmokeDispatcher.h"

#include "appcontroller/ProgramServices.h"

#include "StderrCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

// Sets environment variables (to the empty value unless given) for one test.
class Environment
{
public:
    // Each assignment is split at its first "=": "VL_FAKE_OR_B=x" sets that name to "x", while
    // "VL_FAKE_RULE" has no second section and so gets the empty value. The names are kept for the
    // destructor.
    explicit Environment(const QStringList &assignments)
    {
        for (const QString &assignment : assignments) {
            const QString name = assignment.section(QLatin1Char('='), 0, 0);
            qputenv(name.toLocal8Bit().constData(), assignment.section(QLatin1Char('='), 1).toLocal8Bit());
            m_names << name;
        }
    }
    // Removes the variables instead of putting back earlier values. Because this happens in the
    // destructor, a QCOMPARE that fails and returns early still leaves the next test's environment
    // without them.
    ~Environment()
    {
        for (const QString &name : std::as_const(m_names))
            qunsetenv(name.toLocal8Bit().constData());
    }

private:
    QStringList m_names;
};

// Options for a self-test whose data folder lies inside the given temporary folder, so what the
// program stores there goes when that folder is removed.
ProgramOptions selfTestOptions(const QTemporaryDir &home)
{
    ProgramOptions options;
    options.dataDir = QDir(home.path()).filePath(QStringLiteral("Velmora"));
    // Needs a running application object, which QTEST_MAIN creates before the first test.
    options.applicationDir = QCoreApplication::applicationDirPath();
    // A loopback address keeps telemetry sent by a test on this machine.
    options.telemetryEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/telemetry"));
    options.selfTest = true;
    return options;
}

// The program's root objects with a context over them, and a record of which fakes ran. A test
// builds its own harness, so no project, warning count or record passes from one row to the next.
struct Harness {
    // Members are initialised in the order they are declared, not in the order of this list: the
    // folder must exist before the services take its path, and the services and the warning count
    // before the context is made from them.
    Harness() : services(selfTestOptions(home)), context(smokeContext(services, warnings, QStringLiteral(VL_DEMO_INI)))
    {
    }

    // A scenario that notes its name and answers as told.
    Scenario fake(const QString &name, bool passes = true)
    {
        // The lambda holds a pointer to this harness, so the harness must stay where it is and
        // outlive the selectors and steps made from it. The tests declare it first for that
        // reason. The name is noted before the answer, so a failing fake also appears in the
        // record.
        return [this, name, passes](SmokeContext &) {
            ran << name;
            return passes;
        };
    }

    // Declared first and so destroyed last: the services are gone before their data folder is
    // deleted.
    QTemporaryDir home;
    ProgramServices services;
    // Tests change this after the context has been built, and their expected codes hold only if
    // the context reads this variable and not an earlier copy.
    int warnings = 0;
    SmokeContext context;
    QStringList ran;
};

// Steps described by letters, numbered from 1: p passes, f fails (its
// line "step N failed"), u is not built, s passes and S is not built, both
// with the stop switch VL_FAKE_STOP; t throws.
std::vector<FullRunStep> stepsFrom(Harness &harness, const QString &letters)
{
    // For "pSf", step 1 passes, step 2 has a stop switch but an empty check, and step 3 answers
    // false and carries the line "step 3 failed". A letter without a branch for its check, such as
    // u, leaves the check empty, which is what "not built" means here.
    std::vector<FullRunStep> steps;
    for (int i = 0; i < letters.size(); ++i) {
        const QChar letter = letters.at(i);
        FullRunStep current;
        current.number = i + 1;
        const QString name = QStringLiteral("step %1").arg(i + 1);
        if (letter == u'p' || letter == u's')
            current.check = harness.fake(name);
        if (letter == u'f') {
            current.check = harness.fake(name, false);
            current.failureLine = name + QStringLiteral(" failed");
        }
        // The return type has to be spelled out: a body that only throws would be deduced as void
        // and would not fit a check that returns bool.
        if (letter == u't')
            current.check = [](SmokeContext &) -> bool { throw std::runtime_error("disk full"); };
        if (letter == u's' || letter == u'S')
            current.stopSwitch = QStringLiteral("VL_FAKE_STOP");
        steps.push_back(current);
    }
    return steps;
}

} // namespace

class TestSmokeDispatch : public QObject
{
    Q_OBJECT

private slots:
    // The warnings column is the count put into the harness before the run, code is the result
    // expected from runSelfTest, and ran lists the fakes that were entered, in order.
    void theFirstSetSelectorRunsAndGivesTheCode_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QStringList>("lines");

        // With 3 warnings, a full run that answers 7 must still give 7: the warning rule belongs
        // to the selectors and is not applied a second time to the full run's own code.
        QTest::newRow("nothing set: the full run, its code unchanged")
            << QStringList() << 3 << 7 << QStringList{"full run"} << QStringList();
        QTest::newRow("an empty value is set") << QStringList{"VL_FAKE_RULE"} << 0 << 0 << QStringList{"rule"}
                                               << QStringList();
        // The failing selector is set first and has a value, yet the rule selector wins because it
        // stands earlier in the table. Had the other been chosen, the code would be 1.
        QTest::newRow("the earliest row wins over later ones")
            << QStringList{"VL_FAKE_FAILS=1", "VL_FAKE_RULE"} << 0 << 0 << QStringList{"rule"} << QStringList();
        QTest::newRow("warning rule: a pass with a warning gives 1")
            << QStringList{"VL_FAKE_RULE"} << 1 << 1 << QStringList{"rule"} << QStringList();
        QTest::newRow("zero mode: a pass gives 0 despite warnings")
            << QStringList{"VL_FAKE_ZERO"} << 2 << 0 << QStringList{"zero"} << QStringList();
        // This selector uses the zero mode, so the row also shows that the mode excuses warnings
        // only, not a failed scenario.
        QTest::newRow("a failing scenario gives 1") << QStringList{"VL_FAKE_FAILS"} << 0 << 1
                                                    << QStringList{"fails"} << QStringList();
        QTest::newRow("any variable of a row selects it")
            << QStringList{"VL_FAKE_OR_B=x"} << 0 << 0 << QStringList{"either"} << QStringList();
        QTest::newRow("an unbuilt scenario fails and says so")
            << QStringList{"VL_FAKE_UNBUILT"} << 0 << 1 << QStringList()
            << QStringList{"VL_FAKE_UNBUILT is not built yet"};
    }

    void theFirstSetSelectorRunsAndGivesTheCode()
    {
        QFETCH(QStringList, environment);
        QFETCH(int, warnings);
        QFETCH(int, code);
        QFETCH(QStringList, ran);
        QFETCH(QStringList, lines);
        Harness harness;
        harness.warnings = warnings;
        // The order of the rows is part of the test, since the earliest set one must win. The last
        // row has two variables, and the data sets only its second.
        const std::vector<Selector> selectors{
            {{QStringLiteral("VL_FAKE_UNBUILT")}, {}, PassCode::WarningRule},
            {{QStringLiteral("VL_FAKE_RULE")}, harness.fake(QStringLiteral("rule")), PassCode::WarningRule},
            {{QStringLiteral("VL_FAKE_ZERO")}, harness.fake(QStringLiteral("zero")), PassCode::Zero},
            {{QStringLiteral("VL_FAKE_FAILS")}, harness.fake(QStringLiteral("fails"), false), PassCode::Zero},
            {{QStringLiteral("VL_FAKE_OR_A"), QStringLiteral("VL_FAKE_OR_B")}, harness.fake(QStringLiteral("either")),
             PassCode::WarningRule},
        };
        // Must be a named object that lives past the run; an unnamed temporary would unset the
        // variables again at the end of this statement.
        const Environment set(environment);
        StderrCapture capture;
        const int result = runSelfTest(harness.context, selectors, [&](SmokeContext &) {
            harness.ran << QStringLiteral("full run");
            return 7;
        });
        QCOMPARE(capture.lines(), lines);
        QCOMPARE(result, code);
        QCOMPARE(harness.ran, ran);
    }

    void theFullRunGoesThroughItsSteps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QStringList>("lines");

        // Step 1 still runs, so a missing check is noticed only when its step is reached, and step
        // 3 is not run after it.
        QTest::newRow("an unbuilt step fails")
            << "pup" << QStringList() << 0 << 1 << QStringList{"step 1"} << QStringList{"step 2 not built yet"};
        QTest::newRow("an unbuilt first step fails before any other")
            << "upp" << QStringList() << 0 << 1 << QStringList() << QStringList{"step 1 not built yet"};
        // The only step is unbuilt as well, so the line tells which was looked at first: it names
        // the selector, not step 1.
        QTest::newRow("an unbuilt selector fails")
            << "u" << QStringList{"VL_FAKE_UNBUILT"} << 0 << 1 << QStringList()
            << QStringList{"VL_FAKE_UNBUILT is not built yet"};
        // One warning would turn a pass of the steps into 1. The code 0 therefore comes from the
        // selected scenario and its zero mode.
        QTest::newRow("a selected scenario replaces the steps")
            << "p" << QStringList{"VL_FAKE_ZERO"} << 1 << 0 << QStringList{"zero"} << QStringList();
        QTest::newRow("the first failing step ends the run with its line")
            << "pfp" << QStringList() << 0 << 1 << QStringList{"step 1", "step 2"} << QStringList{"step 2 failed"};
        // Ending at a stop switch is a pass without the "PASS" line, which belongs to a run that
        // reaches its last step.
        QTest::newRow("a stop switch ends the run after its step")
            << "psp" << QStringList{"VL_FAKE_STOP"} << 0 << 0 << QStringList{"step 1", "step 2"} << QStringList();
        // The same single warning that fails a selector under the warning rule gives 1 here, but
        // without the line that the final verdict prints.
        QTest::newRow("a stop switch follows the warning rule")
            << "s" << QStringList{"VL_FAKE_STOP"} << 1 << 1 << QStringList{"step 1"} << QStringList();
        QTest::newRow("a stop switch not set changes nothing")
            << "sp" << QStringList() << 0 << 0 << QStringList{"step 1", "step 2"} << QStringList{"PASS"};
        // A set stop switch must not turn a step without a check into an early pass.
        QTest::newRow("the stop switch of an unbuilt step fails")
            << "Sp" << QStringList{"VL_FAKE_STOP"} << 0 << 1 << QStringList()
            << QStringList{"step 1 not built yet"};
        QTest::newRow("a QML warning fails the verdict")
            << "p" << QStringList() << 2 << 1 << QStringList{"step 1"}
            << QStringList{QString::fromUtf8("2 QML warning(s) \u2014 failing")};
    }

    void theFullRunGoesThroughItsSteps()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, environment);
        QFETCH(int, warnings);
        QFETCH(int, code);
        QFETCH(QStringList, ran);
        QFETCH(QStringList, lines);
        Harness harness;
        harness.warnings = warnings;
        const std::vector<Selector> selectors{
            {{QStringLiteral("VL_FAKE_UNBUILT")}, {}, PassCode::WarningRule},
            {{QStringLiteral("VL_FAKE_ZERO")}, harness.fake(QStringLiteral("zero")), PassCode::Zero},
        };
        const Environment set(environment);
        StderrCapture capture;
        // Calls the full run directly, without the dispatcher around it, so the codes and lines
        // are its own.
        const int result = runSmoke(harness.context, selectors, stepsFrom(harness, steps));
        QCOMPARE(capture.lines(), lines);
        QCOMPARE(result, code);
        QCOMPARE(harness.ran, ran);
        // The harness is still alive here, so the project was closed by the run itself and not by
        // the services' destruction.
        QVERIFY(!harness.services.app.hasProject());
    }

    void aMissingDefinitionFailsTheSetUp()
    {
        Harness harness;
        // The path points into the test's own new folder, where no such file exists. The single
        // step would pass, so the code 1 and the empty record show that the run ended before its
        // steps.
        harness.context.iniPath = QDir(harness.home.path()).filePath(QStringLiteral("missing.ini"));
        StderrCapture capture;
        QCOMPARE(runSmoke(harness.context, {}, stepsFrom(harness, QStringLiteral("p"))), 1);
        QCOMPARE(capture.lines(), QStringList{"createProject failed"});
        QVERIFY(harness.ran.isEmpty());
    }

    // Both rows expect the same outcome, code 1 and one line holding the error's text, whichever
    // level the error starts from.
    void aThrowingScenarioEndsWithOneLine_data()
    {
        QTest::addColumn<bool>("inFullRun");
        QTest::newRow("dispatcher scenario") << false;
        QTest::newRow("step of the full run") << true;
    }

    void aThrowingScenarioEndsWithOneLine()
    {
        QFETCH(bool, inFullRun);
        Harness harness;
        const std::vector<Selector> selectors{
            {{QStringLiteral("VL_FAKE_THROWS")},
             [](SmokeContext &) -> bool { throw std::runtime_error("disk full"); },
             PassCode::WarningRule}};
        const Environment set(inFullRun ? QStringList() : QStringList{"VL_FAKE_THROWS"});
        StderrCapture capture;
        // Without the variable no selector matches and the full run is entered: step 1 passes,
        // step 2 throws and step 3 must not run. With it, the selector throws and this lambda is
        // not reached.
        const int result = runSelfTest(harness.context, selectors, [&](SmokeContext &context) {
            return runSmoke(context, {}, stepsFrom(harness, QStringLiteral("ptp")));
        });
        const QStringList lines = capture.lines();
        QCOMPARE(result, 1);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QLatin1String("disk full")), qPrintable(lines.first()));
        QCOMPARE(harness.ran, inFullRun ? QStringList{"step 1"} : QStringList());
    }

    // The rows are different ways for a run to end, since the order of closing and deleting has to
    // hold on early exits too.
    void theProjectClosesBeforeItsFolderGoes_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("environment");

        QTest::newRow("passing run") << "p" << QStringList();
        QTest::newRow("failing step") << "f" << QStringList();
        QTest::newRow("throwing step") << "t" << QStringList();
        QTest::newRow("stop switch") << "s" << QStringList{"VL_FAKE_STOP"};
        QTest::newRow("selected scenario") << "p" << QStringList{"VL_FAKE_ZERO"};
        QTest::newRow("unbuilt selector") << "p" << QStringList{"VL_FAKE_UNBUILT"};
    }

    void theProjectClosesBeforeItsFolderGoes()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, environment);
        Harness harness;
        AppController &app = harness.services.app;
        QString projectFile;
        bool folderThereAtClose = false;
        // The first signal with a project open records its file. A later signal without one checks
        // that the file is still on disk at that moment; if the folder were deleted first, the
        // flag would stay false. The empty-path test skips signals that come before a project was
        // opened.
        QObject::connect(&app, &AppController::projectChanged, &app, [&] {
            if (app.hasProject())
                projectFile = app.projectManager().projectPath;
            else if (!projectFile.isEmpty())
                folderThereAtClose = QFileInfo(projectFile).isFile();
        });
        const std::vector<Selector> selectors{
            {{QStringLiteral("VL_FAKE_UNBUILT")}, {}, PassCode::WarningRule},
            {{QStringLiteral("VL_FAKE_ZERO")}, harness.fake(QStringLiteral("zero")), PassCode::Zero},
        };
        const Environment set(environment);
        StderrCapture capture;
        // The dispatcher gets an empty table so that the selectors are handled inside the full
        // run, where the project is already open. The code is ignored because the rows end with
        // different ones.
        runSelfTest(harness.context, {}, [&](SmokeContext &context) {
            return runSmoke(context, selectors, stepsFrom(harness, steps));
        });
        capture.lines();
        // Shows that a project was opened at all; otherwise the next check would pass without
        // proving anything.
        QVERIFY(!projectFile.isEmpty());
        QVERIFY(!app.hasProject());
        QVERIFY(folderThereAtClose);
        QVERIFY(!QFileInfo::exists(QFileInfo(projectFile).absolutePath()));
    }

    // Every selector of the program's own tables has its scenario: none is
    // left failing as not built yet.
    void theProgramsSelectorsAreAllBuilt()
    {
        // Pointers to the two tables let one loop cover both without copying them.
        for (const std::vector<Selector> *table : {&dispatcherSelectors(), &fullRunSelectors()}) {
            for (const Selector &row : *table)
                QVERIFY2(bool(row.scenario), qPrintable(row.variables.join(QLatin1Char(','))));
        }
    }

    // The program's own run on a window is the smoke.full test; here its
    // table: thirteen steps in order, the stop switches after steps 2, 3, 5
    // and 9, and every step built.
    void theProgramsStepsKeepTheirOrderAndStopSwitches()
    {
        const std::vector<FullRunStep> &steps = fullRunSteps();
        // Checked first because the fixed indexes further down rely on the table being long
        // enough.
        QCOMPARE(int(steps.size()), 13);
        // Keyed by step number, counted from 1. A number that is not in the map yields an empty
        // string, so the loop also demands that the other nine steps have no stop switch.
        const QMap<int, QString> stopSwitches{{2, QStringLiteral("VL_COMMS_ONLY")},
                                              {3, QStringLiteral("VL_SHELL_ONLY")},
                                              {5, QStringLiteral("VL_DASHBOARD_ONLY")},
                                              {9, QStringLiteral("VL_LAYOUT_ONLY")}};
        for (int i = 0; i < int(steps.size()); ++i) {
            QCOMPARE(steps[std::size_t(i)].number, i + 1);
            QCOMPARE(steps[std::size_t(i)].stopSwitch, stopSwitches.value(i + 1));
        }
        // Index 1 is step 2 and index 2 is step 3, as the loop above has just confirmed.
        QCOMPARE(steps[1].failureLine, QStringLiteral("communication request rate UI/persistence failed"));
        QCOMPARE(steps[2].failureLine, QStringLiteral("shell interaction regression failed"));
        for (const FullRunStep &built : steps)
            QVERIFY2(built.check, qPrintable(QStringLiteral("step %1").arg(built.number)));
    }
};

QTEST_MAIN(TestSmokeDispatch)
#include "tst_smokedispatch.moc"
