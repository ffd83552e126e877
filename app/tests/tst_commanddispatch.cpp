// The command ids of menus and shortcuts: which the controller hands back to
// the main window, which show a view, which it runs itself, and the
// dashboard widget actions.

#include "AppFixture.h"

#include "project/RestorePoints.h"
#include "dashboard/DashboardController.h"
#include "datalog/DatalogController.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>
#include <QTest>

namespace {

// Receives the URLs the program asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Addresses are kept in order of arrival and compared as a whole list, so opening the folder
    // twice fails the test just as not opening it does.
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this slot by its name through the meta-object, so the class needs
    // Q_OBJECT, and the name must match the string "open" given to setUrlHandler.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// Qt Test runs the private slots in the order declared and feeds a function the rows built by the
// slot of the same name plus _data. The test bodies build their own AppFixture, so each row starts
// with a controller of its own.
class CommandDispatchTest : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void stopLoggingAsksTheDatalog();
    void togglesFlipTheirSetting();
    void saveProjectMakesASaveRestorePoint();
    void closeProjectShowsTheWelcomePage();
    void crashReportsOpensTheCreatedFolder_data();
    void crashReportsOpensTheCreatedFolder();
    void dashActionsAreTheFixedList();
    void dashActions_data();
    void dashActions();
    void dashDataloggingFollowsTheRecording_data();
    void dashDataloggingFollowsTheRecording();
    void dashStartDataloggingWhenConnected();
};

void CommandDispatchTest::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<bool>("devMode");
    QTest::addColumn<bool>("handedBack");
    QTest::addColumn<QString>("view");   // the view kind shown afterwards; empty: unchanged
    QTest::addColumn<QString>("status"); // the status line afterwards; empty: unchanged

    // These rows run without a project, so they also show that the ids are passed on when none is
    // open. Neither the view nor the status line may change, because acting on them is left to the
    // receiver of the signal.
    const QStringList alwaysHandedBack{"start-logging", "exit",   "open-project", "app-settings",
                                       "plugins",       "about",  "import-msq",   "export-msq",
                                       "import-shared-project", "firmware-update"};
    for (const QString &command : alwaysHandedBack)
        QTest::newRow(qPrintable(command + " without a project")) << command << false << false << true << "" << "";

    // Each tool gets two rows that differ in the project alone. Without one the command is dropped
    // silently: nothing is handed back and the status line stays as it was.
    const QStringList projectTools{"math-channels", "math-wizard", "console", "packet-sniffer", "lua-editor",
                                   "compare-tunes"};
    for (const QString &command : projectTools) {
        QTest::newRow(qPrintable(command + " without a project")) << command << false << false << false << "" << "";
        QTest::newRow(qPrintable(command + " with a project")) << command << true << false << true << "" << "";
    }

    // Unlike the project tools above, this id is reported as unknown while no project is open, so
    // the refusal does show in the status line.
    QTest::newRow("export-discord without a project is unknown")
        << "export-discord" << false << false << false << "" << "Unknown command: export-discord";
    QTest::newRow("export-discord with a project") << "export-discord" << true << false << true << "" << "";

    // Both conditions are needed. The first two rows each leave out one of them and expect
    // silence; the third has both and expects the command to be handed back.
    for (const QString &command : {QStringLiteral("memory-address-report"), QStringLiteral("tuning-view-editor")}) {
        QTest::newRow(qPrintable(command + " without developer mode")) << command << true << false << false << "" << "";
        QTest::newRow(qPrintable(command + " without a project")) << command << false << true << false << "" << "";
        QTest::newRow(qPrintable(command + " in developer mode")) << command << true << true << true << "" << "";
    }

    // These views open without a project, even those about one, such as project-settings and
    // restore-points. The id and the view kind are separate strings: "open-datalog-viewer" gives
    // "datalog".
    QTest::newRow("open-datalog-viewer") << "open-datalog-viewer" << false << false << false << "datalog" << "";
    QTest::newRow("new-project") << "new-project" << false << false << false << "newproject" << "";
    QTest::newRow("restore-points") << "restore-points" << false << false << false << "restorepoints" << "";
    QTest::newRow("project-settings") << "project-settings" << false << false << false << "projectsettings" << "";
    QTest::newRow("comms-settings") << "comms-settings" << false << false << false << "commssettings" << "";
    QTest::newRow("notes without a project") << "notes" << false << false << false << "notes" << "";

    // With nothing to act on, undo and redo answer in the status line whether a project is open
    // (the undo row) or not (the redo row).
    QTest::newRow("undo without a table") << "undo" << true << false << false << "" << "Nothing to undo";
    QTest::newRow("redo without a table") << "redo" << false << false << false << "" << "Nothing to redo";
    QTest::newRow("deferred engine-sniffer")
        << "engine-sniffer" << false << false << false << "" << "Engine Sniffer is deferred";
    QTest::newRow("ids compare with case") << "Save-Project" << false << false << false << ""
                                           << "Unknown command: Save-Project";
    // An empty id takes the same path as an unknown one. The message ends in the blank after the
    // colon, since the id appended to it is empty.
    QTest::newRow("empty command") << "" << false << false << false << "" << "Unknown command: ";
}

