// The application window offscreen: the close handshake with the firmware
// flash, the update service and the plug-in runtime, refused at each step and
// completed by itself once the plug-ins have stopped; a close whose save
// fails stays open and asks what to do with the tune; the update notice and
// the main view under it; how the window looks with the demonstration
// project open. The update service and the plug-in runtime are fakes that
// record what the window asks of them.

#include "QmlViewFixture.h"
#include "SaveBreaks.h"

#include "firmware/FirmwareTestHook.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands in for the update service in QML. The properties are plain members, so a test that sets
// one from C++ emits changed() itself; until then the bindings in the window keep the old value.
// One signal serves all the properties, so several can be set before a single emit.
class FakeUpdates : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool notificationVisible MEMBER notificationVisible NOTIFY changed)
    Q_PROPERTY(bool installOnClose MEMBER installOnClose NOTIFY changed)
    Q_PROPERTY(bool installRequested MEMBER installRequested NOTIFY changed)
    Q_PROPERTY(QString status MEMBER status NOTIFY changed)
    Q_PROPERTY(QString targetVersion MEMBER targetVersion NOTIFY changed)

public:
    // The parameter hides the member of the same name, and the initialiser binds the reference to
    // the caller's list. Nothing is copied, so this fake and FakePlugins can write into one list
    // and the order of calls across both can be compared.
    explicit FakeUpdates(QStringList &calls) : calls(calls) {}

    // The answers come from closeAllowed and prepareSucceeds at the moment of the call. Tests can
    // therefore change these two without emitting changed().
    Q_INVOKABLE bool canClose() { return record("canClose", closeAllowed); }
    Q_INVOKABLE bool prepareClose() { return record("prepareClose", prepareSucceeds); }
    Q_INVOKABLE void install() { record("install", true); }
    Q_INVOKABLE void scheduleOnClose() { record("scheduleOnClose", true); }
    Q_INVOKABLE void dismissNotification() { record("dismissNotification", true); }

    bool notificationVisible = false;
    bool installOnClose = false;
    bool installRequested = false;
    QString status;
    QString targetVersion;
    bool closeAllowed = true;
    bool prepareSucceeds = true;

signals:
    void changed();
    void closeRequested();

private:
    // Logs the name before handing back the prepared answer, so a refused step still appears in
    // the list. That is how a test sees at which step a close stopped.
    bool record(const char *call, bool result)
    {
        calls << QLatin1String(call);
        return result;
    }

    // Must outlive this object. MainWindow sees to it by declaring its list ahead of both fakes.
    QStringList &calls;
};

// Stands in for the plug-in runtime. The constant properties give the bindings of the plug-in
// window empty values to read in place of undefined ones, which would add QML warnings to the
// tests that demand none. Only requestShutdown() and shutdownFinished() take part in the close.
class FakePlugins : public QObject
{
    Q_OBJECT
    // What the plug-in window reads.
    Q_PROPERTY(QVariantList plugins READ empty CONSTANT)
    Q_PROPERTY(bool safeMode READ no CONSTANT)
    Q_PROPERTY(bool developmentEnabled READ no CONSTANT)
    Q_PROPERTY(QString error READ none CONSTANT)
    Q_PROPERTY(QVariantMap inspected READ nothing CONSTANT)

public:
    QVariantList empty() const { return {}; }
    bool no() const { return false; }
    QString none() const { return {}; }
    QVariantMap nothing() const { return {}; }

    explicit FakePlugins(QStringList &calls) : calls(calls) {}

    // True lets the close go on at once. False leaves the window open and waiting, and the test
    // later sets stopped and emits shutdownFinished() to bring the close back.
    Q_INVOKABLE bool requestShutdown()
    {
        calls << QStringLiteral("requestShutdown");
        return stopped;
    }

    bool stopped = true;

signals:
    void shutdownFinished();

private:
    QStringList &calls;
};

// Main as the program loads it, with the fakes in place of Updates and
// Plugins.
struct MainWindow {
    // The fakes have to be in the context before create(), because the bindings of Main are first
    // evaluated while it is built. Component errors are added to the fixture's warnings, so a test
    // that finds no window can print why.
    MainWindow()
    {
        context.setContextProperty(QStringLiteral("Updates"), &updates);
        context.setContextProperty(QStringLiteral("Plugins"), &plugins);
        QQmlComponent component(&fixture.engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/Main.qml")));
        // The cast gives null when creation failed or the root object is no window, so tests check
        // window before they rely on it.
        window.reset(qobject_cast<QQuickWindow *>(component.create(&context)));
        for (const QQmlError &error : component.errors())
            fixture.warnings << error.toString();
        // A window that isn't exposed in time adds a warning and doesn't stop the constructor. It
        // fails the tests that end by requiring an empty warning list.
        if (window && !QTest::qWaitForWindowExposed(window.get()))
            fixture.warnings << QStringLiteral("the main window was never exposed");
    }

    template <typename T = QObject>
    T *find(const QString &name) const
    {
        return QmlViewFixture::find<T>(window.get(), name);
    }

    // The call by name runs directly, since window and caller share a thread. Whatever the close
    // handler does in that call is done when this returns, so the tests can compare calls and
    // visibility on the next line.
    void close() { QMetaObject::invokeMethod(window.get(), "close"); }
    // A project of the demonstration definition on the mock ECU, offline,
    // in the home folder's "projects".
    bool createOfflineProject(const QString &name)
    {
        // mkpath() also succeeds for a folder that exists already. If it fails, the project isn't
        // created and the result is false.
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        return QDir().mkpath(folder)
               && fixture.services.app.createProject(name, folder, QString(), QStringLiteral(VL_DEMO_INI),
                                                      {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                                       {QStringLiteral("workOffline"), true}});
    }
    void setFirmwareActive(bool active) { FirmwareTestHook::setOperationActive(*fixture.services.app.firmware(), active); }
    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }

