// Every way the running program is ended from outside — the termination,
// hang-up and interrupt signals, the session's end, the display gone —
// keeps the unsaved tune as a quit keeps it: in the project when the save
// works, else in a file of its own beside the project, named on the
// standard error and again at the next start.

#include "AppFixture.h"
#include "SaveBreaks.h"
#include "StderrCapture.h"

#include "startup/ProgramEnds.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>

namespace {

constexpr double kTyped = 901;

// The program's ends as main wires them: the quit's save on aboutToQuit,
// and the object that turns the ends from outside into a quit.
struct WiredEnds {
    explicit WiredEnds(AppController &app)
        : ends({[&app](const QString &cause) { app.noteEndCause(cause); }, [&app] { app.saveOnClose(); }})
    {
        quit = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &app,
                                &AppController::saveOnClose);
    }
    ~WiredEnds() { QObject::disconnect(quit); }

    ProgramEnds ends;
    QMetaObject::Connection quit;
};

// Runs the event loop until the end ends it; a bound only a hang reaches.
int runUntilEnded(const std::function<void()> &end)
{
    QTimer::singleShot(0, QCoreApplication::instance(), end);
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    hang.start(60000);
    return QCoreApplication::exec();
}

// Ends the program the way the row names.
void endBy(const QString &how, ProgramEnds &ends)
{
    if (how == QLatin1String("SIGTERM"))
        QCOMPARE(runUntilEnded([] { ::raise(SIGTERM); }), 0);
    else if (how == QLatin1String("SIGHUP"))
        QCOMPARE(runUntilEnded([] { ::raise(SIGHUP); }), 0);
    else if (how == QLatin1String("SIGINT"))
        QCOMPARE(runUntilEnded([] { ::raise(SIGINT); }), 0);
    else if (how == QLatin1String("session's end")) {
        // The session manager asks to save; the quit it asks for next
        // keeps nothing a second time.
        ends.sessionEnding();
        QCOMPARE(runUntilEnded([] { QCoreApplication::exit(0); }), 0);
    } else if (how == QLatin1String("display gone")) {
        // What the window system's plug-in says before it ends the process.
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    } else {
        QCOMPARE(runUntilEnded([] { QCoreApplication::exit(0); }), 0);
    }
}

QString stderrText(StderrCapture &capture)
{
    return capture.rawLines().join(QLatin1Char('\n'));
}

} // namespace