void CommandDispatchTest::commands()
{
    QFETCH(QString, command);
    QFETCH(bool, withProject);
    QFETCH(bool, devMode);
    QFETCH(bool, handedBack);
    QFETCH(QString, view);
    QFETCH(QString, status);

    AppFixture fixture;
    AppController &app = *fixture.app;
    if (withProject)
        QVERIFY(fixture.createProject(QStringLiteral("Commands")));
    app.setDevMode(devMode);
    // The starting values are read after the project and the developer mode are set up, because
    // that setup may change them. An empty view or status column is compared with these values,
    // not with a fixed text.
    const QString viewBefore = app.viewKind();
    const QString statusBefore = app.statusMessage();
    // The spies are created after the setup for the same reason: signals sent while the project
    // was being created must not count as the command's own.
    QSignalSpy used(&app, &AppController::featureUsed);
    QSignalSpy handed(&app, &AppController::uiCommandRequested);

    app.runCommand(command);

    // This check also guards the next line, since first() must not be called on an empty list. It
    // applies to unknown and refused ids too: the use of a command is signalled even when nothing
    // comes of it.
    QVERIFY(!used.isEmpty());
    QCOMPARE(used.first().first().toString(), command);
    // The exact count rules out a command being handed back twice, as well as one that the
    // controller should have kept.
    QCOMPARE(handed.size(), handedBack ? 1 : 0);
    if (handedBack)
        QCOMPARE(handed.first().first().toString(), command);
    QCOMPARE(app.viewKind(), view.isEmpty() ? viewBefore : view);
    QCOMPARE(app.statusMessage(), status.isEmpty() ? statusBefore : status);
}

void CommandDispatchTest::stopLoggingAsksTheDatalog()
{
    AppFixture fixture;
    // No recording state is set here, yet the request is expected. The dashboard action
    // stopDatalogging differs: while idle it succeeds without asking for a stop.
    QSignalSpy stop(fixture.app->datalog(), &DatalogController::stopRequested);
    fixture.app->runCommand(QStringLiteral("stop-logging"));
    QCOMPARE(stop.size(), 1);
}

void CommandDispatchTest::togglesFlipTheirSetting()
{
    AppFixture fixture;
    AppController &app = *fixture.app;
    QVERIFY(fixture.createProject(QStringLiteral("Toggles")));
    // The starting values are read instead of assumed, so the test holds whatever the defaults
    // are.
    const bool autoHide = app.autoHideProjectExplorer();
    const bool offline = app.workOffline();

    app.runCommand(QStringLiteral("toggle-autohide"));
    app.runCommand(QStringLiteral("toggle-offline"));
    QCOMPARE(app.autoHideProjectExplorer(), !autoHide);
    QCOMPARE(app.workOffline(), !offline);

    // The second run must bring the first values back. A command that simply switched its setting
    // on or off would pass one of the two rounds but not both.
    app.runCommand(QStringLiteral("toggle-autohide"));
    app.runCommand(QStringLiteral("toggle-offline"));
    QCOMPARE(app.autoHideProjectExplorer(), autoHide);
    QCOMPARE(app.workOffline(), offline);
}

