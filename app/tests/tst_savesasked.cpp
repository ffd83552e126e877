// The window's saves and the files another program writes: the save after
// the ECU's acknowledgements and the one after Work Offline write only what
// they change and never over another program's change, the user's own save
// asks what to keep, and a read-only tune file stays; each is told where
// the user looks.

#include "AppFixture.h"
#include "EditorTestSupport.h"
#include "LeavingSteps.h"
#include "SaveBreaks.h"

#include "base/FileIo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>

#include <sys/xattr.h>

namespace {

const QString kConnected = QStringLiteral("Connected");

QString tunePathOf(AppController &app)
{
    return vl::project::changeSuffix(app.projectManager().projectPath, QStringLiteral(".vltune"));
}

// velmora-sim-ecu on 127.0.0.1, serving the definition.
class SimulatedEcu
{
public:
    bool start(const QString &definition)
    {
        process.start(QStringLiteral(VL_SIM_ECU), {definition});
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
            return false;
        port = QString::fromLatin1(process.readLine()).trimmed().toInt();
        return port > 0;
    }
    ~SimulatedEcu()
    {
        process.kill();
        process.waitForFinished();
    }

    QProcess process;
    int port = 0;
};

// velmora-cli as the tuner runs it beside the window; its exit code.
int runCli(const QStringList &arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(VL_CLI), arguments);
    if (!cli.waitForFinished(60000))
        return -1;
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}

} // namespace