class TestProgramEnds : public QObject
{
    Q_OBJECT

private slots:
    void everyEndKeepsTheUnsavedTune_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("cause"); // in the standard error and the next start's note
        const QStringList breakages{QStringLiteral("nothing"), QStringLiteral("project deleted"),
                                    QStringLiteral("read-only tune"), QStringLiteral("changed by another program")};
        const QList<std::pair<QString, QString>> ends{
            {QStringLiteral("SIGTERM"), QStringLiteral("ended by SIGTERM")},
            {QStringLiteral("SIGHUP"), QStringLiteral("ended by SIGHUP")},
            {QStringLiteral("SIGINT"), QStringLiteral("ended by SIGINT")},
            {QStringLiteral("session's end"), QStringLiteral("ended with the desktop session")},
            {QStringLiteral("display gone"), QStringLiteral("ended because the display went away")},
        };
        for (const auto &[end, cause] : ends)
            for (const QString &breakage : breakages)
                QTest::addRow("%s, %s", qPrintable(end), qPrintable(breakage)) << end << breakage << cause;
    }

    void everyEndKeepsTheUnsavedTune()
    {
        QFETCH(QString, end);
        QFETCH(QString, breakage);
        QFETCH(QString, cause);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Ends")));
        AppController &app = *fixture.app;
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        breakTheSave(breakage, projectFile);
        const QString folder = QFileInfo(projectFile).absolutePath();
        const QStringList before = QDir(folder).entryList(QDir::Files);

        StderrCapture capture;
        {
            WiredEnds wired(app);
            endBy(end, wired.ends);
        }
        const QString told = stderrText(capture);
        QVERIFY2(told.contains(QStringLiteral("Velmora: ") + cause), qPrintable(told));

        const QStringList kept = keptBeside(projectFile);
        if (breakage == QLatin1String("nothing")) {
            QVERIFY2(kept.isEmpty(), qPrintable(kept.join(u',')));
            QCOMPARE(valueOnDisk(projectFile, QStringLiteral("idleTarget")), kTyped);
        } else {
            // One file, however many ends came, holding the typed value.
            QCOMPARE(kept.size(), 1);
            const QString keptPath = QDir(folder).filePath(kept.first());
            QVERIFY(bytesOf(keptPath).contains("901"));
            QVERIFY2(told.contains(keptPath), qPrintable(told));
            if (breakage == QLatin1String("changed by another program")) {
                QCOMPARE(valueOnDisk(projectFile, QStringLiteral("rpmLimit")), 4321.0);
                QVERIFY(valueOnDisk(projectFile, QStringLiteral("idleTarget")) != kTyped);
            }
            // Nothing else appeared beside the project.
            QStringList after = QDir(folder).entryList(QDir::Files);
            after.removeAll(kept.first());
            for (const QString &name : after)
                QVERIFY2(before.contains(name) || name.endsWith(QLatin1String(".vlsettings")), qPrintable(name));
        }

        // The next start tells how the last run ended, and where the tune is.
        fixture.app.reset();
        fixture.app = std::make_unique<AppController>(fixture.dataDir());
        QSignalSpy errors(fixture.app.get(), &AppController::errorOccurred);
        fixture.app->start();
        QString shown;
        for (const QList<QVariant> &error : errors)
            shown += error.at(1).toString();
        QVERIFY2(shown.contains(cause), qPrintable(shown));
        if (!kept.isEmpty())
            QVERIFY2(shown.contains(kept.first()), qPrintable(shown));
        else
            QVERIFY2(shown.contains(QStringLiteral("project Ends was saved")), qPrintable(shown));
        // Told once: the start after that tells nothing of it.
        fixture.app.reset();
        fixture.app = std::make_unique<AppController>(fixture.dataDir());
        QSignalSpy later(fixture.app.get(), &AppController::errorOccurred);
        fixture.app->start();
        for (const QList<QVariant> &error : later)
            QVERIFY(!error.at(1).toString().contains(cause));
    }

    // A quit from the menu over a save that fails names the kept file on
    // the standard error, in the status line and at the next start; the
    // other program's change stays.
    void aQuitOverAnotherProgramsChangeNamesTheKeptFile()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Changed")));
        AppController &app = *fixture.app;
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        breakTheSave(QStringLiteral("changed by another program"), projectFile);
        StderrCapture capture;
        app.saveOnClose();
        const QString told = stderrText(capture);
        const QStringList kept = keptBeside(projectFile);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(told.contains(kept.first()), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("changed by another program")), qPrintable(told));
        QVERIFY2(app.statusMessage().contains(kept.first()), qPrintable(app.statusMessage()));
        fixture.app.reset();
        fixture.app = std::make_unique<AppController>(fixture.dataDir());
        QSignalSpy errors(fixture.app.get(), &AppController::errorOccurred);
        fixture.app->start();
        QVERIFY(!errors.isEmpty());
        QVERIFY2(errors.first().at(1).toString().startsWith(QStringLiteral("At the last quit, project Changed: ")),
                 qPrintable(errors.first().at(1).toString()));
        QVERIFY(errors.first().at(1).toString().contains(kept.first()));
    }

    // The handlers go with the object: the signal is the system's again.
    void theSignalsAreGivenBack()
    {
        struct sigaction before {};
        ::sigaction(SIGTERM, nullptr, &before);
        {
            ProgramEnds ends(ProgramEnds::Actions{});
            struct sigaction during {};
            ::sigaction(SIGTERM, nullptr, &during);
            QVERIFY(during.sa_handler != before.sa_handler);
        }
        struct sigaction after {};
        ::sigaction(SIGTERM, nullptr, &after);
        QCOMPARE(reinterpret_cast<void *>(after.sa_handler), reinterpret_cast<void *>(before.sa_handler));
    }
};

QTEST_MAIN(TestProgramEnds)
#include "tst_programends.moc"
