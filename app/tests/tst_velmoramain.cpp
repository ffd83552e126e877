// The start-up of the program as a whole, through child processes: the
// self-test arguments, the installer hooks, the platform switch of the
// self-test mode, the QML warning lines and the exit code of a main
// component that does not load.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one child process, filled by ProgramRunner::run(). When finished is false, the child
// was killed at the time limit: status and exitCode then describe the kill and not an ending the
// program chose, while the two texts still hold what it printed up to that moment.
struct Run {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QString standardError;
    QString standardOutput;
};

// Starts the program in a controlled environment. Each test makes its own runner, so every data
// row gets a fresh home folder, which QTemporaryDir deletes with the runner. The environment is
// public: a test may add variables to it between construction and run(), which hands it to the
// child.
class ProgramRunner
{
public:
    ProgramRunner()
    {
        // The inherited environment is the base, so that search paths the child needs stay in
        // place; the lines below override only what would let the machine influence a result.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("APPDATA"), home.path());
        // The folder is named here but not created, so a test can take its absence after a run as
        // proof that nothing was written to it. crashReports() looks in the same place.
        environment.insert(QStringLiteral("VL_CRASH_DIR"), home.filePath(QStringLiteral("crashes")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The program variants share one resource path for their main
        // component; a shared compiled-view cache would mix them up.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        // These two may be set in the shell that starts the tests. VL_SMOKE_NATIVE, for one, would
        // make the self-test keep its platform and turn the expectations of
        // selfTestSwitchesToOffscreen() around.
        environment.remove(QStringLiteral("VL_CRASH_TEST"));
        environment.remove(QStringLiteral("VL_SMOKE_NATIVE"));
    }

    // An empty platform leaves the toolkit to its own choice.
    void withoutDisplay(const QString &platform)
    {
        // The constructor has set offscreen, so an empty name must remove the variable; leaving it
        // alone would still give the child a working platform.
        if (platform.isEmpty())
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // Both variables go: with either one left, the toolkit could still reach the desktop of
        // whoever runs the tests, and the starts that must fail would open a window.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

    // Runs the program; one that is still running after waitMs is stopped.
    Run run(const QString &program, const QStringList &arguments, int waitMs = 20000)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        Run result;
        // False means the time ran out. Some tests want exactly that: with a wait of 2500 ms, a
        // program that has not ended by itself counts as normally started.
        result.finished = process.waitForFinished(waitMs);
        if (!result.finished) {
            process.kill();
            // After the kill a second wait is needed, so that the process is really gone and its
            // status and last output are in before they are read below.
            process.waitForFinished();
        }
        // The exit code has a meaning only with NormalExit, which is why the tests compare the
        // status before the code.
        result.status = process.exitStatus();
        result.exitCode = process.exitCode();
        result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
        result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
        return result;
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
};

// Searched for as a part of standard error, so the program may print more around it. It separates
// a refused window from other failures that also end with code 1.
const char kNoDisplay[] = "velmora: no window can be shown";

// A folder that does not exist gives an empty list, so a run that never made one counts as a run
// without reports.
QStringList crashReports(const ProgramRunner &runner)
{
    return QDir(runner.home.filePath(QStringLiteral("crashes"))).entryList({QStringLiteral("crash-*")}, QDir::Files);
}

// Only the start of a line counts, and letter case matters; a prefix in the middle of a line is
// not found. The empty piece after a final line break does no harm, as the prefixes used here are
// not empty.
QStringList linesStartingWith(const QString &text, const QString &prefix)
{
    QStringList found;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

} // namespace

// The programs under test are separate executables whose paths come in as VL_ macros. Two results
// are told apart throughout: the child ends by itself, with an exit code to check, or it is still
// running when a short wait is over, which stands for a normal start.
class TestVelmoraMain : public QObject
{
    Q_OBJECT

private slots:
    void smokeArgumentsChooseTheSelfTest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastLine");

        const QString demo = QStringLiteral(VL_DEMO_INI);
        const QString missing = QStringLiteral("missing.ini");
        // The one row with exit code 0. The others end at project creation, so only this one needs
        // the long time limit.
        QTest::newRow("the demo definition passes")
            << QStringList{QStringLiteral("--smoke"), demo} << 0 << QStringLiteral("smoke: PASS");
        // The order matters: if the first pair won, the demo would pass with code 0, so the
        // failure proves that the second definition was taken.
        QTest::newRow("two pairs, the last wins")
            << QStringList{QStringLiteral("--smoke"), demo, QStringLiteral("--smoke"), missing} << 1
            << QStringLiteral("smoke: createProject failed");
        // A lone trailing --smoke taken as a pair would start the program
        // normally and never finish; ignored, the missing definition fails.
        QTest::newRow("a trailing lone --smoke is ignored")
            << QStringList{QStringLiteral("--smoke"), missing, QStringLiteral("--smoke")} << 1
            << QStringLiteral("smoke: createProject failed");
        QTest::newRow("--dev changes nothing in self-test mode")
            << QStringList{QStringLiteral("--dev"), QStringLiteral("--smoke"), missing} << 1
            << QStringLiteral("smoke: createProject failed");
    }

    void smokeArgumentsChooseTheSelfTest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, lastLine);
        ProgramRunner runner;
        // The whole self-test run drives every view: up to three minutes.
        const Run run = runner.run(QStringLiteral(VL_VELMORA), arguments, 180000);
        // Standard error is the message here, since it shows how far a self-test that ran into the
        // limit had come.
        QVERIFY2(run.finished, qPrintable(run.standardError));
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, exitCode);
        const QStringList smokeLines = linesStartingWith(run.standardError, QStringLiteral("smoke:"));
        // Must come before last(), which may not be called on an empty list.
        QVERIFY(!smokeLines.isEmpty());
        QCOMPARE(smokeLines.last(), lastLine);
        // Applies to the failing rows as well: a self-test that ends early must not leave QML
        // warnings behind either.
        QVERIFY2(linesStartingWith(run.standardError, QStringLiteral("QML: ")).isEmpty(),
                 qPrintable(run.standardError));
    }

    // A normal start makes no temporary folder before a feature needs one,
    // so a program that is stopped, as this one is, leaves none behind.
    void aLoneSmokeStartsNormally()
    {
        ProgramRunner runner;
        const QString temporary = runner.home.filePath(QStringLiteral("tmp"));
        // The folder has to exist before the child starts, as TMPDIR only points to it. Being
        // private to this runner, it cannot contain leftovers of other runs.
        QVERIFY(QDir().mkpath(temporary));
        runner.environment.insert(QStringLiteral("TMPDIR"), temporary);
        const Run run = runner.run(QStringLiteral(VL_VELMORA), {QStringLiteral("--smoke")}, 2500);
        QVERIFY2(!run.finished, qPrintable(run.standardError)); // still running: a normal start
        QVERIFY(linesStartingWith(run.standardError, QStringLiteral("smoke:")).isEmpty());
        // Compared with an empty list instead of tested with isEmpty(), so that a failure prints
        // the names found. Hidden entries are included, so a folder with a hidden flag would not
        // slip through.
        QCOMPARE(QDir(temporary).entryList({QStringLiteral("Velmora V2-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    void installerHooksExitBeforeAnyWindow_data()
    {
        // Each row has at least one argument after the hook;
        // aHookWithoutFurtherArgumentStartsNormally() covers the hook alone.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("install") << QStringList{QStringLiteral("--veloapp-install"), QStringLiteral("x")};
        QTest::newRow("updated") << QStringList{QStringLiteral("--veloapp-updated"), QStringLiteral("1.0")};
        QTest::newRow("obsolete") << QStringList{QStringLiteral("--veloapp-obsolete"), QStringLiteral("x")};
        QTest::newRow("uninstall, two more arguments")
            << QStringList{QStringLiteral("--veloapp-uninstall"), QStringLiteral("a"), QStringLiteral("b")};
    }

    void installerHooksExitBeforeAnyWindow()
    {
        QFETCH(QStringList, arguments);
        ProgramRunner runner;
        runner.withoutDisplay(QStringLiteral("xcb")); // any Qt window would fail here
        const Run run = runner.run(QStringLiteral(VL_VELMORA), arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.status, QProcess::NormalExit);
        // With xcb and no display a window could not open, so code 0 shows that the program ended
        // before it tried.
        QCOMPARE(run.exitCode, 0);
    }

    void aHookWithoutFurtherArgumentStartsNormally()
    {
        ProgramRunner runner;
        // The runner keeps its offscreen platform here, so a normal start can succeed, and a child
        // still running after 2500 ms shows that the hook was not taken.
        const Run run = runner.run(QStringLiteral(VL_VELMORA), {QStringLiteral("--veloapp-install")}, 2500);
        QVERIFY2(!run.finished, qPrintable(run.standardError));
    }

    // --help prints the usage and ends, where no window could be shown:
    // no platform plug-in is loaded and no crash report written.
    void helpPrintsTheUsageWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
        QTest::newRow("--help among others") << QStringList{QStringLiteral("--dev"), QStringLiteral("--help")};
    }

    void helpPrintsTheUsageWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        ProgramRunner runner;
        runner.withoutDisplay(QStringLiteral("xcb"));
        const Run run = runner.run(QStringLiteral(VL_VELMORA), arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.standardOutput.startsWith(QStringLiteral("Usage: velmora [options]\n")),
                 qPrintable(run.standardOutput + run.standardError));
        // The option itself is the failure message, so a missing one is named. The list has to
        // follow the usage text when an option is renamed or removed.
        for (const char *option : {"--dev", "--safe-mode", "--plugin-development", "--plugin-manifest <path>",
                                   "--smoke <ini path>", "--version", "-h, --help"})
            QVERIFY2(run.standardOutput.contains(QLatin1String(option)), option);
        // Standard error must be entirely empty, so even a single warning from the toolkit about
        // its platform fails the test.
        QCOMPARE(run.standardError, QString());
        // Stricter than crashReports(): not even the empty folder may have been made.
        QVERIFY(!QFileInfo::exists(runner.home.filePath(QStringLiteral("crashes"))));
    }

    // --version and an option the program does not know are answered as
    // --help is, where no window could be shown: the version on standard
    // output and 0, or the option and the usage on standard error and 2;
    // no platform plug-in is loaded and no crash report written. Options of
    // the toolkit and the value after an option that takes one are no
    // unknown options.
    void versionAndUnknownOptionsWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("unknown"); // empty when the version is printed
        const QString s;
        QTest::newRow("--version") << QStringList{"--version"} << 0 << s;
        QTest::newRow("--version after --dev") << QStringList{"--dev", "--version"} << 0 << s;
        QTest::newRow("toolkit options") << QStringList{"-platform", "offscreen", "--reverse", "--version"} << 0 << s;
        // -widgetcount takes no value. If it were thought to take one, it would swallow --version
        // and the program would go on to open a window.
        QTest::newRow("toolkit options, one without a value")
            << QStringList{"-platform", "offscreen", "-widgetcount", "--version"} << 0 << s;
        QTest::newRow("a toolkit option with its value after =") << QStringList{"--platform=offscreen", "--version"}
                                                               << 0 << s;
        QTest::newRow("what follows the end of options is no option")
            << QStringList{"--version", "--", "-x", "--bogus"} << 0 << s;
        // Here --version is a plain argument, so the unknown option before the separator decides,
        // with code 2.
        QTest::newRow("--version after the end of options is no option either")
            << QStringList{"--bogus", "--", "--version"} << 2 << "--bogus";
        // --odd.json is used up as the path of the manifest option; read as an option of its own,
        // it would be unknown and end the run with 2.
        QTest::newRow("a manifest path that looks like an option")
            << QStringList{"--plugin-manifest", "--odd.json", "--version"} << 0 << s;
        QTest::newRow("a plain argument") << QStringList{"notes.txt", "--version"} << 0 << s;
        QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << "--bogus";
        // An unknown option wins over --version wherever both are given as options, so no version
        // is printed.
        QTest::newRow("--bogus before --version") << QStringList{"--bogus", "--version"} << 2 << "--bogus";
        QTest::newRow("one dash") << QStringList{"--dev", "-x"} << 2 << "-x";
    }

    void versionAndUnknownOptionsWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, unknown);
        ProgramRunner runner;
        runner.withoutDisplay(QStringLiteral("xcb"));
        const Run run = runner.run(QStringLiteral(VL_VELMORA), arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, exitCode);
        // The unknown column chooses the branch: empty expects the version, anything else is the
        // option that the error has to name.
        if (unknown.isEmpty()) {
            // Anchored at both ends, so "Velmora V2 1.2.3" with its line break matches, while a
            // missing third number or a line of text before or after it does not.
            QVERIFY2(QRegularExpression(QStringLiteral("^Velmora V2 \\d+\\.\\d+\\.\\d+\\n$")).match(run.standardOutput).hasMatch(),
                     qPrintable(run.standardOutput + run.standardError));
            QCOMPARE(run.standardError, QString());
        } else {
            // The two streams are not mixed: an error leaves standard output empty, so a script
            // that reads the version gets nothing instead of a usage text.
            QCOMPARE(run.standardOutput, QString());
            QVERIFY2(run.standardError.startsWith(QStringLiteral("velmora: unknown option %1\n").arg(unknown)),
                     qPrintable(run.standardError));
            QVERIFY(run.standardError.contains(QStringLiteral("Usage: velmora [options]\n")));
        }
        QVERIFY(!QFileInfo::exists(runner.home.filePath(QStringLiteral("crashes"))));
    }

    void selfTestSwitchesToOffscreen_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("native");
        QTest::addColumn<bool>("selfTestRuns");

        QTest::newRow("xcb becomes offscreen") << QStringLiteral("xcb") << false << true;
        QTest::newRow("offscreen with options stays") << QStringLiteral("offscreen:fontengine=freetype") << false
                                                      << true;
        // VL_SMOKE_NATIVE stops the switch to offscreen, so xcb stays and fails for want of a
        // display before the self-test can print a line.
        QTest::newRow("native keeps xcb, which has no display") << QStringLiteral("xcb") << true << false;
    }

    void selfTestSwitchesToOffscreen()
    {
        QFETCH(QString, platform);
        QFETCH(bool, native);
        QFETCH(bool, selfTestRuns);
        ProgramRunner runner;
        runner.withoutDisplay(platform);
        if (native)
            runner.environment.insert(QStringLiteral("VL_SMOKE_NATIVE"), QStringLiteral("1"));
        // The runner creates no x.ini, so a self-test that does run fails on its definition and
        // prints one line. That is quick, and enough to show that the platform worked.
        const Run run = runner.run(QStringLiteral(VL_VELMORA), {QStringLiteral("--smoke"), QStringLiteral("x.ini")});
        QVERIFY(run.finished);
        // This count tells the two outcomes apart, because both end with code 1: one smoke line
        // means that the self-test ran, none that no window was possible.
        QCOMPARE(linesStartingWith(run.standardError, QStringLiteral("smoke:")).size(), selfTestRuns ? 1 : 0);
        if (selfTestRuns) {
            QCOMPARE(run.status, QProcess::NormalExit);
            QCOMPARE(run.exitCode, 1);
        } else {
            QCOMPARE(run.status, QProcess::NormalExit);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.standardError.contains(QLatin1String(kNoDisplay)), qPrintable(run.standardError));
        }
        QVERIFY(crashReports(runner).isEmpty());
    }

    // A start that needs a window, where no display can be opened, says so
    // and ends with code 1: no crash report, whatever else it was given.
    void aStartWithoutADisplaySaysWhy_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("--dev") << QStringList{"--dev"};
        QTest::newRow("--safe-mode and --plugin-development") << QStringList{"--safe-mode", "--plugin-development"};
        QTest::newRow("a project path") << QStringList{"/home/someone/Projects/Car one"};
        // Without a path this is a normal start, so it gets no switch to offscreen and fails like
        // the others; a complete pair would run.
        QTest::newRow("a lone --smoke") << QStringList{"--smoke"};
        QTest::newRow("a lone --plugin-manifest") << QStringList{"--plugin-manifest"};
        // Before the separator "-odd name" would be an unknown option and give code 2. Behind it
        // the text is a plain argument, and the start gets as far as the missing display.
        QTest::newRow("the end of options") << QStringList{"--dev", "--", "-odd name"};
    }

    void aStartWithoutADisplaySaysWhy()
    {
        QFETCH(QStringList, arguments);
        ProgramRunner runner;
        // With no platform named, the toolkit chooses by itself, as it does for a user who starts
        // the program from a bare console.
        runner.withoutDisplay(QString());
        const Run run = runner.run(QStringLiteral(VL_VELMORA), arguments);
        QVERIFY2(run.finished, qPrintable(run.standardError));
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains(QLatin1String(kNoDisplay)), qPrintable(run.standardError));
        QVERIFY2(!run.standardError.contains(QLatin1String("crash report")), qPrintable(run.standardError));
        QVERIFY(crashReports(runner).isEmpty());
    }

    // The toolkit's options reach the toolkit, also in their "--name=value"
    // form and before the end of options: given the offscreen platform so,
    // the program starts where there is no display.
    void toolkitOptionsReachTheToolkit_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"};
        QTest::newRow("--platform=offscreen") << QStringList{"--platform=offscreen"};
        // What follows "--" must not reach the toolkit: if it took the later xcb, the start would
        // fail here, where there is no display.
        QTest::newRow("-widgetcount, then the end of options")
            << QStringList{"-widgetcount", "--platform=offscreen", "--", "-platform", "xcb"};
    }

    void toolkitOptionsReachTheToolkit()
    {
        QFETCH(QStringList, arguments);
        ProgramRunner runner;
        // The environment names no platform, so offscreen can come only from the arguments of the
        // row.
        runner.withoutDisplay(QString());
        const Run run = runner.run(QStringLiteral(VL_VELMORA), arguments, 2500);
        QVERIFY2(!run.finished, qPrintable(run.standardError)); // still running: the window was made
        QVERIFY(crashReports(runner).isEmpty());
    }

    void qmlWarningsArePrintedAsTheyCome()
    {
        ProgramRunner runner;
        // This variant ends by itself, so run() returns without using up its time limit.
        const Run run = runner.run(QStringLiteral(VL_VELMORA_WARNINGS), {});
        QVERIFY(run.finished);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = linesStartingWith(run.standardError, QStringLiteral("QML: "));
        // An exact count, so a warning that is lost and one that is printed twice both fail.
        // Changing the main component of this variant means changing the number.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.join(QLatin1Char('\n')).contains(QStringLiteral("missingNameTwo")));
    }

    // The runner provides the offscreen platform, so the code 1 does not come from a missing
    // display; the QML lines show that the reason of the failure is also printed.
    void aMainComponentThatFailsEndsWithOne()
    {
        ProgramRunner runner;
        const Run run = runner.run(QStringLiteral(VL_VELMORA_BROKEN), {});
        QVERIFY(run.finished);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!linesStartingWith(run.standardError, QStringLiteral("QML: ")).isEmpty());
    }

    void theRealMainComponentLoadsWithoutWarnings()
    {
        ProgramRunner runner;
        const Run run = runner.run(QStringLiteral(VL_VELMORA), {}, 2500);
        // Being alive is checked first, as a program that ended early could also have printed no
        // QML line.
        QVERIFY2(!run.finished, qPrintable(run.standardError));
        QVERIFY2(linesStartingWith(run.standardError, QStringLiteral("QML: ")).isEmpty(),
                 qPrintable(run.standardError));
    }
};

// The test process itself needs no window system, so it gets a main without a GUI application;
// only the children load a platform.
QTEST_GUILESS_MAIN(TestVelmoraMain)
#include "tst_velmoramain.moc"