    // The order of the members matters, as they are destroyed from last to first: the window goes
    // while its context, both fakes and the engine are still there, and the fakes go before the
    // list they refer to.
    QmlViewFixture fixture;
    QStringList calls;
    FakeUpdates updates{calls};
    FakePlugins plugins{calls};
    QQmlContext context{fixture.engine.rootContext()};
    // An accepted close ends the event loop itself; a quit request would be
    // refused by any tool window that only hides on close.
    QSignalSpy exits{&fixture.engine, &QQmlEngine::exit};
    // Watched only to show that it stays silent: the handshake test expects no quit request
    // whether the close is accepted or refused.
    QSignalSpy quits{&fixture.engine, &QQmlEngine::quit};
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The tests close their only window again and again. With Qt's default, the last window
    // closing would ask the application to quit while other tests still have to run.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void opensAsTheApplicationWindow()
    {
        MainWindow main;
        QVERIFY2(main.window, qPrintable(main.warnings()));
        QCOMPARE(main.window->objectName(), QStringLiteral("velmoraMainWindow"));
        // 1440 x 900 and at least 960 x 600 where the screen has the room,
        // never more than the screen leaves a framed window.
        const QSize room = main.window->screen()->availableSize() - QSize(16, 48);
        // boundedTo() takes the smaller width and the smaller height separately. On a 1280 x 800
        // screen with nothing reserved, room is 1264 x 752, so the window is expected at 1264 x
        // 752 and its minimum stays 960 x 600. On an 800 x 600 screen both become 784 x 552.
        QCOMPARE(main.window->size(), QSize(1440, 900).boundedTo(room));
        QCOMPARE(main.window->minimumSize(), QSize(960, 600).boundedTo(room));
        QVERIFY(main.window->width() <= room.width() && main.window->height() <= room.height());
        QCOMPARE(main.window->title(), QStringLiteral("Velmora"));
        QCOMPARE(main.window->color(), main.fixture.services.theme.property("appBackground").value<QColor>());
        QVERIFY2(main.fixture.warnings.isEmpty(), qPrintable(main.warnings()));
    }

    // The window follows the preference to open maximised when that
    // preference changes, and only then: a window the user maximised or
    // restored keeps its state when any other preference is stored.
    void windowStateFollowsOnlyItsOwnPreference()
    {
        MainWindow main;
        QVERIFY2(main.window, qPrintable(main.warnings()));
        AppController &app = main.fixture.services.app;
        // Fixes the starting point, whatever the default preference is, so the steps below know
        // which later calls are real changes.
        app.setMaximizeOnLaunch(false);
        QTRY_COMPARE(main.window->visibility(), QWindow::Windowed);

        main.window->showMaximized();
        QTRY_COMPARE(main.window->visibility(), QWindow::Maximized);
        // Stores a different preference, then the same value of this one again. Neither changes
        // the preference to open maximised, so the window maximised by hand has to stay so.
        app.setAutoHideProjectExplorer(!app.autoHideProjectExplorer());
        app.setMaximizeOnLaunch(false);
        // Gives a wrongly triggered state change the chance to arrive before the comparison, which
        // would otherwise pass simply by being early.
        QCoreApplication::processEvents();
        QCOMPARE(main.window->visibility(), QWindow::Maximized);

        // The preference is set first and the window restored afterwards, so the two disagree: the
        // preference says maximised, the window is normal. Storing another preference must not
        // pull the window back to it.
        app.setMaximizeOnLaunch(true);
        main.window->showNormal();
        QTRY_COMPARE(main.window->visibility(), QWindow::Windowed);
        app.setAutoHideProjectExplorer(!app.autoHideProjectExplorer());
        QCoreApplication::processEvents();
        QCOMPARE(main.window->visibility(), QWindow::Windowed);

        // The preference is already true here, so setting true alone would be no change. Going
        // through false makes the second call one that the window has to follow.
        app.setMaximizeOnLaunch(false);
        app.setMaximizeOnLaunch(true);
        QTRY_COMPARE(main.window->visibility(), QWindow::Maximized);
        QVERIFY2(main.fixture.warnings.isEmpty(), qPrintable(main.warnings()));
    }