void CommandDispatchTest::saveProjectMakesASaveRestorePoint()
{
    AppFixture fixture;
    AppController &app = *fixture.app;
    QVERIFY(fixture.createProject(QStringLiteral("Saving")));
    // The point depends on this setting, so it is switched on directly instead of relying on its
    // default.
    app.settingsStore().settings.RestorePointOnTuneSave = true;
    const vl::project::RestorePointService points(app.projectManager(), app.settingsStore());
    // Points that exist before the save are counted first, so the check below is for exactly one
    // more and does not depend on how many the new project came with.
    const size_t before = points.list().size();

    app.runCommand(QStringLiteral("save-project"));

    QCOMPARE(app.statusMessage(), QStringLiteral("Project saved"));
    const std::vector<vl::project::RestorePointInfo> after = points.list();
    QCOMPARE(after.size(), before + 1);
    // The whole list is searched, so the test does not rely on where the newest point stands in
    // it.
    QVERIFY(std::any_of(after.cbegin(), after.cend(),
                        [](const auto &point) { return point.reason == QLatin1String("Save"); }));
}

void CommandDispatchTest::closeProjectShowsTheWelcomePage()
{
    AppFixture fixture;
    QVERIFY(fixture.createProject(QStringLiteral("Closing")));
    fixture.app->runCommand(QStringLiteral("close-project"));
    QVERIFY(!fixture.app->hasProject());
    QCOMPARE(fixture.app->viewKind(), QStringLiteral("welcome"));
}

// The crash folder is made with its parents and opened where the desktop
// has a program that the platform opens folders with; where it has none the
// platform is not asked (it would only complain on the console), and either
// way the status line says where the reports are. Programs the platform
// does not use (gio, kde-open) or uses only on their own desktop count as
// none.
void CommandDispatchTest::crashReportsOpensTheCreatedFolder_data()
{
    // The columns are the names of the stand-alone programs to create, the value for
    // XDG_CURRENT_DESKTOP, and whether the folder is expected to be opened.
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<bool>("launcher");
    QTest::newRow("xdg-open") << QStringList{"xdg-open"} << QByteArray() << true;
    QTest::newRow("no program") << QStringList{} << QByteArray() << false;
    QTest::newRow("gio alone") << QStringList{"gio", "kde-open"} << QByteArray("XFCE") << false;
    // This row and the next have the same program and differ in the desktop alone, which decides
    // the result. The gnome-open rows below make the same pair.
    QTest::newRow("kde-open5 in KDE") << QStringList{"kde-open5"} << QByteArray("KDE") << true;
    QTest::newRow("kde-open5 outside KDE") << QStringList{"kde-open5"} << QByteArray("GNOME") << false;
    QTest::newRow("gnome-open in GNOME") << QStringList{"gnome-open"} << QByteArray("GNOME") << true;
    QTest::newRow("gnome-open outside GNOME") << QStringList{"gnome-open"} << QByteArray("KDE") << false;
    QTest::newRow("a browser") << QStringList{"firefox"} << QByteArray() << true;
}