class TestSavesAsked : public QObject
{
    Q_OBJECT

private slots:
    // The save 250 ms after the ECU took a saved edit finds the tune file
    // another program wrote meanwhile: it is not made, and the status line
    // says so. The user's save then asks, and each answer does what it says.
    void acknowledgedSaveLeavesAnotherProgramsChange_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<double>("kept"); // idleTarget on disk and in the window after the answer
        QTest::newRow("keep theirs") << 0 << 1234.0;
        QTest::newRow("keep mine") << 1 << -1.0; // the window's value
        QTest::newRow("save elsewhere") << 2 << 1234.0;
    }

    void acknowledgedSaveLeavesAnotherProgramsChange()
    {
        QFETCH(int, choice);
        QFETCH(double, kept);
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(fixture.createProject(QStringLiteral("Acked")));
        QVERIFY(fixture.waitForStatus(kConnected));
        EcuPageMirror ecu;
        ecu.install(app.commsController(), 1, project.pageImages().value(1));
        const QString projectFile = project.projectPath;
        const QString tuneFile = tunePathOf(app);

        const double limit = tuneValue(project, QStringLiteral("rpmLimit")) + 100;
        project.setValue(QStringLiteral("rpmLimit"), 0, limit);
        app.saveProject();
        QCOMPARE(app.statusMessage(), QStringLiteral("Project saved"));
        // Before the ECU's answer is handled, the other program writes.
        setAsAnotherProgram(projectFile, QStringLiteral("idleTarget"), 1234);
        const QByteArray theirs = bytesOf(tuneFile);
        const QByteArray projectBytes = bytesOf(projectFile);

        QTRY_VERIFY_WITH_TIMEOUT(app.statusMessage().startsWith(QStringLiteral("The values the ECU took were not saved: "
                                                                               "Acked.vltune was changed by another "
                                                                               "program")),
                                 kSessionTimeoutMs);
        QVERIFY(app.statusMessage().endsWith(QStringLiteral("Save Project asks which to keep.")));
        QCOMPARE(bytesOf(tuneFile), theirs);
        QCOMPARE(bytesOf(projectFile), projectBytes);

        const double mine = tuneValue(project, QStringLiteral("idleTarget"));
        QVERIFY(mine != 1234);
        project.setValue(QStringLiteral("idleTarget"), 0, mine); // unchanged: still asks
        app.saveProject();
        QVERIFY(app.saveConflict().startsWith(QStringLiteral("Acked.vltune was changed by another program")));
        QVERIFY(app.statusMessage().startsWith(QStringLiteral("Project not saved: ")));
        QCOMPARE(bytesOf(tuneFile), theirs);

        app.resolveSaveConflict(choice);
        QCOMPARE(app.saveConflict(), QString());
        const double expected = kept < 0 ? mine : kept;
        QCOMPARE(valueOnDisk(projectFile, QStringLiteral("idleTarget")), choice == 1 ? mine : 1234.0);
        if (choice == 0) {
            QCOMPARE(tuneValue(app.projectManager(), QStringLiteral("idleTarget")), expected);
            QVERIFY(app.statusMessage().startsWith(QStringLiteral("Project read again from its files")));
        } else {
            QCOMPARE(tuneValue(project, QStringLiteral("idleTarget")), mine);
        }
        if (choice == 2)
            QCOMPARE(bytesOf(tuneFile), theirs);
        // The window's rpmLimit was saved before the other program read it:
        // every answer keeps it on disk.
        QCOMPARE(valueOnDisk(projectFile, QStringLiteral("rpmLimit")), limit);
    }

    // Work Offline writes its flag; a tune with an unsaved edit, or one
    // another program wrote meanwhile, stays on disk as it is, and the
    // status line says which. Unticking does the same.
    void workOfflineWritesTheFlagOnly_data()
    {
        QTest::addColumn<bool>("anotherProgram"); // else an unsaved edit in the window
        QTest::newRow("unsaved edit") << false;
        QTest::newRow("changed by another program") << true;
    }

    void workOfflineWritesTheFlagOnly()
    {
        QFETCH(bool, anotherProgram);
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(fixture.createProject(QStringLiteral("Flag")));
        QVERIFY(fixture.waitForStatus(kConnected));
        const QString projectFile = project.projectPath;
        const QString tuneFile = tunePathOf(app);
        const double before = tuneValue(project, QStringLiteral("idleTarget"));
        if (anotherProgram)
            setAsAnotherProgram(projectFile, QStringLiteral("idleTarget"), 1234);
        else
            project.setValue(QStringLiteral("idleTarget"), 0, before + 77);
        const QByteArray tune = bytesOf(tuneFile);
        const QString why = anotherProgram
                                ? QStringLiteral("Flag.vltune was changed by another program since the project read it.")
                                : QStringLiteral("the tune holds changes not saved yet, which wait for Save Project.");

        for (const bool offline : {true, false}) {
            app.setWorkOffline(offline);
            QCOMPARE(fixture.projectDocument().value(QStringLiteral("workOffline")).toBool(),
                     offline);
            QCOMPARE(bytesOf(tuneFile), tune);
            QCOMPARE(app.statusMessage(), QStringLiteral("The tune file was left as it is: ") + why);
        }
        QCOMPARE(valueOnDisk(projectFile, QStringLiteral("idleTarget")), anotherProgram ? 1234.0 : before);
        QCOMPARE(app.tuneModified(), !anotherProgram);
    }

    // A read-only tune file is not replaced by the user's save: the
    // refusal says why, and the file keeps its bytes and its mode.
    void readOnlyTuneFileStays()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Locked")));
        const QString tuneFile = tunePathOf(app);
        QVERIFY(QFile::setPermissions(tuneFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        const QByteArray tune = bytesOf(tuneFile);
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 900);
        QSignalSpy errors(&app, &AppController::errorOccurred);
        app.saveProject();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to save project"));
        QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Cannot write tune file: %1 is read-only; it was left as "
                                                               "it is. Make it writable, or save elsewhere.")
                                                    .arg(tuneFile));
        QCOMPARE(bytesOf(tuneFile), tune);
        QVERIFY(!(QFile::permissions(tuneFile) & QFileDevice::WriteOwner));
        QVERIFY(app.tuneModified());
    }

    // Closing over a tune file another program changed: their file stays,
    // and the changes the window had not saved are kept beside it.
    void closeKeepsUnsavedChangesBeside()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Closing")));
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 900);
        setAsAnotherProgram(projectFile, QStringLiteral("idleTarget"), 1234);
        const QByteArray theirs = bytesOf(tunePathOf(app));
        QSignalSpy errors(&app, &AppController::errorOccurred);
        app.closeProject();
        QCOMPARE(bytesOf(vl::project::changeSuffix(projectFile, QStringLiteral(".vltune"))), theirs);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Project not saved at close"));
        const QStringList kept = QDir(QFileInfo(projectFile).absolutePath())
                                     .entryList({QStringLiteral("Closing unsaved *.msq")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY(errors.at(0).at(1).toString().contains(kept.first()));
        QVERIFY(bytesOf(QFileInfo(projectFile).absoluteDir().filePath(kept.first())).contains("900"));
    }

    // A tuner's session: the window on the simulated ECU over TCP, an edit
    // left unsaved while Work Offline is ticked and unticked, velmora-cli
    // writing the same project meanwhile. (VL_TRIAL_INI and VL_TRIAL_SCALAR
    // run it on another definition and one of its scalars.)
    void windowAndCommandLineOnOneProject()
    {
        const QString definition = qEnvironmentVariable("VL_TRIAL_INI", fixturePath(QStringLiteral("app-ecu.ini")));
        const QString scalar = qEnvironmentVariable("VL_TRIAL_SCALAR", QStringLiteral("idleTarget"));
        SimulatedEcu ecu;
        QVERIFY(ecu.start(definition));
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(app.createProject(QStringLiteral("Trial"), fixture.projects.path(), QString(), definition,
                                  {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                   {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("tcpPort"), ecu.port}}));
        QVERIFY(fixture.waitForSettledSession());
        if (app.syncPending())
            app.resolveSync(0);
        QVERIFY(fixture.waitForStatus(kConnected));
        app.saveProject();
        const QString projectFile = project.projectPath;
        const QString tuneFile = tunePathOf(app);

        // An edit online, not saved: Work Offline writes the flag alone.
        const double cell = project.value(QStringLiteral("veTable"), 0);
        const double edited = cell == 77 ? 78 : 77;
        project.setValue(QStringLiteral("veTable"), 0, edited);
        const QByteArray saved = bytesOf(tuneFile);
        app.setWorkOffline(true);
        QVERIFY(fixture.projectDocument().value(QStringLiteral("workOffline")).toBool());
        QCOMPARE(bytesOf(tuneFile), saved);
        QCOMPARE(valueOnDisk(projectFile, QStringLiteral("veTable")), cell);
        app.saveProject();
        QCOMPARE(app.statusMessage(), QStringLiteral("Project saved"));

        // The command line changes a scalar while the window is offline;
        // unticking leaves its change on disk and says so.
        const double theirs = project.value(scalar, 0) == 13 ? 14 : 13;
        QCOMPARE(runCli({QStringLiteral("set-scalar"), QStringLiteral("-p"), projectFile, QStringLiteral("--name"),
                         scalar, QStringLiteral("--value"), QString::number(theirs), QStringLiteral("--offline")}),
                 0);
        const QByteArray written = bytesOf(tuneFile);
        app.setWorkOffline(false);
        QVERIFY(!fixture.projectDocument().value(QStringLiteral("workOffline")).toBool());
        QCOMPARE(bytesOf(tuneFile), written);
        QVERIFY(app.statusMessage().contains(QStringLiteral("was changed by another program")));
        QVERIFY(fixture.waitForSettledSession());
        if (app.syncPending())
            app.resolveSync(1);
        QVERIFY(fixture.waitForStatus(kConnected));
        QCOMPARE(bytesOf(tuneFile), written);

        // The user's save asks; theirs is read again.
        app.saveProject();
        QVERIFY(!app.saveConflict().isEmpty());
        app.resolveSaveConflict(0);
        // Both the window's saved edit and the command line's change hold.
        QCOMPARE(app.projectManager().value(scalar, 0), theirs);
        QCOMPARE(app.projectManager().value(QStringLiteral("veTable"), 0), edited);
        QCOMPARE(valueOnDisk(projectFile, QStringLiteral("veTable")), edited);
    }

    // Keep Theirs reads the project's files again; the ECU was not touched,
    // so what it holds unburned is neither called lost nor forgotten: the
    // burn stays due once the session is back.
    void keepTheirsLeavesTheEcusUnburnedWritesDue()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(fixture.createProject(QStringLiteral("Held")));
        QVERIFY(fixture.waitForStatus(kConnected));
        QStringList reports;
        QObject::connect(app.commsController(), &CommsController::ecuError, &app,
                         [&reports](const QString &title, const QString &) { reports.append(title); });
        const QString projectFile = project.projectPath;
        QVERIFY(app.setTuneFieldValue(QStringLiteral("rpmLimit"), tuneValue(project, QStringLiteral("rpmLimit")) + 100));
        QTRY_VERIFY_WITH_TIMEOUT(app.burnPending(), kSessionTimeoutMs);

        setAsAnotherProgram(projectFile, QStringLiteral("idleTarget"), 1234);
        app.saveProject();
        QVERIFY(!app.saveConflict().isEmpty());
        app.resolveSaveConflict(0);
        QVERIFY(fixture.waitForSettledSession());
        if (app.syncPending())
            app.resolveSync(1);
        QVERIFY(fixture.waitForStatus(kConnected));
        QVERIFY(!reports.contains(QStringLiteral("Changes not burned")));
        QVERIFY(app.burnPending());
        QVERIFY(!app.statusMessage().contains(QStringLiteral("lost")));
    }

    // A step that leaves the project and cannot save it asks, in the
    // window, what to do with the tune's changes; the project stays open
    // until it is answered, and each answer does what it says.
    void leavingAFailedSaveAsks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("step");   // "close", "open another", "create another"
        QTest::addColumn<int>("choice");     // 0 save elsewhere, 1 discard, 2 cancel
        QTest::addColumn<QString>("reason"); // the start of the question
        const QString readOnly = QStringLiteral("Failed to save project: Cannot write tune file: ");
        const QString readOnlyProject = QStringLiteral("Failed to save project: Cannot write project file: ");
        const QString link = QStringLiteral("Failed to save project: Cannot write tune file: ");
        const QString gone = QStringLiteral("The project file ");
        QTest::newRow("read-only tune, close, elsewhere") << "read-only tune" << "close" << 0 << readOnly;
        QTest::newRow("read-only tune, close, discard") << "read-only tune" << "close" << 1 << readOnly;
        QTest::newRow("read-only tune, close, cancel") << "read-only tune" << "close" << 2 << readOnly;
        QTest::newRow("read-only project, open another") << "read-only project" << "open another" << 0 << readOnlyProject;
        QTest::newRow("tune a link, create another") << "tune a link" << "create another" << 0 << link;
        QTest::newRow("project deleted, close") << "project deleted" << "close" << 0 << gone;
        QTest::newRow("project renamed, open another, cancel") << "project renamed" << "open another" << 2 << gone;
        QTest::newRow("project a dangling link, close") << "project a dangling link" << "close" << 1 << gone;
    }

    void leavingAFailedSaveAsks()
    {
        QFETCH(QString, how);
        QFETCH(QString, step);
        QFETCH(int, choice);
        QFETCH(QString, reason);
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        const LeftBesideOther projects = openLeftBesideOther(fixture);
        QVERIFY(!projects.other.isEmpty() && !projects.left.isEmpty());
        const QString projectFile = projects.left;
        project.setValue(QStringLiteral("idleTarget"), 0, 901);
        project.setValue(QStringLiteral("veTable"), 0, 66);
        breakTheSave(how, projectFile);

        const auto runStep = [&] { QVERIFY(leaveByWindowStep(fixture, step, projects.other)); };
        runStep();
        QVERIFY2(app.unsavedAtClose().startsWith(reason), qPrintable(app.unsavedAtClose()));
        QCOMPARE(project.projectPath, projectFile);
        QCOMPARE(project.value(QStringLiteral("idleTarget"), 0), 901.0);
        QVERIFY(app.statusMessage().startsWith(QStringLiteral("Project not closed: ")));
        // Another step while it waits does not go past the question.
        runStep();
        QCOMPARE(project.projectPath, projectFile);

        const QString elsewhere = fixture.projects.filePath(QStringLiteral("kept.msq"));
        app.answerUnsavedAtClose(choice, choice == 0 ? elsewhere : QString());
        QCOMPARE(app.unsavedAtClose(), QString());
        if (choice == 2) {
            QCOMPARE(project.projectPath, projectFile);
            QCOMPARE(project.value(QStringLiteral("idleTarget"), 0), 901.0);
            QVERIFY(app.tuneModified());
            return;
        }
        QVERIFY(project.projectPath != projectFile);
        if (choice == 0) {
            const QByteArray kept = bytesOf(elsewhere);
            QVERIFY(kept.contains("901"));
            QVERIFY(app.statusMessage().contains(elsewhere));
        } else {
            QVERIFY(!QFileInfo::exists(elsewhere));
        }
        QVERIFY(keptBeside(projectFile).isEmpty());
    }

    // A create that the leave question let go on is told as it went: the
    // project left behind, whose settings file can no longer be written,
    // lays no failure on the new one, which opens with all that was chosen.
    void aCreateAfterTheLeaveQuestionIsToldAsItWent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("choice"); // 0 save elsewhere, 1 discard
        QTest::newRow("folder deleted, save elsewhere") << "folder deleted" << 0;
        QTest::newRow("folder deleted, discard") << "folder deleted" << 1;
        QTest::newRow("folder moved, save elsewhere") << "folder moved" << 0;
        QTest::newRow("folder moved, discard") << "folder moved" << 1;
    }

    void aCreateAfterTheLeaveQuestionIsToldAsItWent()
    {
        QFETCH(QString, how);
        QFETCH(int, choice);
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(fixture.createProject(QStringLiteral("P")));
        const QString left = project.projectPath;
        project.setValue(QStringLiteral("idleTarget"), 0, 901);
        breakTheSave(how, left);
        // The views store a setting of the project being left (a layout):
        // its write fails in the background.
        project.setSetting(QStringLiteral("layout"), QStringLiteral("kept"));
        QSignalSpy errors(&app, &AppController::errorOccurred);
        QVariantMap connection = AppFixture::mockConnection();
        connection.insert(QStringLiteral("workOffline"), true);
        app.createProject(QStringLiteral("R"), fixture.projects.path(), QStringLiteral("r"),
                          fixturePath(QStringLiteral("app-ecu.ini")), connection);
        QVERIFY(!app.unsavedAtClose().isEmpty());
        const QString elsewhere = fixture.projects.filePath(QStringLiteral("kept.msq"));
        app.answerUnsavedAtClose(choice, choice == 0 ? elsewhere : QString());
        for (const QList<QVariant> &error : errors)
            QFAIL(qPrintable(error.at(0).toString() + QStringLiteral(" | ") + error.at(1).toString()));
        QCOMPARE(QFileInfo(project.projectPath).completeBaseName(), QStringLiteral("R"));
        QVERIFY(project.project);
        QCOMPARE(project.project->description, QStringLiteral("r"));
        QVERIFY(project.project->workOffline);
        QVERIFY2(app.statusMessage().startsWith(QStringLiteral("Project created: R")), qPrintable(app.statusMessage()));
        QVERIFY(!app.recentProjects().isEmpty());
        QCOMPARE(app.recentProjects().first().toMap().value(QStringLiteral("path")).toString(), project.projectPath);
        if (choice == 0)
            QVERIFY(bytesOf(elsewhere).contains("901"));
    }

    // Save Elsewhere… to a file that cannot be written keeps the question
    // open, and the status line says why.
    void saveElsewhereThatFailsKeepsAsking()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Left")));
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 901);
        breakTheSave(QStringLiteral("project deleted"), projectFile);
        app.closeProject();
        QVERIFY(!app.unsavedAtClose().isEmpty());
        app.answerUnsavedAtClose(0, fixture.projects.filePath(QStringLiteral("missing/kept.msq")));
        QVERIFY(!app.unsavedAtClose().isEmpty());
        QVERIFY(app.statusMessage().startsWith(QStringLiteral("MSQ export failed: ")));
        QCOMPARE(app.projectManager().projectPath, projectFile);
    }

    // A project file gone while nothing of the tune is unsaved: the close
    // goes on, and says so.
    void aMissingProjectFileIsTold()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Gone")));
        const QString projectFile = app.projectManager().projectPath;
        breakTheSave(QStringLiteral("project renamed"), projectFile);
        QSignalSpy errors(&app, &AppController::errorOccurred);
        app.closeProject();
        QCOMPARE(app.unsavedAtClose(), QString());
        QVERIFY(!app.hasProject());
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.at(0).at(1).toString().contains(projectFile));
        QVERIFY(app.statusMessage().startsWith(QStringLiteral("Project closed. The project file ")));
    }

    // At quit nobody is asked: the changes go to a file beside the
    // project, never over one there, and the standard error names it.
    void quitKeepsTheChangesBeside_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only tune") << "read-only tune";
        QTest::newRow("tune a link") << "tune a link";
        QTest::newRow("project deleted") << "project deleted";
        QTest::newRow("project a dangling link") << "project a dangling link";
    }

    void quitKeepsTheChangesBeside()
    {
        QFETCH(QString, how);
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Quit")));
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 901);
        breakTheSave(how, projectFile);
        app.saveOnClose();
        const QStringList kept = keptBeside(projectFile);
        QCOMPARE(kept.size(), 1);
        QVERIFY(bytesOf(QFileInfo(projectFile).absoluteDir().filePath(kept.first())).contains("901"));
        QVERIFY(app.statusMessage().contains(kept.first()));
    }

    // Two closes in the same second over changed files: each keeps its own
    // file, and one kept before is never replaced.
    void closesInOneSecondKeepEachTune()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Twice")));
        const QString projectFile = app.projectManager().projectPath;
        const QString folder = QFileInfo(projectFile).absolutePath();
        // Names of this second and the next stand there already.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        for (const QDateTime &at : {now, now.addSecs(1)}) {
            const QString name = QStringLiteral("Twice unsaved %1.msq").arg(at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
            taken.append(name);
        }
        for (const double value : {901.0, 902.0}) {
            if (!app.hasProject())
                QVERIFY(app.openProject(projectFile));
            app.projectManager().setValue(QStringLiteral("idleTarget"), 0, value);
            setAsAnotherProgram(projectFile, QStringLiteral("rpmLimit"), value == 901.0 ? 4321 : 4322);
            app.closeProject();
        }
        for (const QString &name : taken)
            QCOMPARE(bytesOf(QDir(folder).filePath(name)), name.toUtf8());
        const QStringList kept = keptBeside(projectFile);
        QCOMPARE(kept.size(), 4);
        int found = 0;
        for (const QString &name : kept) {
            const QByteArray bytes = bytesOf(QDir(folder).filePath(name));
            found += bytes.contains("901") ? 1 : bytes.contains("902") ? 2 : 0;
        }
        QCOMPARE(found, 3);
    }

    // A failed save tells itself in the status line, not the save before.
    void aFailedSaveShowsInTheStatusLine()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProject(QStringLiteral("Told")));
        app.saveProject();
        QCOMPARE(app.statusMessage(), QStringLiteral("Project saved"));
        const QString tuneFile = tunePathOf(app);
        QVERIFY(QFile::setPermissions(tuneFile, QFileDevice::ReadOwner));
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 901);
        app.saveProject();
        QCOMPARE(app.statusMessage(), QStringLiteral("Project not saved: Cannot write tune file: %1 is read-only; it "
                                                     "was left as it is. Make it writable, or save elsewhere.")
                                          .arg(tuneFile));
    }

    // A save whose file could not keep what the file it replaced carried
    // (a file's capabilities never go to new bytes) says so beside what it
    // tells: the user's save, Keep Mine, the save of a close, and the save
    // after the ECU took the values, which tells nothing else.
    void whatASaveCouldNotKeepIsTold_data()
    {
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("told");
        const QString sentence = QStringLiteral("Kept.vltune was saved without keeping its capabilities.");
        QTest::newRow("save") << "save" << "Project saved. " + sentence;
        QTest::newRow("keep mine") << "keep mine" << "Project saved over the other program's change. " + sentence;
        QTest::newRow("after the ECU took the values") << "acknowledged" << sentence;
        QTest::newRow("close") << "close" << "Project closed. " + sentence;
    }

    void whatASaveCouldNotKeepIsTold()
    {
        QFETCH(QString, save);
        QFETCH(QString, told);
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        QVERIFY(fixture.createProject(QStringLiteral("Kept")));
        QVERIFY(fixture.waitForStatus(kConnected));
        EcuPageMirror ecu;
        ecu.install(app.commsController(), 1, project.pageImages().value(1));
        const QString tuneFile = tunePathOf(app);
        const auto giveCapability = [&] {
            // Version 2, effective, with the right to bind low ports.
            const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                        "\x00\x00\x00\x00\x00",
                                        20);
            return ::setxattr(QFile::encodeName(tuneFile).constData(), "security.capability", capability.constData(),
                              size_t(capability.size()), 0)
                   == 0;
        };
        if (save == QLatin1String("keep mine"))
            setAsAnotherProgram(project.projectPath, QStringLiteral("idleTarget"), 1234);
        if (save != QLatin1String("acknowledged") && !giveCapability())
            QSKIP("only the superuser can give a file capabilities");
        project.setValue(QStringLiteral("rpmLimit"), 0, tuneValue(project, QStringLiteral("rpmLimit")) + 100);
        if (save == QLatin1String("close")) {
            // Stopping the link may tell of changes not burned next.
            const StatusesShown shown(app);
            app.closeProject();
            // Told with the close, or after the session's report of
            // changes not burned, which never replaces it.
            const QString sentence = told.mid(QStringLiteral("Project closed. ").size());
            QTRY_VERIFY2(!shown.texts.isEmpty() && shown.texts.last().endsWith(sentence),
                         qPrintable(shown.texts.join(u'\n')));
            for (int turn = 0; turn < 20; ++turn)
                QCoreApplication::processEvents();
            QVERIFY2(app.statusMessage().endsWith(sentence), qPrintable(shown.texts.join(u'\n')));
            return;
        }
        app.saveProject();
        if (save == QLatin1String("keep mine")) {
            QVERIFY(!app.saveConflict().isEmpty());
            app.resolveSaveConflict(1);
        }
        if (save == QLatin1String("acknowledged")) {
            QCOMPARE(app.statusMessage(), QStringLiteral("Project saved"));
            // Before the ECU's answer is handled.
            if (!giveCapability())
                QSKIP("only the superuser can give a file capabilities");
            QTRY_COMPARE_WITH_TIMEOUT(app.statusMessage(), told, kSessionTimeoutMs);
        }
        QTRY_COMPARE(app.statusMessage(), told);
        // The next save kept all: it tells nothing more.
        project.setValue(QStringLiteral("rpmLimit"), 0, tuneValue(project, QStringLiteral("rpmLimit")) + 100);
        app.saveProject();
        QCoreApplication::processEvents();
        QCOMPARE(app.statusMessage(), QStringLiteral("Project saved"));
    }

    // Every other step that writes the project's files tells what they
    // could not keep, once, after what the step tells itself, or alone
    // where it tells nothing: also where it writes twice and the first
    // write lost it, where only the project file is written, and where the
    // files written are those of the project left.
    void everyStepThatWritesTellsWhatItsFilesCouldNotKeep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("file"); // the file that loses
        QTest::addColumn<QString>("told"); // what the step tells before; empty for nothing
        QTest::newRow("connection settings") << "connection settings" << "Kept.vltune"
                                             << "Connection settings saved";
        QTest::newRow("connection settings, project file") << "connection settings" << "Kept.vlproj"
                                                           << "Connection settings saved";
        QTest::newRow("configuration settings") << "configuration settings" << "Kept.vltune"
                                                << "Configuration settings saved";
        QTest::newRow("a new project") << "create another" << "Kept.vltune" << "Project created: Other";
        QTest::newRow("another project opened") << "open another" << "Kept.vltune" << "Project loaded: Other";
        QTest::newRow("definition installed") << "install definition" << "Kept.vltune"
                                              << "Definition installed. Previous project and tune saved to ";
        QTest::newRow("custom channel") << "custom channel" << "Kept.vltune" << "";
        QTest::newRow("signature mismatch") << "signature mismatch" << "Kept.vltune" << "";
        QTest::newRow("work offline") << "work offline" << "Kept.vlproj" << "";
        QTest::newRow("work offline, changes waiting")
            << "work offline, changes waiting" << "Kept.vlproj"
            << "The tune file was left as it is: the tune holds changes not saved yet, which wait for Save Project.";
        QTest::newRow("quit") << "quit" << "Kept.vltune" << "";
    }

    void everyStepThatWritesTellsWhatItsFilesCouldNotKeep()
    {
        QFETCH(QString, step);
        QFETCH(QString, file);
        QFETCH(QString, told);
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        if (step == QLatin1String("open another")) {
            QVERIFY(fixture.createProject(QStringLiteral("Other")));
            QVERIFY(fixture.waitForStatus(kConnected));
        }
        const QString other = QDir(fixture.projects.path()).filePath(QStringLiteral("Other/Other.vlproj"));
        if (step == QLatin1String("configuration settings")) {
            // The test definition with a setting group that decides
            // whether one constant exists.
            QByteArray text = readFixture(QStringLiteral("app-ecu.ini"));
            text.prepend("[SettingGroups]\n   settingGroup = ecuModel, \"ECU Model\"\n"
                         "   settingOption = DEFAULT, \"Model A\"\n   settingOption = ECU_B, \"Model B\"\n");
            text.replace("   launchMode = bits,", "#if ECU_B\n   modelB     = scalar, U08, 5, \"\", 1, 0, 0, 255, 0\n"
                                                   "#endif\n   launchMode = bits,");
            const QString definition = fixture.projects.filePath(QStringLiteral("grouped-ecu.ini"));
            QVERIFY(vl::writeFileAtomically(definition, text));
            QVERIFY(app.createProject(QStringLiteral("Kept"), fixture.projects.path(), QString(), definition,
                                      AppFixture::mockConnection()));
        } else {
            QVERIFY(fixture.createProject(QStringLiteral("Kept")));
        }
        QVERIFY(fixture.waitForStatus(kConnected));
        QCoreApplication::processEvents();
        const QString losing = QFileInfo(project.projectPath).absoluteDir().filePath(file);
        // Version 2, effective, with the right to bind low ports.
        const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00\x00",
                                    20);
        if (::setxattr(QFile::encodeName(losing).constData(), "security.capability", capability.constData(),
                       size_t(capability.size()), 0)
            != 0)
            QSKIP("only the superuser can give a file capabilities");
        const QString sentence = file + QStringLiteral(" was saved without keeping its capabilities.");
        const StatusesShown shown(app);
        if (step == QLatin1String("connection settings")) {
            app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")}});
        } else if (step == QLatin1String("configuration settings")) {
            QCOMPARE(app.applyConfigurationSettings({{QStringLiteral("ecuModel"), QStringLiteral("ECU_B")}}),
                     QString());
        } else if (step == QLatin1String("create another")) {
            QVERIFY(fixture.createProject(QStringLiteral("Other")));
        } else if (step == QLatin1String("open another")) {
            QVERIFY(app.openProject(other));
        } else if (step == QLatin1String("install definition")) {
            QCOMPARE(app.changeProjectDefinition(fixturePath(QStringLiteral("app-ecu.ini"))), QString());
        } else if (step == QLatin1String("custom channel")) {
            QVariantMap channel = app.customChannelDefaults();
            channel.insert(QStringLiteral("name"), QStringLiteral("doubled"));
            channel.insert(QStringLiteral("expression"), QStringLiteral("rpm * 2"));
            QVERIFY(app.saveCustomChannel(QString(), channel).value(QStringLiteral("ok")).toBool());
        } else if (step == QLatin1String("signature mismatch")) {
            emit app.commsController()->signatureMismatch(app.projectVersion(), QStringLiteral("other"),
                                                          app.connectionGeneration());
            QVERIFY(app.signatureMismatchPending());
        } else if (step.startsWith(QLatin1String("work offline"))) {
            if (step.endsWith(QLatin1String("waiting")))
                project.setValue(QStringLiteral("rpmLimit"), 0, tuneValue(project, QStringLiteral("rpmLimit")) + 100);
            app.setWorkOffline(true);
        } else {
            app.saveOnClose();
            QCOMPARE(app.statusMessage(), sentence);
            return;
        }
        const QString whole = told.isEmpty() ? sentence
                              : told.endsWith(u'.') ? told + u' ' + sentence
                                                    : told + QStringLiteral(". ") + sentence;
        // The install names the folder its copies went to.
        const auto isWhole = [&](const QString &text) {
            return step == QLatin1String("install definition")
                       ? text.startsWith(told) && text.endsWith(QStringLiteral(". ") + sentence)
                       : text == whole;
        };
        QTRY_VERIFY2(std::any_of(shown.texts.cbegin(), shown.texts.cend(), isWhole),
                     qPrintable(shown.texts.join(u'\n')));
        QCOMPARE(shown.texts.filter(sentence).size(), 1);
        // Told once: what the next step tells is its own.
        app.saveProject();
        QCoreApplication::processEvents();
        QCOMPARE(shown.texts.filter(sentence).size(), 1);
    }

private:
    // Every text the status line shows while it lives, in turn.
    struct StatusesShown {
        explicit StatusesShown(AppController &app)
        {
            connection = QObject::connect(&app, &AppController::statusMessageChanged, &app,
                                          [this, &app] { texts.append(app.statusMessage()); });
        }
        ~StatusesShown() { QObject::disconnect(connection); }
        QStringList texts;
        QMetaObject::Connection connection;
    };

    static double tuneValue(vl::project::ProjectManager &project, const QString &field)
    {
        return project.value(field, 0);
    }
};

QTEST_MAIN(TestSavesAsked)
#include "tst_savesasked.moc"