    void closeHandshake_data()
    {
        QTest::addColumn<bool>("firmwareActive");
        QTest::addColumn<bool>("closeAllowed");
        QTest::addColumn<bool>("pluginsStopped");
        QTest::addColumn<bool>("prepareSucceeds");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("closes");
        // The full order of the handshake. Each row expects a leading part of it: all.mid(0, 1) is
        // canClose alone, all.mid(0, 2) adds requestShutdown. A firmware operation refuses before
        // the first call, so its list is empty.
        const QStringList all{"canClose", "requestShutdown", "prepareClose"};
        QTest::newRow("firmware operation runs") << true << true << true << true << QStringList{} << false;
        // In each refused row just one condition stands in the way and the others would let the
        // close pass, so the length of the list points to the step that refused.
        QTest::newRow("update cannot install yet") << false << false << true << true << all.mid(0, 1) << false;
        QTest::newRow("plug-in workers stopping") << false << true << false << true << all.mid(0, 2) << false;
        QTest::newRow("update cannot be prepared") << false << true << true << false << all << false;
        QTest::newRow("nothing holds the close") << false << true << true << true << all << true;
    }

    void closeHandshake()
    {
        // QFETCH finds a column by the variable's name and type. Renaming one here without
        // changing addColumn() above makes the test fail when it runs.
        QFETCH(bool, firmwareActive);
        QFETCH(bool, closeAllowed);
        QFETCH(bool, pluginsStopped);
        QFETCH(bool, prepareSucceeds);
        QFETCH(QStringList, calls);
        QFETCH(bool, closes);
        MainWindow main;
        QVERIFY2(main.window, qPrintable(main.warnings()));
        main.setFirmwareActive(firmwareActive);
        main.updates.closeAllowed = closeAllowed;
        main.plugins.stopped = pluginsStopped;
        main.updates.prepareSucceeds = prepareSucceeds;
        main.close();
        // Compares the entire list, so a step asked twice, out of order or after a refusal fails
        // too.
        QCOMPARE(main.calls, calls);
        QCOMPARE(main.window->isVisible(), !closes);
        // A refused close must leave the event loop alone, and an accepted one ends it once, with
        // exit code 0.
        QCOMPARE(main.exits.size(), closes ? 1 : 0);
        if (closes)
            QCOMPARE(main.exits.first().first().toInt(), 0);
        QCOMPARE(main.quits.size(), 0);
    }

    void closesByItselfOncePluginsHaveStopped()
    {
        MainWindow main;
        main.plugins.stopped = false;
        main.close();
        QVERIFY(main.window->isVisible());
        QCOMPARE(main.exits.size(), 0);

        // The flag has to be set before the signal. The signal starts the handshake over, and
        // requestShutdown() is asked again inside emit; were it still false, the window would go
        // on waiting.
        main.plugins.stopped = true;
        emit main.plugins.shutdownFinished();
        QVERIFY(!main.window->isVisible());
        QCOMPARE(main.exits.size(), 1);
        // The first two entries are the attempt that had to wait, the last three the one started
        // by shutdownFinished(). canClose is asked again because the update service may have
        // changed its mind meanwhile.
        QCOMPARE(main.calls, (QStringList{"canClose", "requestShutdown", "canClose", "requestShutdown", "prepareClose"}));
    }

    void updateServiceAsksForTheClose()
    {
        MainWindow main;
        // The fakes allow everything by default, so one signal is enough to run the handshake to
        // its last step, with no call to close() from the test.
        emit main.updates.closeRequested();
        QVERIFY(!main.window->isVisible());
        QCOMPARE(main.calls.last(), QStringLiteral("prepareClose"));
    }