void CommandDispatchTest::crashReportsOpensTheCreatedFolder()
{
    QFETCH(QStringList, programs);
    QFETCH(QByteArray, desktop);
    QFETCH(bool, launcher);
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        QSKIP("in a sandbox the folder is opened through its portal, whatever programs there are");
    QTemporaryDir root;
    // Three levels are missing under the temporary folder, so creating just the last one would not
    // be enough.
    const QString folder = QDir(root.path()).filePath(QStringLiteral("not/yet/there"));
    const QString tools = QDir(root.path()).filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    // Each program is a small script with the execute bit set for its owner; without that bit a
    // search for executables would pass over it. The scripts are there to be found, as the URL
    // handler below takes the request.
    for (const QString &program : std::as_const(programs)) {
        QFile opener(QDir(tools).filePath(program));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 0\n");
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // PATH is replaced, not extended. Otherwise a browser or xdg-open installed on the machine
    // would be found and the "no program" row could not hold.
    qputenv("PATH", tools.toUtf8());
    const QByteArray session = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    // The crash folder is set before the fixture exists, so the controller sees it from its
    // construction on.
    qputenv("VL_CRASH_DIR", folder.toUtf8());
    UrlCatcher catcher;
    // With a handler for the file scheme, openUrl calls the catcher instead of the platform, so no
    // real file manager starts and the address can be compared.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // A console warning that matches fails the row. This covers the rows without a program, where
    // asking the platform would bring such a complaint.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("launcher|does not support")));

    AppFixture fixture;
    fixture.app->runCommand(QStringLiteral("crash-reports"));

    // The handler and the environment are put back before the checks, because a failing QVERIFY or
    // QCOMPARE returns at once and would leave them changed for later rows. The handler must also
    // go before the local catcher is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qunsetenv("VL_CRASH_DIR");
    qputenv("PATH", path);
    qputenv("XDG_CURRENT_DESKTOP", session);
    // The folder must exist in the rows without a program as well; creating it does not depend on
    // opening it.
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(catcher.urls, launcher ? QList<QUrl>{QUrl::fromLocalFile(folder)} : QList<QUrl>{});
    QVERIFY2(fixture.app->statusMessage().startsWith(QStringLiteral("Crash reports are kept in ") + folder),
             qPrintable(fixture.app->statusMessage()));
}

void CommandDispatchTest::dashActionsAreTheFixedList()
{
    AppFixture fixture;
    QStringList rows;
    for (const QVariant &entry : fixture.app->dashActions()) {
        const QVariantMap map = entry.toMap();
        // Exactly three keys are allowed, so an added one is noticed even though the text built
        // below would not show it.
        QCOMPARE(map.size(), 3);
        // An entry becomes one text of the form id|label|arg, so a single comparison covers
        // content and order. The burn entry, with an empty arg, gives "burn|Send burn command|".
        rows << map.value("id").toString() + '|' + map.value("label").toString() + '|' + map.value("arg").toString();
    }
    QCOMPARE(rows, (QStringList{"|None|", "burn|Send burn command|", "startDatalogging|Start data logging|",
                                "stopDatalogging|Stop data logging|", "toggleDatalogging|Toggle data logging|",
                                "showDialog|Show settings dialog|dialog", "previousDash|Move to dash on left|",
                                "nextDash|Move to dash on right|", "saveTune|Save current tune|",
                                "toggleAutoTune|Toggle AutoTune|", "exit|Exit|"}));
}

void CommandDispatchTest::dashActions_data()
{
    // An action is a name, optionally followed by "?" and an argument. The carriedOut column is
    // the value runDashAction returns.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("carriedOut");
    QTest::addColumn<QString>("status");  // empty: unchanged
    QTest::addColumn<QString>("feature"); // the first feature used; empty: none
    QTest::addColumn<QString>("handedBack");

    // An empty name is refused without a message, also when an argument follows it; an unknown
    // name is refused with one.
    QTest::newRow("no action") << "" << false << "" << "" << "";
    QTest::newRow("argument without a name") << "?burn" << false << "" << "" << "";
    QTest::newRow("burn with an argument") << "burn?anything" << true << "Burning to ECU..." << "burn" << "";
    // showDialog needs an argument that is not empty. A bare name and a name ending in "?" are
    // treated alike.
    QTest::newRow("showDialog without an argument") << "showDialog" << false << "" << "" << "";
    QTest::newRow("showDialog with an empty argument") << "showDialog?" << false << "" << "" << "";
    QTest::newRow("showDialog navigates") << "showDialog?someDialog" << true << "" << "dialog" << "";
    // Carried out does not mean that something changed: there is no page to the left, yet the
    // result is true and the page index stays 0.
    QTest::newRow("previousDash on the first page") << "previousDash" << true << "" << "" << "";
    QTest::newRow("nextDash") << "nextDash" << true << "" << "" << "";
    // The status line is the one the save-project command gives, but the first feature reported is
    // "project-save", not the name of the action.
    QTest::newRow("saveTune") << "saveTune" << true << "Project saved" << "project-save" << "";
    QTest::newRow("toggleAutoTune") << "toggleAutoTune" << true << "" << "" << "";
    QTest::newRow("exit") << "exit" << true << "" << "" << "exit";
    QTest::newRow("unknown name, argument kept") << "dance?twice" << false << "Unknown dashboard action: dance?twice"
                                                 << "" << "";
    QTest::newRow("names compare with case") << "Burn" << false << "Unknown dashboard action: Burn" << "" << "";
}

void CommandDispatchTest::dashActions()
{
    QFETCH(QString, action);
    QFETCH(bool, carriedOut);
    QFETCH(QString, status);
    QFETCH(QString, feature);
    QFETCH(QString, handedBack);

    AppFixture fixture;
    AppController &app = *fixture.app;
    QVERIFY(fixture.createProject(QStringLiteral("Dash")));
    const QString statusBefore = app.statusMessage();
    QSignalSpy used(&app, &AppController::featureUsed);
    QSignalSpy handed(&app, &AppController::uiCommandRequested);

    QCOMPARE(app.runDashAction(action), carriedOut);

    QCOMPARE(app.statusMessage(), status.isEmpty() ? statusBefore : status);
    // Unlike in commands(), no signal at all is a valid outcome here, so an empty spy is read as
    // an empty text before first() is used.
    QCOMPARE(used.isEmpty() ? QString() : used.first().first().toString(), feature);
    QCOMPARE(handed.isEmpty() ? QString() : handed.first().first().toString(), handedBack);
    // The default layout has two pages; only nextDash leaves the first.
    QCOMPARE(app.dashboard()->activePageIndex(), action == QLatin1String("nextDash") ? 1 : 0);
}

void CommandDispatchTest::dashDataloggingFollowsTheRecording_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("carriedOut");
    QTest::addColumn<int>("stops");
    QTest::addColumn<QString>("status"); // empty: unchanged

    const QString connectFirst = QStringLiteral("Connect to the ECU to start logging.");
    // carriedOut and stops are checked separately: starting a running recording and stopping an
    // idle one both return true without any request.
    QTest::newRow("start while recording does nothing") << "startDatalogging" << true << true << 0 << "";
    QTest::newRow("start while not connected") << "startDatalogging" << false << false << 0 << connectFirst;
    QTest::newRow("toggle while recording stops") << "toggleDatalogging" << true << true << 1 << "";
    QTest::newRow("toggle while not connected") << "toggleDatalogging" << false << false << 0 << connectFirst;
    QTest::newRow("stop while recording") << "stopDatalogging" << true << true << 1 << "";
    QTest::newRow("stop while idle") << "stopDatalogging" << false << true << 0 << "";
    // The name is matched by its ending, after the argument is cut off: "pauseDatalogging?x" as a
    // whole ends in "?x", but its name ends in "Datalogging". Being neither start nor toggle, it
    // stops the recording.
    QTest::newRow("any other name ending in Datalogging stops")
        << "pauseDatalogging?x" << true << true << 1 << "";
}