    // Closing the window (File > Exit comes here too) over a tune edit
    // whose save fails: the window stays and asks, nothing on disk is
    // written over, and each answer does what it says; a save that works
    // closes the window at once. Over another program's change the tune is
    // kept beside it, and the window stays once so that this is seen.
    void aCloseWhoseSaveFailsStaysAndAsks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer"); // the button clicked, "elsewhere", "close again" or none
        QTest::addColumn<bool>("closes");
        // The only row without an answer: nothing is broken, the first close succeeds and the test
        // returns early.
        QTest::newRow("saved") << "nothing" << "" << true;
        QTest::newRow("read-only folder, cancel") << "read-only folder" << "unsavedAtCloseCancel" << false;
        QTest::newRow("read-only folder, elsewhere") << "read-only folder" << "elsewhere" << true;
        QTest::newRow("read-only folder, discard") << "read-only folder" << "unsavedAtCloseDiscard" << true;
        QTest::newRow("read-only tune, cancel") << "read-only tune" << "unsavedAtCloseCancel" << false;
        QTest::newRow("read-only tune, elsewhere") << "read-only tune" << "elsewhere" << true;
        QTest::newRow("full file system, cancel") << "full file system" << "unsavedAtCloseCancel" << false;
        QTest::newRow("folder deleted, cancel") << "folder deleted" << "unsavedAtCloseCancel" << false;
        QTest::newRow("folder deleted, elsewhere") << "folder deleted" << "elsewhere" << true;
        // In the two rows answered with "close again" no question is asked. The error dialog tells
        // where the tune was kept, and a second close goes through.
        QTest::newRow("changed by another program") << "changed by another program" << "close again" << true;
        QTest::newRow("tune a folder") << "tune a folder" << "close again" << true;
    }

    void aCloseWhoseSaveFailsStaysAndAsks()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        MainWindow main;
        QVERIFY2(main.window, qPrintable(main.warnings()));
        AppController &app = main.fixture.services.app;
        QVERIFY(main.createOfflineProject(QStringLiteral("Quitting")));
        const QString projectFile = app.projectManager().projectPath;
        const QString projectFolder = QFileInfo(projectFile).absolutePath();
        const QString tuneFile = vl::project::changeSuffix(projectFile, QStringLiteral(".vltune"));
        // Runs on every way out, including a failed check or a skip, both of which return from the
        // function. It is declared after main and so runs first, which gives the fixture a project
        // folder it can work with again when it is destroyed.
        const auto mended = qScopeGuard([&] { mendTheSystem(projectFile); });
        // 1234 doubles as a marker: the checks below look for this text in the bytes of the saved
        // copies. The edit comes before the break, so there is unsaved work when the close tries
        // to save.
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 1234);
        breakTheSave(how, projectFile);
        // Opening the probe for writing succeeds only if the permissions don't hold this user
        // back, as with root. The save would then work and there would be nothing to ask. The
        // other rows never reach the probe.
        if (how == QLatin1String("read-only folder")
            && QFile(QDir(projectFolder).filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly))
            QSKIP("this user writes into a read-only folder");
        // Read after the break, so later comparisons are against what the failed save found on
        // disk, even where the break itself altered the file.
        const QByteArray tuneBefore = bytesOf(tuneFile);

        main.close();
        if (answer.isEmpty()) {
            QVERIFY(!main.window->isVisible());
            QCOMPARE(main.exits.size(), 1);
            QCOMPARE(valueOnDisk(projectFile, QStringLiteral("idleTarget")), 1234.0);
            return;
        }
        mendTheSystem(projectFile); // the file size limit, for what the test reads and writes
        QVERIFY2(main.window->isVisible(), qPrintable(app.statusMessage()));
        QCOMPARE(main.exits.size(), 0);
        // The save is tried before the plug-ins are asked to stop. In the other order a failed
        // save would leave an open window whose plug-ins had been shut down.
        QVERIFY(!main.calls.contains(QStringLiteral("requestShutdown")));
        QVERIFY(app.hasProject());
        QVERIFY(app.tuneModified());
        QCOMPARE(bytesOf(tuneFile), tuneBefore);

        if (answer == QLatin1String("close again")) {
            // Their file stays; the dialog names where the tune was kept.
            auto *error = main.find(QStringLiteral("errorDialog"));
            QTRY_VERIFY(error && error->property("visible").toBool());
            const QString told = error->property("message").toString();
            const QStringList kept = keptBeside(projectFile);
            QCOMPARE(kept.size(), 1);
            QVERIFY2(told.contains(kept.first()), qPrintable(told));
            QVERIFY(bytesOf(QDir(projectFolder).filePath(kept.first())).contains("1234"));
            // This close finds the tune already kept beside the other file, so it goes through,
            // and the comparison below shows that the other program's bytes are still untouched.
            main.close();
            QVERIFY(!main.window->isVisible());
            QCOMPARE(main.exits.size(), 1);
            QCOMPARE(bytesOf(tuneFile), tuneBefore);
            return;
        }

        auto *dialog = main.find(QStringLiteral("unsavedAtCloseDialog"));
        // The dialog may open a little after close() returns, hence the retry. The null check
        // comes first because find() may give nothing.
        QTRY_VERIFY2(dialog && dialog->property("visible").toBool(), qPrintable(app.statusMessage()));
        // The reason names the file it was about.
        const QString reason = main.find(QStringLiteral("unsavedAtCloseReason"))->property("text").toString();
        QVERIFY2(reason.contains(projectFolder), qPrintable(reason));
        QVERIFY2(app.statusMessage().startsWith(QStringLiteral("Velmora not closed: ")), qPrintable(app.statusMessage()));

        const QString elsewhere = QDir(main.fixture.home.path()).filePath(QStringLiteral("kept tune.msq"));
        // The answer "elsewhere" is handed straight to the controller with the target as a file
        // URL, so no file chooser takes part. Each other answer is the object name of a button,
        // and invoking its clicked signal needs no pointer position.
        if (answer == QLatin1String("elsewhere"))
            app.answerUnsavedAtClose(0, QUrl::fromLocalFile(elsewhere).toString());
        else
            QVERIFY(QMetaObject::invokeMethod(main.find(answer), "clicked"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // No second close() is made here. Discarding or saving elsewhere has to carry the waiting
        // close through by itself, while cancelling has to drop it.
        QCOMPARE(main.window->isVisible(), !closes);
        QCOMPARE(main.exits.size(), closes ? 1 : 0);
        if (answer == QLatin1String("elsewhere"))
            QVERIFY(bytesOf(elsewhere).contains("1234"));
        if (closes) {
            // The quit that follows makes no second copy of what the user
            // answered for, and has nothing to tell at the next start.
            app.saveOnClose();
            // The pattern matches copies by name in the Velmora folder of the home directory. A
            // folder that doesn't exist gives an empty list too, which is equally what is
            // expected.
            const QStringList unsaved{QStringLiteral("* unsaved *.msq")};
            QCOMPARE(keptBeside(projectFile), QStringList());
            QCOMPARE(QDir(QDir(main.fixture.home.path()).filePath(QStringLiteral("Velmora"))).entryList(unsaved, QDir::Files), QStringList());
        }
        if (!closes) {
            // The work stays open as it was.
            QVERIFY(app.tuneModified());
            QCOMPARE(app.projectManager().value(QStringLiteral("idleTarget"), 0), 1234.0);
            QCOMPARE(bytesOf(tuneFile), tuneBefore);
        }
        QVERIFY2(main.fixture.warnings.isEmpty(), qPrintable(main.warnings()));
    }

    // A close whose save works saves once: not again when the plug-ins
    // made the close wait and it comes back, nor at the quit that follows,
    // unless the tune changed meanwhile.
    void aCloseThatSavesSavesOnce_data()
    {
        QTest::addColumn<bool>("pluginsWait");
        QTest::addColumn<bool>("editedMeanwhile");
        QTest::newRow("closes at once") << false << false;
        QTest::newRow("the plug-ins make it wait") << true << false;
        QTest::newRow("edited while the plug-ins stop") << true << true;
    }

    void aCloseThatSavesSavesOnce()
    {
        QFETCH(bool, pluginsWait);
        QFETCH(bool, editedMeanwhile);
        MainWindow main;
        QVERIFY2(main.window, qPrintable(main.warnings()));
        AppController &app = main.fixture.services.app;
        QVERIFY(main.createOfflineProject(QStringLiteral("Once")));
        const QString projectFile = app.projectManager().projectPath;
        const QString tuneFile = vl::project::changeSuffix(projectFile, QStringLiteral(".vltune"));
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 1234);
        // With the plug-ins still running the first close saves but can't finish, so the same
        // close passes the save a second time later on.
        main.plugins.stopped = !pluginsWait;
        main.close();
        // Holds in every row, also while the window still waits: the save doesn't depend on the
        // plug-ins having stopped.
        QCOMPARE(valueOnDisk(projectFile, QStringLiteral("idleTarget")), 1234.0);
        // Each save replaces the file with a new one under the same name; a
        // second name held for the saved one keeps its number from being
        // given to a later file.
        const auto fileNumber = [&] {
            // The inode tells a replaced file from an untouched one even when the bytes are equal.
            // Zero stands for a failed stat(), and the check below rules it out, so two failures
            // can't pass for the same file.
            struct stat entry {};
            return ::stat(QFile::encodeName(tuneFile).constData(), &entry) == 0 ? entry.st_ino : ino_t(0);
        };
        const ino_t saved = fileNumber();
        QVERIFY(saved != 0);
        const QByteArray held = QFile::encodeName(QDir(main.fixture.home.path()).filePath(QStringLiteral("saved once")));
        // A hard link works only within one file system. Both names lie under the fixture's home
        // folder, which is why the link is made there and not in some other temporary place.
        QCOMPARE(::link(QFile::encodeName(tuneFile).constData(), held.constData()), 0);
        if (pluginsWait) {
            QVERIFY(main.window->isVisible());
            // Made after the first save and before the plug-ins report back, so the returning
            // close meets a tune that differs from the file.
            if (editedMeanwhile)
                app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 1235);
            main.plugins.stopped = true;
            emit main.plugins.shutdownFinished();
        }
        QVERIFY(!main.window->isVisible());
        QCOMPARE(main.exits.size(), 1);
        // Plays the quit that follows the close. Without an edit the file must still be the first
        // saved one; with one, 1235 must have reached the disk.
        app.saveOnClose();
        if (editedMeanwhile)
            QCOMPARE(valueOnDisk(projectFile, QStringLiteral("idleTarget")), 1235.0);
        else
            QCOMPARE(fileNumber(), saved);
    }

    // The answer holds for the close the plug-ins made wait, and for no
    // edit made meanwhile: that edit is saved, or asked about, anew.
    void anAnswerHoldsUntilTheNextEdit_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("nothing edited meanwhile") << false;
        QTest::newRow("edited meanwhile") << true;
    }

    void anAnswerHoldsUntilTheNextEdit()
    {
        QFETCH(bool, edited);
        MainWindow main;
        QVERIFY2(main.window, qPrintable(main.warnings()));
        AppController &app = main.fixture.services.app;
        QVERIFY(main.createOfflineProject(QStringLiteral("Waiting")));
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 1234);
        // The project stays deleted for the rest of the test, so any further attempt to save fails
        // as well and has to show up as a new question.
        breakTheSave(QStringLiteral("project deleted"), app.projectManager().projectPath);
        main.plugins.stopped = false;
        main.close();
        // A non-empty text means the controller is waiting for an answer; the test reads it here
        // and again at the end to tell whether a question is open.
        QVERIFY(!app.unsavedAtClose().isEmpty());
        QVERIFY(QMetaObject::invokeMethod(main.find(QStringLiteral("unsavedAtCloseDiscard")), "clicked"));
        QVERIFY(main.window->isVisible());
        // Exactly one request shows two things: the failed save never reached the plug-ins, and
        // the answer restarted the close, which now waits for them.
        QCOMPARE(main.calls.count(QStringLiteral("requestShutdown")), 1);
        if (edited)
            app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 1235);
        main.plugins.stopped = true;
        emit main.plugins.shutdownFinished();
        // Without an edit the discard still counts and the window closes. With 1235 entered
        // meanwhile the answer has lapsed, the save fails again, and the window stays with a new
        // question and no exit.
        QCOMPARE(main.window->isVisible(), edited);
        QCOMPARE(!app.unsavedAtClose().isEmpty(), edited);
        QCOMPARE(main.exits.size(), edited ? 0 : 1);
    }

    void aCloseThatCannotSaveInTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }

    // Saves grabs/mainwindow-unsaved-at-close-<theme>.png, the question a
    // close whose save failed asks at 1280 x 800, for a person to look at.
    // VL_TRIAL_INI runs it on another definition against velmora-sim-ecu
    // on 127.0.0.1, editing VL_TRIAL_FIELD (its first value).
    void aCloseThatCannotSaveInTheme()
    {
        QFETCH(QString, theme);
        const QString trial = qEnvironmentVariable("VL_TRIAL_INI");
        const QString field = qEnvironmentVariable("VL_TRIAL_FIELD", QStringLiteral("idleTarget"));
        QProcess ecu;
        QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("Mock")}};
        if (!trial.isEmpty()) {
            ecu.start(QStringLiteral(VL_SIM_ECU), {trial});
            // The simulator's first line of output is its port number, so the test waits for
            // output before it builds the connection. A line "51234" with its line break is
            // trimmed and becomes the number 51234.
            QVERIFY(ecu.waitForStarted(5000) && ecu.waitForReadyRead(10000));
            connection = {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                          {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("tcpPort"), QString::fromLatin1(ecu.readLine()).trimmed().toInt()}};
        }
        // Declared before main, so it runs after the window and its connection are gone. In the
        // usual run on the mock ECU the process was never started, and both calls then do nothing.
        const auto stopped = qScopeGuard([&] {
            ecu.kill();
            ecu.waitForFinished();
        });
        MainWindow main;
        QVERIFY2(main.window, qPrintable(main.warnings()));
        main.window->resize(1280, 800);
        main.fixture.services.theme.setProperty("themeName", theme);
        AppController &app = main.fixture.services.app;
        const QString folder = QDir(main.fixture.home.path()).filePath(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(app.createProject(QStringLiteral("Trial"), folder, QString(),
                                  trial.isEmpty() ? QStringLiteral(VL_DEMO_INI) : trial, connection));
        // Opening ends in one of two ways: connected, or held up by a difference that has to be
        // resolved first. Waiting for connected alone would time out in the second case, so the
        // sync is answered and the wait repeated.
        QTRY_VERIFY_WITH_TIMEOUT(app.connectionStatus() == QLatin1String("Connected") || app.syncPending(), 15000);
        if (app.syncPending())
            app.resolveSync(0);
        QTRY_COMPARE_WITH_TIMEOUT(app.connectionStatus(), QStringLiteral("Connected"), 15000);
        const QString projectFile = app.projectManager().projectPath;
        const auto mended = qScopeGuard([&] { mendTheSystem(projectFile); });
        // One step up, or down where the value stands at its top: the
        // edit is clamped to the field's bounds.
        const double cell = app.projectManager().value(field, 0);
        // With a value of 8 and an upper bound of 8, setting 9 is clamped back to 8 and equals
        // cell, so 7 is set instead. Away from the top the first step is enough.
        app.projectManager().setValue(field, 0, cell + 1);
        if (app.projectManager().value(field, 0) == cell)
            app.projectManager().setValue(field, 0, cell - 1);
        const double edited = app.projectManager().value(field, 0);
        // Without a real difference the tune would be unmodified, the close would have nothing to
        // save and no question would appear.
        QVERIFY(edited != cell);
        // The folder read-only, or the tune file where this user writes
        // into read-only folders.
        breakTheSave(QStringLiteral("read-only folder"), projectFile);
        // If the probe can be written, the read-only folder doesn't stop this user. The first
        // break is mended before the second is applied, so that only the tune file is in the way.
        if (QFile(QFileInfo(projectFile).absoluteDir().filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly)) {
            mendTheSystem(projectFile);
            breakTheSave(QStringLiteral("read-only tune"), projectFile);
        }
        main.close();
        auto *dialog = main.find(QStringLiteral("unsavedAtCloseDialog"));
        QTRY_VERIFY2(dialog && dialog->property("visible").toBool(), qPrintable(app.statusMessage()));
        // The spy is set up before update(), so the frame this asks for can't slip by unseen. The
        // grab then follows a frame drawn with the dialog open.
        QSignalSpy frames(main.window.get(), &QQuickWindow::frameSwapped);
        main.window->update();
        QVERIFY(frames.wait(5000));
        const QImage image = main.window->grabWindow();
        QVERIFY(!image.isNull());
        QDir().mkpath(QStringLiteral("grabs"));
        image.save(QStringLiteral("grabs/mainwindow-unsaved-at-close-%1.png").arg(theme.toLower()));
        QVERIFY(QMetaObject::invokeMethod(main.find(QStringLiteral("unsavedAtCloseCancel")), "clicked"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(main.window->isVisible());
        // The comparison is with the edited value read back earlier, not with cell + 1, since the
        // field may have been stepped down.
        QCOMPARE(app.projectManager().value(field, 0), edited);
        QVERIFY2(main.fixture.warnings.isEmpty(), qPrintable(main.warnings()));
    }

    void firmwareOperationDisablesTheMainView()
    {
        MainWindow main;
        auto *view = main.find<QQuickItem>(QStringLiteral("mainView"));
        QVERIFY(view);
        QVERIFY(view->isEnabled());
        // The view follows the firmware state in both directions, and within the call: the checks
        // don't wait for the event loop.
        main.setFirmwareActive(true);
        QVERIFY(!view->isEnabled());
        main.setFirmwareActive(false);
        QVERIFY(view->isEnabled());
    }

    void updateNoticePushesTheMainViewDown()
    {
        MainWindow main;
        auto *view = main.find<QQuickItem>(QStringLiteral("mainView"));
        auto *bar = main.find<QQuickItem>(QStringLiteral("updateNotification"));
        QVERIFY(view && bar);
        QCOMPARE(view->y(), 0.0);
        main.updates.notificationVisible = true;
        emit main.updates.changed();
        // Rules out a bar that is visible but collapsed. At a height of zero the two comparisons
        // below would hold without the view having moved at all.
        QVERIFY(bar->height() > 24);
        // The two must share the window without gap or overlap. With a bar of 60 in a window 900
        // high, the view starts at 60 and is 840 high.
        QCOMPARE(view->y(), bar->height());
        QCOMPARE(view->height(), main.window->height() - bar->height());
        main.updates.notificationVisible = false;
        emit main.updates.changed();
        // Once hidden, the bar must give its space back.
        QCOMPARE(view->y(), 0.0);
    }

    void updateNoticeTexts_data()
    {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("onClose");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("dismiss");
        QTest::addColumn<bool>("onCloseEnabled");
        // With neither flag set the body is built around the version. The tags in the version are
        // expected back letter for letter, which shows that text from the service isn't read as
        // markup.
        QTest::newRow("found")
            << false << false << "An Velmora update is available"
            << "Velmora <b>2.1</b> is available. Update now and restart, or install when you close the app. Save your "
               "tune and disconnect the ECU before updating."
            << "Remind me next time" << true;
        // As soon as an install is requested the body is the service's status text instead. The
        // title changes only when the install is set for closing, and that is also when the button
        // for it is disabled.
        QTest::newRow("install now requested")
            << true << false << "An Velmora update is available" << "<i>Waiting</i> & more"
            << "Cancel scheduled update" << true;
        QTest::newRow("install on close") << true << true << "Update scheduled" << "<i>Waiting</i> & more"
                                          << "Cancel scheduled update" << false;
    }

    void updateNoticeTexts()
    {
        QFETCH(bool, requested);
        QFETCH(bool, onClose);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, dismiss);
        QFETCH(bool, onCloseEnabled);
        MainWindow main;
        // All the fields are filled in each row, including those that the row shouldn't show. The
        // status is set in the first row too, so the body proves that the flags choose the text.
        main.updates.notificationVisible = true;
        main.updates.installRequested = requested;
        main.updates.installOnClose = onClose;
        main.updates.status = QStringLiteral("<i>Waiting</i> & more");
        main.updates.targetVersion = QStringLiteral("<b>2.1</b>");
        emit main.updates.changed();

        auto *bodyText = main.find(QStringLiteral("updateNotificationBody"));
        QVERIFY(bodyText);
        QCOMPARE(bodyText->property("text").toString(), body);
        QCOMPARE(bodyText->property("textFormat").toInt(), 0); // Text.PlainText
        bool titleShown = false;
        // The title is looked for by its text among all items of the notice. Items without a text
        // property give an empty string, which matches none of the titles.
        for (QQuickItem *item : main.find<QQuickItem>(QStringLiteral("updateNotification"))->findChildren<QQuickItem *>())
            titleShown = titleShown || item->property("text").toString() == title;
        QVERIFY2(titleShown, qPrintable(title));
        QCOMPARE(main.find(QStringLiteral("dismissUpdateNotification"))->property("text").toString(), dismiss);
        QCOMPARE(main.find(QStringLiteral("updateOnCloseNotification"))->property("enabled").toBool(), onCloseEnabled);
    }

    void updateNoticeButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::newRow("update now") << "updateNowNotification" << "install";
        QTest::newRow("on close") << "updateOnCloseNotification" << "scheduleOnClose";
        QTest::newRow("dismiss") << "dismissUpdateNotification" << "dismissNotification";
    }

    void updateNoticeButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, call);
        MainWindow main;
        main.updates.notificationVisible = true;
        emit main.updates.changed();
        QVERIFY(QMetaObject::invokeMethod(main.find(button), "clicked"));
        // The list must hold this one call and nothing else, so a button that also started the
        // close handshake would fail here.
        QCOMPARE(main.calls, QStringList{call});
    }

    void projectWindowInTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }

    // Saves grabs/mainwindow-project-<theme>.png for a person to look at.
    void projectWindowInTheme()
    {
        QFETCH(QString, theme);
        MainWindow main;
        QVERIFY2(main.window, qPrintable(main.warnings()));
        main.fixture.services.theme.setProperty("themeName", theme);
        AppController &app = main.fixture.services.app;
        const QString folder = QDir(main.fixture.home.path()).filePath(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(folder));
        // Unlike createOfflineProject(), this leaves out workOffline, so the project connects to
        // the mock ECU and the window is shown in its connected state.
        QVERIFY(app.createProject(QStringLiteral("Demo"), folder, QString(), QStringLiteral(VL_DEMO_INI),
                                  {{QStringLiteral("protocol"), QStringLiteral("Mock")}}));
        QTRY_VERIFY_WITH_TIMEOUT(app.connectionStatus() == QLatin1String("Connected") || app.syncPending(), 15000);
        if (app.syncPending())
            app.resolveSync(0);
        QTRY_COMPARE_WITH_TIMEOUT(app.connectionStatus(), QStringLiteral("Connected"), 15000);
        QCOMPARE(app.viewKind(), QStringLiteral("dashboard"));

        auto *offline = main.find<QQuickItem>(QStringLiteral("workOfflineToggle"));
        auto *explorer = main.find<QQuickItem>(QStringLiteral("projectExplorerPane"));
        QVERIFY(offline && explorer);
        // Being visible isn't enough for the explorer: it needs a width as well, or the picture
        // could be taken before it has been laid out.
        QTRY_VERIFY(offline->isVisible() && explorer->isVisible() && explorer->width() > 0);
        QSignalSpy frames(main.window.get(), &QQuickWindow::frameSwapped);
        main.window->update();
        QVERIFY(frames.wait(5000));

        const QImage image = main.window->grabWindow();
        QVERIFY(!image.isNull());
        QDir().mkpath(QStringLiteral("grabs"));
        image.save(QStringLiteral("grabs/mainwindow-project-%1.png").arg(theme.toLower()));
        // The grabbed image is in device pixels, item positions are not. At a ratio of 2 the point
        // (700, 20) in the window is pixel (1400, 40) in the image.
        const int scale = qRound(main.window->devicePixelRatio());
        // Both sides are compared as colour names such as #1e1e1e, which leave out the alpha value
        // and are easy to read when a comparison fails.
        const auto colour = [&](const char *name) {
            return main.fixture.services.theme.property(name).value<QColor>().name();
        };
        // The toolbar's filler before "Work Offline", and the status bar's
        // right end.
        const QPointF filler = offline->mapToScene(QPointF(-10, offline->height() / 2));
        QCOMPARE(image.pixelColor(filler.toPoint() * scale).name(), colour("panelBackground"));
        // Three in from the right and five up from the bottom: in a window of 1440 x 900 that is
        // (1437, 895), inside the status bar and clear of the outermost pixels.
        QCOMPARE(image.pixelColor(QPoint(main.window->width() - 3, main.window->height() - 5) * scale).name(),
                 colour("appBackground"));
        QVERIFY2(main.fixture.warnings.isEmpty(), qPrintable(main.warnings()));
    }
};

// Supplies main() with an application object and runs the private slots. The include after it is
// needed because classes with Q_OBJECT are defined in this source file, and their moc code must be
// compiled where those definitions can be seen.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