void CommandDispatchTest::dashDataloggingFollowsTheRecording()
{
    QFETCH(QString, action);
    QFETCH(bool, recording);
    QFETCH(bool, carriedOut);
    QFETCH(int, stops);
    QFETCH(QString, status);

    AppFixture fixture;
    AppController &app = *fixture.app;
    // The state is set by hand, so no real recording is needed. This comes before the status line
    // is read and the spies are made, so its effects are not counted.
    app.datalog()->setRecordingState(recording, {}, 0, 0, {});
    const QString statusBefore = app.statusMessage();
    QSignalSpy started(app.datalog(), &DatalogController::startRequested);
    QSignalSpy stopped(app.datalog(), &DatalogController::stopRequested);

    QCOMPARE(app.runDashAction(action), carriedOut);

    QCOMPARE(started.size(), 0);
    QCOMPARE(stopped.size(), stops);
    QCOMPARE(app.statusMessage(), status.isEmpty() ? statusBefore : status);
}

void CommandDispatchTest::dashStartDataloggingWhenConnected()
{
    AppFixture fixture;
    AppController &app = *fixture.app;
    QVERIFY(fixture.createProject(QStringLiteral("Logging")));
    // The connection is made in the background, so the test waits for it; toggling earlier would
    // be refused with the message to connect first.
    QVERIFY(fixture.waitForStatus(QStringLiteral("Connected")));
    QSignalSpy started(app.datalog(), &DatalogController::startRequested);

    QVERIFY(app.runDashAction(QStringLiteral("toggleDatalogging")));

    QCOMPARE(started.size(), 1);
    // Of the file name, just the ending is checked, so the test does not depend on how the rest is
    // formed.
    QVERIFY(started.first().at(0).toString().endsWith(QLatin1String(".mlg")));
    QCOMPARE(started.first().at(1).toInt(), 50);
    QCOMPARE(started.first().at(2).toStringList(), QStringList());

    app.setWorkOffline(true);
    // Once offline, starting is refused. The false result also shows that the earlier request
    // alone did not mark the datalog as recording, since starting during a recording returns true.
    QVERIFY(!app.runDashAction(QStringLiteral("startDatalogging")));
    QCOMPARE(app.statusMessage(), QStringLiteral("Connect to the ECU to start logging."));
}

// The classes with Q_OBJECT are defined in this source file, so their generated code has to be
// included at its end.
QTEST_MAIN(CommandDispatchTest)
#include "tst_commanddispatch.moc"
