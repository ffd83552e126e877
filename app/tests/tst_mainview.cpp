// The main view offscreen against the program's real application controller:
// the page of each view kind, the toolbar's tabs and Burn, the pop-out
// registry, the windows the controller asks for, the dialogs that show
// outside text, and how the shell looks in the dark and light themes.

#include "QmlViewFixture.h"
#include "ViewProject.h"

#include "dashboard/DashboardController.h"
#include "session/CommsController.h"
#include "lua/LuaEditorController.h"
#include "editors/TableEditorController.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScopeGuard>
#include <QImage>
#include <QJSValue>
#include <QRegularExpression>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWindow>

namespace {

// The shell filling a window of its own.
struct Shell {
    // The size matters to the tests that sample pixels or compare an image with 1280x800. A null
    // view means MainView could not be made; the collected warnings then say why.
    Shell() { view = fixture.show("MainView { }", QSize(1280, 800)); }

    AppController &app() { return fixture.services.app; }

    // The object of that name among the shell's objects or in the window's
    // item tree, pop-ups included.
    template <typename T = QObject>
    T *find(const QString &name) const
    {
        // The object tree is searched first, so it wins when a name is in both places. The result
        // is null when neither has the name or when the item found is not a T.
        if (T *found = QmlViewFixture::find<T>(view, name))
            return found;
        return qobject_cast<T *>(QmlViewFixture::findItem(fixture.window->contentItem(), name));
    }

    QObject *page() const
    {
        // Null when the content holder is missing or holds nothing. typeName() turns that null
        // into an empty string, which is how the rows for unknown view kinds expect "no page".
        auto *content = find(QStringLiteral("mainContent"));
        return content ? content->property("item").value<QObject *>() : nullptr;
    }

    QList<QObject *> popouts() const
    {
        // An array kept in a QML var property can arrive as a QJSValue. It is unpacked into an
        // ordinary variant first, so that the loop below gets a plain list of windows.
        QVariant list = view->property("popoutWindows");
        if (list.canConvert<QJSValue>())
            list = list.value<QJSValue>().toVariant();
        QList<QObject *> windows;
        for (const QVariant &window : list.toList())
            windows << window.value<QObject *>();
        return windows;
    }

    // Reports an ECU session state as the session on the comms thread does.
    void reportSession(const QString &status, bool burnPending)
    {
        emit app().commsController()->statusChanged(status);
        emit app().commsController()->burnPendingChanged(burnPending);
    }

    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }

    QmlViewFixture fixture;
    QQuickItem *view = nullptr;
};

QString typeName(const QObject *object)
{
    if (!object)
        return {};
    // Types defined in QML get a generated suffix on their class name. A name such as
    // "NotesView_QMLTYPE_42" is cut to "NotesView", and "_QML_" is cut in the same way, so the
    // tests don't depend on the number.
    const QString name = QString::fromLatin1(object->metaObject()->className());
    return name.section(QStringLiteral("_QMLTYPE_"), 0, 0).section(QStringLiteral("_QML_"), 0, 0);
}

QStringList activeTabs(const Shell &shell)
{
    // The result follows the order of this list and not the toolbar's. A tab that is not found
    // counts as inactive, so a renamed tab shows up as a missing entry in the comparison.
    QStringList active;
    for (const char *kind : {"dashboard", "datalog", "autotune", "dyno", "dash", "notes", "toothlogger"}) {
        auto *tab = shell.find(QStringLiteral("mainViewTab:") + QLatin1String(kind));
        if (tab && tab->property("active").toBool())
            active << QLatin1String(kind);
    }
    return active;
}

QVariantMap param(const QString &id, const QString &title)
{
    // A null title leaves the key out of the map altogether, while an empty but non-null one would
    // be put in. Tests pass QString() to get a parameter without a title.
    QVariantMap map{{QStringLiteral("id"), id}};
    if (!title.isNull())
        map.insert(QStringLiteral("title"), title);
    return map;
}

} // namespace

// The tests that need the whole shell make one of their own, drive it through the controller's
// calls and signals, and read the outcome from QML properties. Items are looked up by objectName,
// so renaming one in the QML breaks the tests that use it. QCOMPARE stands where the shell has to
// react at once, and the QTRY forms where opening, layout or deletion needs the event loop. Where
// a test ends by checking the warnings, a QML error fails it even if the values are right.
class TestMainView : public QObject
{
    Q_OBJECT

private slots:
    // The tests close and hide windows. With the default setting, closing the last one would ask
    // the application to quit while later tests still need its event loop.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void viewKindShowsItsPage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("page");
        QTest::newRow("welcome") << "welcome" << "WelcomeView";
        QTest::newRow("first run") << "firstrun" << "FirstRunWizardView";
        QTest::newRow("new project") << "newproject" << "NewProjectView";
        QTest::newRow("dashboard") << "dashboard" << "DashboardView";
        QTest::newRow("dash mode") << "dash" << "DashMode";
        QTest::newRow("notes") << "notes" << "NotesView";
        QTest::newRow("restore points") << "restorepoints" << "RestorePointsView";
        QTest::newRow("project settings") << "projectsettings" << "ProjectSettingsView";
        QTest::newRow("comms settings") << "commssettings" << "CommsSettingsView";
        QTest::newRow("table") << "table" << "TableEditorView";
        QTest::newRow("curve") << "curve" << "CurveEditorView";
        QTest::newRow("dialog") << "dialog" << "DialogView";
        QTest::newRow("datalog") << "datalog" << "DatalogView";
        QTest::newRow("autotune") << "autotune" << "AutoTuneView";
        QTest::newRow("dyno") << "dyno" << "DynoView";
        QTest::newRow("tooth logger") << "toothlogger" << "ToothLoggerView";
        // A kind without a page gives an empty content area and, as the check at the end of the
        // test requires, no warning.
        QTest::newRow("unknown kind") << "settings" << "";
        QTest::newRow("empty kind") << "" << "";
    }

    void viewKindShowsItsPage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, page);
        Shell shell;
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        shell.app().showView(kind);
        // The page is read straight after showView(), with no wait, so the page has to be made
        // synchronously.
        QCOMPARE(typeName(shell.page()), page);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void dashModeHidesTheFrame()
    {
        Shell shell;
        shell.app().showView(QStringLiteral("dash"));
        auto *dashboard = shell.find(QStringLiteral("dashboardView"));
        QVERIFY(dashboard);
        QCOMPARE(dashboard->property("dashMode").toBool(), true);
        auto *exit = shell.find<QQuickItem>(QStringLiteral("exitDash"));
        QVERIFY(exit);
        QCOMPARE(exit->opacity(), 0.35);
        // The button's clicked signal is raised directly, so this checks what the button does and
        // not whether the pointer can reach it.
        QVERIFY(QMetaObject::invokeMethod(exit, "clicked"));
        QCOMPARE(shell.app().viewKind(), QStringLiteral("dashboard"));
    }

    // Editing the dash: the toolbar's last button ends before the exit
    // button that lies over the view's top right corner.
    void dashEditingLeavesTheExitFree()
    {
        Shell shell;
        shell.app().showView(QStringLiteral("dash"));
        shell.app().dashboard()->setEditMode(true);
        // Edit mode brings up further toolbar buttons. A frame has to pass so that the layout has
        // placed them before their rectangles are read.
        QVERIFY(shell.fixture.nextFrame());
        auto *done = shell.find<QQuickItem>(QStringLiteral("dashboardDoneEditing"));
        auto *exit = shell.find<QQuickItem>(QStringLiteral("exitDash"));
        QVERIFY(done && done->isVisible() && exit && exit->isVisible());
        // Both rectangles are mapped to the scene, since two items with different parents can only
        // be compared in shared coordinates.
        const QRectF doneRect = done->mapRectToScene(QRectF(0, 0, done->width(), done->height()));
        const QRectF exitRect = exit->mapRectToScene(QRectF(0, 0, exit->width(), exit->height()));
        QVERIFY2(!doneRect.intersects(exitRect), qPrintable(QStringLiteral("%1,%2 %3 wide against %4,%5")
                                                               .arg(doneRect.x()).arg(doneRect.y())
                                                               .arg(doneRect.width()).arg(exitRect.x())
                                                               .arg(exitRect.y())));
        // The half pixel allows for rounding of the positions. Without this check, an exit button
        // pushed out of the view would also count as not overlapping.
        QVERIFY(exitRect.right() <= shell.view->width() + 0.5);
    }

    void parameterChangeKeepsThePage()
    {
        Shell shell;
        shell.app().setView(QStringLiteral("dialog"), param(QStringLiteral("injection"), QStringLiteral("Injection")));
        // Kept to be compared after the next setView(): the same pointer shows that a new
        // parameter is passed to the existing page instead of making another one.
        QObject *page = shell.page();
        QVERIFY(page);
        QCOMPARE(page->property("dialogId").toString(), QStringLiteral("injection"));
        QCOMPARE(page->property("dialogTitle").toString(), QStringLiteral("Injection"));

        // This parameter has no title key. The page's title has to become empty, and not stay
        // "Injection" from the dialog shown before.
        shell.app().setView(QStringLiteral("dialog"), param(QStringLiteral("ignition"), QString()));
        QCOMPARE(shell.page(), page);
        QCOMPARE(page->property("dialogId").toString(), QStringLiteral("ignition"));
        QCOMPARE(page->property("dialogTitle").toString(), QString());

        // The same kind without any parameter clears the identifier as well, again without a
        // warning from the bindings that read it.
        shell.app().showView(QStringLiteral("dialog"));
        QCOMPARE(page->property("dialogId").toString(), QString());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void tuningTabStandsForTuningPages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("active");
        QTest::newRow("dashboard") << "dashboard" << QStringList{"dashboard"};
        // Tables, curves and dialogs have no tab of their own among those activeTabs() looks for.
        // They count as tuning pages, for which the dashboard's tab stays lit.
        QTest::newRow("table") << "table" << QStringList{"dashboard"};
        QTest::newRow("curve") << "curve" << QStringList{"dashboard"};
        QTest::newRow("dialog") << "dialog" << QStringList{"dashboard"};
        QTest::newRow("datalog") << "datalog" << QStringList{"datalog"};
        QTest::newRow("dash") << "dash" << QStringList{"dash"};
        QTest::newRow("tooth logger") << "toothlogger" << QStringList{"toothlogger"};
        QTest::newRow("welcome has no tab") << "welcome" << QStringList{};
        QTest::newRow("project settings has no tab") << "projectsettings" << QStringList{};
    }

    void tuningTabStandsForTuningPages()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, active);
        Shell shell;
        shell.app().showView(kind);
        QCOMPARE(activeTabs(shell), active);
    }

    void burnFollowsTheConnection_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("danger");
        QTest::newRow("disconnected") << "Disconnected" << false << false << false;
        // A pending burn alone changes nothing. Burn is enabled only for the status "Connected",
        // and it takes the danger look only when it is enabled and a burn is pending.
        QTest::newRow("disconnected, burn pending") << "Disconnected" << true << false << false;
        QTest::newRow("connecting, burn pending") << "Connecting" << true << false << false;
        QTest::newRow("error, burn pending") << "Error" << true << false << false;
        QTest::newRow("connected") << "Connected" << false << true << false;
        QTest::newRow("connected, burn pending") << "Connected" << true << true << true;
    }

    void burnFollowsTheConnection()
    {
        QFETCH(QString, status);
        QFETCH(bool, pending);
        QFETCH(bool, enabled);
        QFETCH(bool, danger);
        Shell shell;
        // The status and the pending flag are reported separately, so the button has to combine
        // two values that arrive one after the other.
        shell.reportSession(status, pending);
        auto *burn = shell.find(QStringLiteral("burnButton"));
        QVERIFY(burn);
        QCOMPARE(burn->property("enabled").toBool(), enabled);
        QCOMPARE(burn->property("danger").toBool(), danger);
        QCOMPARE(shell.find(QStringLiteral("connectionStatus"))->property("text").toString(), status);
    }

    void popoutPerKindAndIdentifier()
    {
        Shell shell;
        AppController &app = shell.app();
        emit app.popoutRequested(QStringLiteral("table"), param(QStringLiteral("veTable"), QStringLiteral("VE")));
        // The same kind and identifier again: the window already open serves the request, so there
        // is still one pop-out and one tracked editor.
        emit app.popoutRequested(QStringLiteral("table"), param(QStringLiteral("veTable"), QStringLiteral("VE")));
        QCOMPARE(shell.popouts().size(), 1);
        QCOMPARE(app.trackedTableEditors().size(), 1);

        // A window is known by its kind together with its identifier. The curve "veTable" is
        // therefore a second window beside the table "veTable", and ignTable makes the third.
        emit app.popoutRequested(QStringLiteral("curve"), param(QStringLiteral("veTable"), QStringLiteral("VE")));
        emit app.popoutRequested(QStringLiteral("table"), param(QStringLiteral("ignTable"), QStringLiteral("Ign")));
        QCOMPARE(shell.popouts().size(), 3);
        QCOMPARE(app.trackedTableEditors().size(), 2);
        QCOMPARE(app.trackedCurveEditors().size(), 1);

        // The list keeps the order of opening, so the first entry is the VE table's window, as its
        // object name confirms.
        auto *ve = qobject_cast<QWindow *>(shell.popouts().constFirst());
        QVERIFY(ve);
        QCOMPARE(ve->objectName(), QStringLiteral("tuningPopout:veTable"));
        QObject *veEditor = ve->property("dynEditor").value<QObject *>();
        QVERIFY(veEditor);
        // The QPointer turns null once the window is deleted. Closing takes the window off the
        // list and its editor out of the tracking at once, while the deletion itself may come
        // later from the event loop.
        QPointer<QWindow> closing(ve);
        ve->close();
        QCOMPARE(shell.popouts().size(), 2);
        QCOMPARE(app.trackedTableEditors().size(), 1);
        // Has to stay ahead of the wait for the deletion, after which veEditor may point at an
        // object that is gone.
        QVERIFY(!app.trackedTableEditors().contains(qobject_cast<TableEditorController *>(veEditor)));
        QTRY_VERIFY(closing.isNull());

        // Closing everything has to empty the list and both trackers by the time the signal
        // returns, hence no waiting here.
        emit app.popoutsCloseRequested();
        QCOMPARE(shell.popouts().size(), 0);
        QCOMPARE(app.trackedTableEditors().size(), 0);
        QCOMPARE(app.trackedCurveEditors().size(), 0);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void dialogPopoutFitsItsPage()
    {
        Shell shell;
        emit shell.app().popoutRequested(QStringLiteral("dialog"), param(QStringLiteral("injection"), QString()));
        auto *window = qobject_cast<QWindow *>(shell.popouts().value(0));
        QVERIFY(window);
        // This is the size the window starts with, before it is fitted to its page. It can be seen
        // only until the event loop runs, so the check comes before the first wait.
        QCOMPARE(window->size(), QSize(760, 620));
        // The parameter was made without a title, so only the fixed end of the window title is
        // left.
        QCOMPARE(window->title(), QStringLiteral(" — Velmora"));
        QObject *page = window->findChild<QObject *>(QStringLiteral("dialogView"));
        QVERIFY(page);
        // The dialog's natural size is the view's implicit size, at least
        // the window's smallest.
        auto *item = qobject_cast<QQuickItem *>(page);
        QVERIFY(item);
        // Sizes are rounded up, so that no part of a pixel of the page is cut, and then held to at
        // least 320x200. A page of 300.4 by 410.2 would give a window of 320x411.
        const QSize natural(qMax(320, qCeil(item->implicitWidth())), qMax(200, qCeil(item->implicitHeight())));
        QTRY_COMPARE(window->size(), natural);
        QCOMPARE(page->property("dialogId").toString(), QStringLiteral("injection"));
    }

    void uiCommandOpensItsWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("plugins") << "plugins" << "pluginManagerWindow";
        QTest::newRow("console") << "console" << "ecuConsoleWindow";
        QTest::newRow("lua editor") << "lua-editor" << "luaEditorWindow";
        QTest::newRow("firmware update") << "firmware-update" << "firmwareUpdateWindow";
        QTest::newRow("compare tunes") << "compare-tunes" << "tuneCompareWindow";
        QTest::newRow("tuning-view editor") << "tuning-view-editor" << "tuningViewEditorWindow";
        QTest::newRow("memory addresses") << "memory-address-report" << "memoryAddressWindow";
        QTest::newRow("packet sniffer") << "packet-sniffer" << "packetSnifferWindow";
        QTest::newRow("start logging") << "start-logging" << "logRecordingDialog";
        QTest::newRow("export for discord") << "export-discord" << "discordExportDialog";
        QTest::newRow("about") << "about" << "aboutDialog";
        QTest::newRow("math channels") << "math-channels" << "customChannelsDialog";
        QTest::newRow("math wizard") << "math-wizard" << "customChannelWizard";
        QTest::newRow("preferences") << "app-settings" << "settingsWindow";
    }

    void uiCommandOpensItsWindow()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        Shell shell;
        emit shell.app().uiCommandRequested(command);
        // The window has to be found as soon as the signal returns, so a command given before the
        // deferred windows are made must make its own. Only becoming visible may take time.
        QObject *opened = shell.find(window);
        QVERIFY(opened);
        QTRY_VERIFY(opened->property("visible").toBool());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void luaEditorOpensItsController()
    {
        Shell shell;
        emit shell.app().uiCommandRequested(QStringLiteral("lua-editor"));
        // Opening starts the language server, which the test folder lacks.
        QVERIFY(shell.app().luaEditor()->languageStatus().startsWith(QStringLiteral("No Lua language server ")));
    }

    // One Preferences window, reused; a window of its own, so that the main
    // window's menus show over it once the main window is active.
    void preferencesWindowIsReused()
    {
        Shell shell;
        emit shell.app().uiCommandRequested(QStringLiteral("app-settings"));
        QObject *first = shell.view->property("settingsWindow").value<QObject *>();
        // A null pointer would make the later comparison of the two requests meaningless, so it is
        // ruled out first.
        QVERIFY(first);
        emit shell.app().uiCommandRequested(QStringLiteral("app-settings"));
        QCOMPARE(shell.view->property("settingsWindow").value<QObject *>(), first);
        // Counted as well as compared: a second window made and then dropped by the property would
        // still be among the view's children.
        QCOMPARE(shell.view->findChildren<QWindow *>(QStringLiteral("settingsWindow")).size(), 1);
        // Not held above the main window, whose menus open inside it.
        auto *window = qobject_cast<QWindow *>(first);
        QVERIFY(window);
        QCOMPARE(window->transientParent(), nullptr);
        // Qt::Dialog includes the bit of Qt::Window, which an ordinary window has too. With that
        // bit masked out, only the one that marks dialogs is tested. Qt::Tool also carries it, so
        // a tool window would fail here as well.
        QVERIFY(!(window->flags() & Qt::Dialog & ~Qt::Window));
    }

    // Preferences first opened while the main window is hidden is a window
    // of its own from the start: the main window shown and hidden again
    // afterwards says nothing on standard error.
    void preferencesMadeWhileHiddenStaysQuiet()
    {
        // Set before the shell exists, so a matching message at any point after this fails the
        // test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unexpected nullptr parameter")));
        Shell shell;
        shell.fixture.window->hide();
        emit shell.app().uiCommandRequested(QStringLiteral("app-settings"));
        auto *preferences = qobject_cast<QWindow *>(shell.view->property("settingsWindow").value<QObject *>());
        QVERIFY(preferences);
        // Checked before the main window is shown again, since the window must be without a
        // transient parent from the moment it is made and not only afterwards.
        QCOMPARE(preferences->transientParent(), nullptr);
        // Two turns, so that the second one also meets whatever the first show and hide left
        // behind. Events are processed after each change so that the windows have handled it
        // before the next.
        for (int turn = 0; turn < 2; ++turn) {
            shell.fixture.window->show();
            QCoreApplication::processEvents();
            shell.fixture.window->hide();
            QCoreApplication::processEvents();
        }
        shell.fixture.window->show();
        QCoreApplication::processEvents();
        QTRY_VERIFY(preferences->isVisible());
        QCOMPARE(preferences->transientParent(), nullptr);
        // Still a single window after all the showing and hiding: none of it made another.
        QCOMPARE(shell.view->findChildren<QWindow *>(QStringLiteral("settingsWindow")).size(), 1);
    }

    // The windows and dialogs that open on a command are made after the
    // first frame by themselves, hidden, for whatever looks for them later.
    void deferredWindowsAreMadeHidden()
    {
        Shell shell;
        for (const char *name : {"pluginManagerWindow", "ecuConsoleWindow", "luaEditorWindow", "firmwareUpdateWindow",
                                 "tuneCompareWindow", "tuningViewEditorWindow", "memoryAddressWindow",
                                 "packetSnifferWindow", "logRecordingDialog", "aboutDialog", "customChannelsDialog",
                                 "customChannelWizard", "shortcutDialog"}) {
            // Waits for creation that no command has asked for. The name is passed on as the
            // message, so a failure tells which window is missing.
            QTRY_VERIFY2(shell.find(QLatin1String(name)), name);
            QVERIFY2(!shell.find(QLatin1String(name))->property("visible").toBool(), name);
        }
    }

    void closeAllLeavesTheAppWindows()
    {
        Shell shell;
        // Five windows are opened, of which the request to close must take three and leave two.
        for (const char *command : {"console", "lua-editor", "compare-tunes", "firmware-update", "plugins"})
            emit shell.app().uiCommandRequested(QLatin1String(command));
        // The signal that closes the pop-outs also closes the tool windows listed next. The
        // firmware update and the plugin manager are not part of it and have to survive.
        emit shell.app().popoutsCloseRequested();
        for (const char *closed : {"ecuConsoleWindow", "luaEditorWindow", "tuneCompareWindow"})
            QTRY_VERIFY2(!shell.find(QLatin1String(closed))->property("visible").toBool(), closed);
        // Checked after the waits above, so events have been processed by now and a late close has
        // had a chance to show.
        for (const char *open : {"firmwareUpdateWindow", "pluginManagerWindow"})
            QVERIFY2(shell.find(QLatin1String(open))->property("visible").toBool(), open);
    }

    void exitClosesTheWindow()
    {
        Shell shell;
        // Without this check the final one would also pass for a window that was never shown.
        QVERIFY(shell.fixture.window->isVisible());
        emit shell.app().uiCommandRequested(QStringLiteral("exit"));
        QTRY_VERIFY(!shell.fixture.window->isVisible());
    }

    void userShortcutRunsItsEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("features");
        QTest::newRow("command") << "cmd:about" << QStringList{"about"};
        // Only the first colon separates the kind from the rest, so "cmd:a:b" runs the command
        // "a:b".
        QTest::newRow("command with a colon") << "cmd:a:b" << QStringList{"a:b"};
        QTest::newRow("unknown kind") << "tool:about" << QStringList{};
        QTest::newRow("no colon") << "about" << QStringList{};
        QTest::newRow("empty kind") << ":about" << QStringList{};
        // A navigation key needs a definition that has its target. With no project open nothing is
        // reported.
        QTest::newRow("navigation without a definition") << "nav:veTable" << QStringList{};
    }

    void userShortcutRunsItsEntry()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, features);
        Shell shell;
        // An entry that runs reports itself through featureUsed, so an empty list of features
        // stands for a key that was ignored.
        QSignalSpy used(&shell.app(), &AppController::featureUsed);
        // A QML function with untyped parameters takes them as QVariant, so the key has to be
        // passed as one for the call to be found.
        QVERIFY(QMetaObject::invokeMethod(shell.view, "runShortcut", Q_ARG(QVariant, key)));
        QStringList seen;
        for (const QList<QVariant> &call : used)
            seen << call.at(0).toString();
        QCOMPARE(seen, features);
    }

    void boundShortcutFiresOnlyWhileAProjectIsOpen()
    {
        Shell shell;
        QSignalSpy commands(&shell.app(), &AppController::uiCommandRequested);
        QVERIFY(openViewProject(shell.fixture, QStringLiteral("menus-ecu.ini")));
        shell.app().resolveSync(0);
        // setMenuShortcut() answers with a text, and an empty one means that the binding was
        // taken.
        QCOMPARE(shell.app().setMenuShortcut(QStringLiteral("cmd:about"), QStringLiteral("Ctrl+Alt+J")), QString());
        QQuickWindow *window = shell.fixture.window.get();
        window->requestActivate();
        // Key presses reach the shortcuts only in an active window, so the test waits for the
        // activation before the first press.
        QVERIFY(QTest::qWaitForWindowActive(window));

        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(commands.size(), 1);
        // The menus made again (as after a tune change) keep one binding.
        shell.app().rebuildMenus();
        // If the old binding stayed beside the new one, the key would be ambiguous or would fire
        // twice. Exactly one more command shows that the rebuild replaced it.
        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(commands.size(), 2);

        auto *capture = shell.find(QStringLiteral("shortcutDialog"));
        // While the dialog that records a shortcut is open, the combination must go to it and not
        // run the command it is bound to. The count therefore stays at 2.
        QVERIFY(QMetaObject::invokeMethod(capture, "open"));
        QTRY_VERIFY(capture->property("visible").toBool());
        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(QMetaObject::invokeMethod(capture, "close"));
        QTRY_VERIFY(!capture->property("visible").toBool());
        QCOMPARE(commands.size(), 2);

        // The binding belongs to the open project's menus. After closing it the same key does
        // nothing, so the count is still 2.
        shell.app().closeProject();
        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(commands.size(), 2);
    }

    void fixedShortcutsWorkWithoutAProject()
    {
        Shell shell;
        QSignalSpy used(&shell.app(), &AppController::featureUsed);
        QQuickWindow *window = shell.fixture.window.get();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QStringList seen;
        for (const QList<QVariant> &call : used)
            seen << call.at(0).toString();
        // Tests for the two features among those seen and not for an exact list, so other features
        // reported on the way do not matter.
        QVERIFY2(seen.contains(QStringLiteral("save-project")) && seen.contains(QStringLiteral("toggle-offline")),
                 qPrintable(seen.join(QLatin1Char(','))));
    }

    // Every shortcut the menus show works wherever the window's focus is:
    // Ctrl+O opens the tune import and Ctrl+R the restore points with the
    // table, the project explorer or an empty page focused.
    void menuShortcutsWorkWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("table") << "table";
        QTest::newRow("project explorer") << "tree";
        QTest::newRow("empty page") << "page";
    }
    void menuShortcutsWorkWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        Shell shell;
        QVERIFY(openViewProject(shell.fixture, QStringLiteral("menus-ecu.ini")));
        shell.app().resolveSync(0);
        QQuickWindow *window = shell.fixture.window.get();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Puts the focus on the item the row names and is used before each key, since the steps in
        // between can move it.
        const auto focusIt = [&] {
            QQuickItem *target = nullptr;
            if (focus == QLatin1String("table")) {
                shell.app().showView(QStringLiteral("table"));
                shell.app().tableEditor()->load(QStringLiteral("veTable1Tbl"));
                QTRY_VERIFY(shell.find<QQuickItem>(QStringLiteral("tableEditorView")));
                target = shell.find<QQuickItem>(QStringLiteral("tableEditorView"));
            } else if (focus == QLatin1String("tree")) {
                shell.app().showView(QStringLiteral("dashboard"));
                QTRY_VERIFY(shell.find<QQuickItem>(QStringLiteral("projectExplorerTree")));
                target = shell.find<QQuickItem>(QStringLiteral("projectExplorerTree"));
            } else {
                // An empty kind leaves the shell without a page, so the shell's own view takes the
                // focus.
                shell.app().showView(QString());
                target = shell.view;
            }
            QVERIFY(target);
            target->forceActiveFocus();
            // Proves the starting point. If the item refused the focus, the key would be tried
            // from somewhere else and the row would say nothing about its case.
            QVERIFY(target->hasActiveFocus());
        };
        QSignalSpy commands(&shell.app(), &AppController::uiCommandRequested);

        focusIt();
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("import-msq"));
        // The import dialog would otherwise stay open over the window and could take the next key
        // press.
        QVERIFY(QMetaObject::invokeMethod(shell.find(QStringLiteral("importMsqDialog")), "close"));

        // Also once the menus were made again, as after a tune change.
        shell.app().rebuildMenus();
        focusIt();
        QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
        // The restore points are a view and not a window, so this key is judged by the view kind
        // it leads to.
        QTRY_COMPARE(shell.app().viewKind(), QStringLiteral("restorepoints"));
    }

    // A menu's keys work before that menu was ever opened: the window's
    // menus make their rows only as they first open, and their keys, shown
    // or bound by the user, are bound apart from the rows.
    void menuKeysWorkBeforeTheirMenuOpens_data()
    {
        QTest::addColumn<QString>("binding");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("menu");
        QTest::newRow("the key a row shows") << "" << int(Qt::Key_O) << int(Qt::ControlModifier) << "import-msq"
                                             << "menuEntry:cmd:import-msq" << "Ctrl+O" << "&File";
        // The menu titles are matched with their mnemonic mark, so the "&" has to stand where the
        // menu bar has it.
        QTest::newRow("a key the user bound") << "Ctrl+Alt+J" << int(Qt::Key_J)
                                              << int(Qt::ControlModifier | Qt::AltModifier) << "about"
                                              << "menuEntry:cmd:about" << "Ctrl+Alt+J" << "Velm&ora";
    }
    void menuKeysWorkBeforeTheirMenuOpens()
    {
        QFETCH(QString, binding);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, command);
        QFETCH(QString, row);
        QFETCH(QString, shown);
        QFETCH(QString, menu);
        Shell shell;
        QVERIFY(openViewProject(shell.fixture, QStringLiteral("menus-ecu.ini")));
        shell.app().resolveSync(0);
        // Only the row with a binding of its own sets one. The name of the row without its first
        // part is the key of the entry: "menuEntry:cmd:about" gives "cmd:about".
        if (!binding.isEmpty())
            QCOMPARE(shell.app().setMenuShortcut(row.section(QLatin1Char(':'), 1), binding), QString());
        QQuickWindow *window = shell.fixture.window.get();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *bar = shell.find<QQuickItem>(QStringLiteral("appMenuBar"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->property("count").toInt() > 0);
        // Two frames and a round of events give any delayed making of rows its chance, so that the
        // absence checked next means something.
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.fixture.nextFrame());
        QCoreApplication::processEvents();
        QVERIFY(!shell.find(row));
        QObject *rowsMenu = nullptr;
        // The menus are searched through the menu bar's own list, since a menu that has not been
        // opened has no rows to find it by.
        for (const QVariant &each : bar->property("allMenus").toList()) {
            if (each.value<QObject *>()->property("title").toString() == menu)
                rowsMenu = each.value<QObject *>();
        }
        QVERIFY(rowsMenu);
        // Together with the failed search for the row this shows that the menu is still empty when
        // the key is pressed.
        QCOMPARE(rowsMenu->property("count").toInt(), 0);

        QSignalSpy commands(&shell.app(), &AppController::uiCommandRequested);
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).at(0).toString(), command);
        // The key has run the command without the menu's rows being made for it.
        QVERIFY(!shell.find(row));

        // Its row, made as the menu opens, shows the key.
        QVERIFY(QMetaObject::invokeMethod(rowsMenu, "open"));
        QTRY_VERIFY(shell.find(row));
        QCOMPARE(shell.find(row)->property("shortcutText").toString(), shown);
    }

    void errorDialogShowsOutsideTextLiterally()
    {
        Shell shell;
        // The title and the message hold markup that a rich text element would act on: it would
        // draw bold text and try to load the image. Shown literally, the text stays exactly as
        // given.
        const QString message = QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"><b>bad</b> & worse");
        emit shell.app().errorOccurred(QStringLiteral("Failed to open <i>project</i>"), message);
        auto *dialog = shell.find(QStringLiteral("errorDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *body = shell.find(QStringLiteral("errorDialogMessage"));
        auto *title = shell.find(QStringLiteral("errorDialogTitle"));
        QVERIFY(body && title);
        QCOMPARE(body->property("text").toString(), message);
        QCOMPARE(body->property("textFormat").toInt(), 0); // Text.PlainText
        QCOMPARE(title->property("textFormat").toInt(), 0);

        // A second error while the dialog is open replaces the text in it. The dialog stays open
        // and doesn't need to be closed first.
        emit shell.app().errorOccurred(QStringLiteral("Burn failed"), QStringLiteral("timeout"));
        QCOMPARE(body->property("text").toString(), QStringLiteral("timeout"));
        QVERIFY(dialog->property("opened").toBool());
    }

    // An open error dialog whose title and message wrap anew at every
    // interface size takes each new height once, without a binding loop.
    void errorDialogFollowsTheInterfaceSize()
    {
        Shell shell;
        // The guard puts the interface size back even when a failed check leaves the test early.
        // It is declared after the shell, so it runs while the shell still exists.
        const auto reset = qScopeGuard([&shell] { shell.fixture.services.theme.setUiScale(1.0); });
        emit shell.app().errorOccurred(QStringLiteral("The project could not be opened because its definition holds "
                                                      "no page and names no signature"),
                                       QStringLiteral("INI: not an ECU definition (no signature and no page): "
                                                      "/tmp/a folder of projects/p/mainController.ini, read whole"));
        auto *dialog = shell.find(QStringLiteral("errorDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The sizes jump up and down, and 2.0 and 0.75 each come twice, so the text wraps anew
        // from different starting heights. A binding loop is reported as a QML warning, which the
        // check at the end catches.
        for (const double size : {2.0, 0.75, 1.25, 2.0, 0.75, 1.0}) {
            shell.fixture.services.theme.setUiScale(size);
            QVERIFY(shell.fixture.nextFrame());
        }
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // The dialogs with standard buttons draw their title and button bars in
    // the theme's card colour, not the default palette's light window colour.
    void dialogBarsFollowTheTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("dialog");
        // Two themes and three dialogs give six rows, named like "errorDialog Dark".
        for (const char *theme : {"Dark", "Light"}) {
            for (const char *dialog : {"errorDialog", "aboutDialog", "packetDetails"})
                QTest::addRow("%s %s", dialog, theme) << QString::fromLatin1(theme) << QString::fromLatin1(dialog);
        }
    }

    void dialogBarsFollowTheTheme()
    {
        QFETCH(QString, theme);
        QFETCH(QString, dialog);
        Shell shell;
        shell.fixture.services.theme.setProperty("themeName", theme);
        QQuickWindow *window = shell.fixture.window.get();
        QObject *popup = nullptr;
        if (dialog == QLatin1String("errorDialog")) {
            emit shell.app().errorOccurred(QStringLiteral("Failed to open project"),
                                           QStringLiteral("INI: not an ECU definition (no signature and no page): /tmp/p/mainController.ini"));
            popup = shell.find(dialog);
        } else if (dialog == QLatin1String("aboutDialog")) {
            emit shell.app().uiCommandRequested(QStringLiteral("about"));
            popup = shell.find(dialog);
        } else {
            // This dialog lives in the packet sniffer's window. Both the window to grab and the
            // place to look for the dialog change, and the window gets the shell's size so that
            // the checks below hold for all three dialogs.
            emit shell.app().uiCommandRequested(QStringLiteral("packet-sniffer"));
            auto *sniffer = shell.find<QQuickWindow>(QStringLiteral("packetSnifferWindow"));
            QVERIFY(sniffer);
            QTRY_VERIFY(sniffer->isVisible());
            sniffer->resize(1280, 800);
            window = sniffer;
            popup = sniffer->findChild<QObject *>(dialog);
            QVERIFY(popup);
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        }
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *footer = popup->property("footer").value<QQuickItem *>();
        QVERIFY(footer && footer->isVisible() && footer->height() > 0);
        // Grabbing at once could catch a frame from before the dialog was drawn. Each try asks for
        // a repaint and waits up to two seconds for a frame to be shown, and qWaitFor repeats it
        // until one is.
        QVERIFY(QTest::qWaitFor([&] {
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            return frames.wait(2000);
        }));
        const QImage image = window->grabWindow();
        // The image is in device pixels. If the window had not taken the requested size, the
        // sample points below could fall on something else.
        QCOMPARE(image.size(), QSize(1280, 800) * window->devicePixelRatio());
        QDir().mkpath(QStringLiteral("grabs"));
        image.save(QStringLiteral("grabs/%1-%2.png").arg(dialog, theme.toLower()));
        const QColor card = shell.fixture.services.theme.property("cardBackground").value<QColor>();
        // Sample points are computed in logical pixels and multiplied by this to reach the image's
        // pixels: with a ratio of 2, the point (10, 700) is read at (20, 1400).
        const int scale = qRound(window->devicePixelRatio());
        // Left of the buttons, which sit at the right end of the bar.
        QList<QPointF> points{footer->mapToScene(QPointF(6, footer->height() / 2))};
        // A dialog may do without a title bar, so the second point is added only when there is
        // one. It is taken at the bar's right end, away from a title that starts at the left.
        auto *header = popup->property("header").value<QQuickItem *>();
        if (header && header->isVisible())
            points << header->mapToScene(QPointF(header->width() - 6, header->height() / 2));
        // QColor::name() gives red, green and blue only, so a difference in alpha does not count.
        for (const QPointF &point : points)
            QCOMPARE(image.pixelColor(point.toPoint() * scale).name(), card.name());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void searchResultMarkupShowsTitlesLiterally_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("markup");
        QTest::newRow("plain title") << "Fuel " << "VE" << " table"
                                     << "Fuel <b><font color=\"#FF6B6B\">VE</font></b> table";
        // Quotes are escaped along with the angle brackets, so no attribute can form in the
        // result. The only tags left are those that highlight the match.
        QTest::newRow("image tag in the title")
            << "<img src=\"http://127.0.0.1:9/a.png\">" << "ve" << ""
            << "&lt;img src=&quot;http://127.0.0.1:9/a.png&quot;&gt;<b><font color=\"#FF6B6B\">ve</font></b>";
        // The suffix already looks like an entity. Its "&" is escaped again, giving "&amp;amp;",
        // so the reader sees "&amp;" as the title has it.
        QTest::newRow("markup in the match") << "" << "</b><i>" << "&amp;"
                                             << "<b><font color=\"#FF6B6B\">&lt;/b&gt;&lt;i&gt;</font></b>&amp;amp;";
        // Null strings stand for parts that are not there. The test passes them on as undefined,
        // and they have to add nothing to the markup, not the word "undefined".
        QTest::newRow("missing parts") << QString() << "VE" << QString()
                                       << "<b><font color=\"#FF6B6B\">VE</font></b>";
    }

    void searchResultMarkupShowsTitlesLiterally()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, match);
        QFETCH(QString, suffix);
        QFETCH(QString, markup);
        QmlViewFixture fixture;
        // A small object around the script is enough to test it without the shell. Its markup
        // property is a binding, so it is worked out again whenever one of the three parts is set.
        QObject *object = fixture.create("import \"shell/TextMarkup.js\" as TextMarkup\n"
                                         "QtObject {\n"
                                         "    property var prefix\n"
                                         "    property var match\n"
                                         "    property var suffix\n"
                                         "    readonly property string markup: "
                                         "TextMarkup.highlighted(prefix, match, suffix, \"#FF6B6B\")\n"
                                         "}");
        QVERIFY2(object, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        // An invalid QVariant becomes undefined in QML, which differs from an empty string. The
        // markup is read only after all three parts are set, so results from the steps between do
        // not count.
        object->setProperty("prefix", prefix.isNull() ? QVariant() : QVariant(prefix));
        object->setProperty("match", match);
        object->setProperty("suffix", suffix.isNull() ? QVariant() : QVariant(suffix));
        QCOMPARE(object->property("markup").toString(), markup);
    }

    void mismatchDialogFollowsThePendingMismatch()
    {
        Shell shell;
        AppController &app = shell.app();
        app.setExpectedSignature(QStringLiteral("rusEFI 2024.01"));
        // The case of an ECU that gave no signature: the details say so in words, and there is
        // nothing to match a definition against, so that choice is disabled.
        app.setDetectedSignature(QString());
        app.setSignatureMismatchPending(true);
        auto *dialog = shell.find(QStringLiteral("signatureMismatchDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(shell.find(QStringLiteral("signatureMismatchDetails"))->property("text").toString(),
                 QStringLiteral("Project: rusEFI 2024.01\nECU: Signature unavailable"));
        QCOMPARE(shell.find(QStringLiteral("selectMatchingDefinition"))->property("enabled").toBool(), false);

        // The dialog follows the controller's state. When the mismatch is settled elsewhere, it
        // closes without a click.
        app.setSignatureMismatchPending(false);
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    void mismatchDialogChoosesADefinition()
    {
        Shell shell;
        AppController &app = shell.app();
        app.setDetectedSignature(QStringLiteral("rusEFI 2025.02"));
        app.setSignatureMismatchPending(true);
        auto *dialog = shell.find(QStringLiteral("signatureMismatchDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *select = shell.find(QStringLiteral("selectMatchingDefinition"));
        // Here a signature was detected, so choosing a definition is possible, unlike in the test
        // above.
        QVERIFY(select->property("enabled").toBool());
        QVERIFY(QMetaObject::invokeMethod(select, "clicked"));
        QCOMPARE(dialog->property("choosing").toBool(), true);

        auto *replace = shell.find(QStringLiteral("replaceDefinitionAndReconnect"));
        auto *path = shell.find(QStringLiteral("replacementIniPath"));
        // A path of spaces only counts as empty and leaves the replace button disabled.
        path->setProperty("text", QStringLiteral("   "));
        QCOMPARE(replace->property("enabled").toBool(), false);
        // Any other text enables the button. Whether the file exists is found out only when the
        // replacement is tried.
        path->setProperty("text", QStringLiteral("/nowhere/ecu.ini"));
        QCOMPARE(replace->property("enabled").toBool(), true);
        QVERIFY(QMetaObject::invokeMethod(replace, "clicked"));
        const QString failure = dialog->property("failure").toString();
        // The file does not exist, so the attempt has to leave a message in the dialog. The
        // wording is left open.
        QVERIFY(!failure.isEmpty());
        // Editing the path takes the message away, since it spoke of the path tried before.
        path->setProperty("text", QStringLiteral("/nowhere/other.ini"));
        QCOMPARE(dialog->property("failure").toString(), QString());

        app.setSignatureMismatchPending(false);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The dialog is used again for a new mismatch and has to start afresh: neither the
        // choosing step nor the path typed earlier may remain.
        app.setSignatureMismatchPending(true);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("choosing").toBool(), false);
        QCOMPARE(path->property("text").toString(), QString());
    }

    void frameFollowsTheProject()
    {
        Shell shell;
        // The toolbar is reached as the grandparent of one of its tabs. A change in how the tabs
        // are nested makes this point at another item.
        auto *toolbar = shell.find<QQuickItem>(QStringLiteral("mainViewTab:notes"))->parentItem()->parentItem();
        auto *explorer = shell.find<QQuickItem>(QStringLiteral("projectExplorerPane"));
        auto *menuBar = shell.find<QQuickItem>(QStringLiteral("appMenuBar"));
        QVERIFY(toolbar && explorer && menuBar);
        // Without a project only the menu bar is there, since the toolbar and the explorer have
        // nothing to work on.
        QVERIFY(!toolbar->isVisible());
        QVERIFY(!explorer->isVisible());
        QVERIFY(menuBar->isVisible());

        QVERIFY(openViewProject(shell.fixture, QStringLiteral("menus-ecu.ini")));
        shell.app().resolveSync(0);
        QCOMPARE(shell.app().viewKind(), QStringLiteral("dashboard"));
        QTRY_VERIFY(toolbar->isVisible());
        QVERIFY(explorer->isVisible());

        auto *notes = shell.find<QQuickItem>(QStringLiteral("mainViewTab:notes"));
        QVERIFY(QmlViewFixture::waitUntilClickable(shell.fixture.window.get(), notes));
        // A real click on the tab, sent to its centre in window coordinates, so it also shows that
        // nothing lies over the tab.
        QTest::mouseClick(shell.fixture.window.get(), Qt::LeftButton, {},
                          notes->mapToScene(QPointF(notes->width() / 2, notes->height() / 2)).toPoint());
        QCOMPARE(shell.app().viewKind(), QStringLiteral("notes"));
        // The explorer belongs to the tuning pages and gives its room to the notes.
        QVERIFY(!explorer->isVisible());

        shell.app().showView(QStringLiteral("dash"));
        QVERIFY(!toolbar->isVisible());
        QVERIFY(!menuBar->isVisible());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // The project explorer and the search box grow with the interface
    // size, as the names in them do; the width a tuner drags the explorer
    // to is kept as its width at 100 %, so it reads the same at every size.
    void explorerAndSearchGrowWithTheInterfaceSize()
    {
        Shell shell;
        QVERIFY(openViewProject(shell.fixture, QStringLiteral("menus-ecu.ini")));
        shell.app().resolveSync(0);
        auto *explorer = shell.find<QQuickItem>(QStringLiteral("projectExplorerPane"));
        auto *search = shell.find<QQuickItem>(QStringLiteral("searchBox"));
        QVERIFY(explorer && search);
        QTRY_VERIFY(explorer->isVisible() && explorer->width() > 0);
        // The width the controller keeps is the one at 100 %, so at this size it equals the pane's
        // real width.
        const double kept = shell.app().explorerPaneWidth();
        QTRY_COMPARE(explorer->width(), kept);
        const double searchAt100 = search->width();
        QVERIFY(searchAt100 > 0);

        shell.fixture.services.theme.setUiScale(1.5);
        QTRY_COMPARE(explorer->width(), kept * 1.5);
        QTRY_COMPARE(search->width(), searchAt100 * 1.5);
        // Only the pane on screen has grown. If the scaled width were stored, each change of the
        // interface size would be added to the one before.
        QCOMPARE(shell.app().explorerPaneWidth(), kept);

        // A drag at 150 %, then back to 100 %.
        QQmlExpression drag(qmlContext(explorer), explorer, QStringLiteral("SplitView.preferredWidth = 450"));
        drag.evaluate();
        QVERIFY2(!drag.hasError(), qPrintable(drag.error().toString()));
        QTRY_COMPARE(explorer->width(), 450.0);
        // The dragged width is divided by the interface size before it is kept: 450 / 1.5 = 300.
        QCOMPARE(shell.app().explorerPaneWidth(), 300.0);
        shell.fixture.services.theme.setUiScale(1.0);
        // Back at 100 % the pane shows the kept width itself, 300.
        QTRY_COMPARE(explorer->width(), 300.0);
        QCOMPARE(shell.app().explorerPaneWidth(), 300.0);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void searchShowsDefinitionTitlesLiterally()
    {
        Shell shell;
        QVERIFY(openViewProject(shell.fixture, QStringLiteral("markup-title-ecu.ini")));
        shell.app().resolveSync(0);
        auto *box = shell.find<QQuickItem>(QStringLiteral("searchBox"));
        QTRY_VERIFY(box && box->isVisible());
        box->forceActiveFocus();
        // Typed in small letters, while the title has "VE": the search ignores case, and the
        // result keeps the spelling of the definition.
        QTest::keyClick(shell.fixture.window.get(), Qt::Key_V);
        QTest::keyClick(shell.fixture.window.get(), Qt::Key_E);
        QCOMPARE(shell.app().searchText(), QStringLiteral("ve"));

        auto *name = shell.find<QQuickItem>(QStringLiteral("searchResultName"));
        QTRY_VERIFY(name && name->isVisible());
        // The title's own tags appear escaped, and the match inside them is still highlighted. The
        // highlight is the only markup the text element gets to act on.
        QCOMPARE(name->property("text").toString(),
                 QStringLiteral("&lt;img src='http://127.0.0.1:9/a.png'&gt;&lt;b&gt;"
                                "<b><font color=\"#FF6B6B\">VE</font></b>&lt;/b&gt; &amp; fuel"));

        auto *row = shell.find<QQuickItem>(QStringLiteral("searchResult:0"));
        QVERIFY(QmlViewFixture::waitUntilClickable(shell.fixture.window.get(), row));
        QTest::mouseClick(shell.fixture.window.get(), Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        // Choosing a result ends the search: the text goes in the controller and in the box, and
        // the table opens in its panel.
        QCOMPARE(shell.app().searchText(), QString());
        QCOMPARE(box->property("text").toString(), QString());
        QCOMPARE(shell.app().textViewKind(), QStringLiteral("table"));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // A definition dialog opened on the dashboard from the search box or a
    // menu takes the focus, and Escape closes it as its ✕ does; after the
    // focus went elsewhere, a click on the panel brings it back.
    void openedPanelTakesTheFocus_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void openedPanelTakesTheFocus()
    {
        QFETCH(QString, theme);
        Shell shell;
        shell.fixture.services.theme.setThemeName(theme);
        QVERIFY(openViewProject(shell.fixture, QStringLiteral("menus-ecu.ini")));
        shell.app().resolveSync(0);
        QQuickWindow *window = shell.fixture.window.get();
        // Clicks the given point of an item, or its centre when the default of -1 is left. Waiting
        // until the item can be clicked matters for pop-ups, which may not be in place when they
        // are found.
        const auto click = [&](QQuickItem *item, QPointF at = {-1, -1}) {
            QVERIFY(QmlViewFixture::waitUntilClickable(window, item));
            if (at.x() < 0)
                at = QPointF(item->width() / 2, item->height() / 2);
            QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
        };

        // From the search box.
        auto *box = shell.find<QQuickItem>(QStringLiteral("searchBox"));
        QTRY_VERIFY(box && box->isVisible());
        box->forceActiveFocus();
        for (const Qt::Key key : {Qt::Key_L, Qt::Key_I, Qt::Key_M})
            QTest::keyClick(window, key);
        QTRY_VERIFY(shell.find<QQuickItem>(QStringLiteral("searchResult:0")));
        click(shell.find<QQuickItem>(QStringLiteral("searchResult:0")));
        QCOMPARE(shell.app().textViewParam().value(QStringLiteral("id")).toString(), QStringLiteral("limitsDialog"));
        auto *content = shell.find<QQuickItem>(QStringLiteral("textViewContent"));
        QVERIFY(content);
        QTRY_VERIFY(content->hasActiveFocus());
        // The search box has to let go of the focus, otherwise the Escape below would go to it and
        // not to the panel.
        QVERIFY(!box->hasActiveFocus());
        QVERIFY(shell.fixture.nextFrame());
        const QString grabs = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs"));
        QDir().mkpath(grabs);
        QVERIFY(window->grabWindow().save(
            QDir(grabs).filePath(QStringLiteral("panel-from-search-%1.png").arg(theme.toLower()))));
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(shell.app().textViewKind(), QString());

        // From a menu of the menu bar.
        auto *spark = shell.find<QQuickItem>(QStringLiteral("appMenuButton:&Spark"));
        QVERIFY(spark);
        click(spark);
        QObject *sparkMenu = spark->property("menu").value<QObject *>();
        QVERIFY(sparkMenu);
        QTRY_VERIFY(sparkMenu->property("opened").toBool());
        QQuickItem *entry = nullptr;
        // The menu's itemAt() is called through the meta-object system, as the menu is known here
        // only as a QObject. The entry's name is checked next, so a changed order of the entries
        // fails there and not at the click.
        QVERIFY(QMetaObject::invokeMethod(sparkMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 0)));
        QVERIFY(entry);
        QCOMPARE(entry->objectName(), QStringLiteral("menuEntry:nav:launchDialog"));
        click(entry);
        QCOMPARE(shell.app().textViewParam().value(QStringLiteral("id")).toString(), QStringLiteral("launchDialog"));
        QTRY_VERIFY(content->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(shell.app().textViewKind(), QString());

        // The focus taken away, then a click on the panel's body.
        shell.app().navigate(QStringLiteral("limitsDialog"));
        QTRY_VERIFY(content->hasActiveFocus());
        box->forceActiveFocus();
        // With the focus in the search box, Escape must not close the panel. This also makes sure
        // that the panel is still there to be clicked.
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(shell.app().textViewKind(), QStringLiteral("dialog"));
        auto *host = shell.find<QQuickItem>(QStringLiteral("textViewHost"));
        // The point is 20 pixels above the lower edge of the panel, so the click lands on its body
        // and not on what the dialog shows further up.
        click(host, QPointF(host->width() / 2, host->height() - 20));
        QTRY_VERIFY(content->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(shell.app().textViewKind(), QString());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // The demonstration definition with twelve more copies of its warm-up
    // curve, "Warm-up Enrichment 1" to 12: more results than the search
    // pop-up shows at once.
    static QString demoWithManyCurves(const QString &folder)
    {
        QFile demo(QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini"));
        if (!demo.open(QIODevice::ReadOnly))
            return {};
        QByteArray text = demo.readAll();
        const QByteArray first = "   curve = warmupCurve, \"Warm-up Enrichment\"\n";
        // The line has to match the demonstration file to the last space. If that file changes it,
        // an empty path comes back, as it does when reading or writing fails.
        const qsizetype at = text.indexOf(first);
        if (at < 0)
            return {};
        // The copies share the bins and the values of the original curve and differ only in
        // identifier and title, so the definition needs no further constants for them.
        const QByteArray body = "      columnLabel = \"Coolant\", \"Enrichment\"\n      xAxis       = -40, 120, 9\n"
                                "      yAxis       = 100, 200, 6\n      xBins       = wueCltBins, coolant\n"
                                "      yBins       = wueRates\n\n";
        QByteArray copies;
        // Twelve copies and the original give 13 titles with "Warm-up", more than the ten results
        // the test takes to fit the pop-up.
        for (int i = 1; i <= 12; ++i)
            copies += "   curve = warmupCurve" + QByteArray::number(i) + ", \"Warm-up Enrichment "
                      + QByteArray::number(i) + "\"\n" + body;
        text.insert(at, copies);
        const QString path = QDir(folder).filePath(QStringLiteral("many-curves.ini"));
        QFile out(path);
        // The written length is compared so that a partly written file is not used. The file is
        // closed as the function returns, before anyone opens it by the path.
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            return {};
        return path;
    }

    // A status line cut at the window's edge reads whole in a tool tip
    // under the pointer; a line that fits has none.
    void aCutStatusLineReadsWhole()
    {
        QmlViewFixture fixture;
        // Only the status bar is shown, in a window narrow enough for the note below to be cut.
        QQuickItem *bar = fixture.show("MainStatusBar { }", QSize(420, 22));
        QVERIFY2(bar, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QQuickItem *line = QmlViewFixture::findItem(bar, QStringLiteral("statusLine"));
        QVERIFY(line);
        const QString note = QStringLiteral("Imported 12 field(s). Minimum Cam angle: 240 is above its storage "
                                            "maximum 127.5; 127.5 kept. Maximum Cam angle: 300 is above its storage "
                                            "maximum 127.5; 127.5 kept.");
        fixture.services.app.setStatusMessage(note);
        QVERIFY(fixture.nextFrame());
        // The condition for the rest of the test: if the line were wide enough, a missing tool tip
        // would be right.
        QVERIFY(line->property("truncated").toBool());
        const QPointF middle = line->mapToScene(QPointF(line->width() / 2, line->height() / 2));
        QTest::mouseMove(fixture.window.get(), middle.toPoint());
        // ToolTip is an attached property. QQmlProperty needs the QML context of the line to know
        // the name, which a plain property() call cannot resolve.
        const QQmlProperty shown(line, QStringLiteral("ToolTip.visible"), qmlContext(line));
        const QQmlProperty text(line, QStringLiteral("ToolTip.text"), qmlContext(line));
        QTRY_VERIFY(shown.read().toBool());
        QCOMPARE(text.read().toString(), note);
        // The tip wraps within the window, so its last words are in sight.
        auto *tip = fixture.engine.property("_q_QQuickToolTip").value<QObject *>();
        QVERIFY(tip);
        QVERIFY(fixture.nextFrame());
        auto *tipText = tip->property("contentItem").value<QQuickItem *>();
        QVERIFY(tipText && tipText->parentItem());
        // The parent of the text is the pop-up's own item, so its padding and background are
        // measured too and not the words alone.
        const QRectF drawn = tipText->parentItem()->mapRectToScene(
            QRectF(0, 0, tipText->parentItem()->width(), tipText->parentItem()->height()));
        QVERIFY2(drawn.left() >= 0 && drawn.right() <= fixture.window->width(),
                 qPrintable(QStringLiteral("tip from %1 to %2 in %3")
                                .arg(drawn.left())
                                .arg(drawn.right())
                                .arg(fixture.window->width())));
        // More than one line shows that the text was wrapped. A tip of one line within the window
        // would have to be cut.
        QVERIFY(tipText->property("lineCount").toInt() > 1);

        fixture.services.app.setStatusMessage(QStringLiteral("Ready"));
        QVERIFY(fixture.nextFrame());
        // The pointer has not moved, so it is the shorter text alone that takes the tip away.
        QTRY_VERIFY(!shown.read().toBool());
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
    }

    void searchResultsReadWhole_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("firstPlace");
        const QString demo = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
        // Found in the titles: the titles alone.
        QTest::newRow("title") << demo << "ign" << QString();
        // Found in the identifiers only: each under its title, with where
        // the menus open it, never the identifier.
        QTest::newRow("identifier") << demo << "tbl" << "Fuel \u203a VE Table";
        // More results than the pop-up holds: a scroll bar beside the rows.
        QTest::newRow("many results") << QStringLiteral("many curves") << "warm" << QString();
    }

    // The pop-up's rows at 1280x800: each type whole, left of the scroll
    // bar; the title the definition gives, and its menu path under it only
    // when the text was found in the identifier alone.
    void searchResultsReadWhole()
    {
        QFETCH(QString, definition);
        QFETCH(QString, needle);
        QFETCH(QString, firstPlace);
        Shell shell;
        // The definition for this row is written into the shell's temporary home, which exists
        // only now. The words in the data table merely mark the row.
        if (definition == QLatin1String("many curves"))
            definition = demoWithManyCurves(shell.fixture.home.path());
        const QString folder = QDir(shell.fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        QVERIFY(shell.app().createProject(QStringLiteral("Search"), folder, QString(), definition,
                                          {{QStringLiteral("protocol"), QStringLiteral("Mock")}}));
        // Opening is finished in one of two ways: the connection is up, or the program waits for a
        // choice about syncing, which the next call settles. Connecting can be slow, hence the
        // longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(shell.app().connectionStatus() == QLatin1String("Connected") || shell.app().syncPending(),
                                 15000);
        shell.app().resolveSync(0);
        auto *box = shell.find<QQuickItem>(QStringLiteral("searchBox"));
        QTRY_VERIFY(box && box->isVisible());
        box->forceActiveFocus();
        // Each letter is sent as a key press of one byte, so the search texts in the table have to
        // stay within Latin-1.
        for (const QChar letter : needle)
            QTest::keyClick(shell.fixture.window.get(), letter.toLatin1());
        QCOMPARE(shell.app().searchText(), needle);
        QTRY_VERIFY(shell.find<QQuickItem>(QStringLiteral("searchResult:0")));
        QVERIFY(shell.fixture.nextFrame());

        auto *list = shell.find<QQuickItem>(QStringLiteral("searchResults"));
        QVERIFY(list);
        const auto sceneRect = [](const QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF listArea = sceneRect(list);
        // Starts at the list's right edge, so without a scroll bar the rows are measured against
        // that edge. A visible bar moves the limit to its own left side.
        double barLeft = listArea.right();
        for (QQuickItem *child : list->childItems()) {
            // The class of the scroll bar is private to Qt, so it is recognised by its name and
            // not by a cast.
            if (child->inherits("QQuickScrollBar") && child->isVisible())
                barLeft = std::min(barLeft, sceneRect(child).left());
        }
        // Makes sure that the row meant for a long list really has one. Otherwise the scroll bar
        // check below would be passed over without notice.
        if (QByteArrayView(QTest::currentDataTag()) == "many results")
            QVERIFY2(shell.app().searchResults().size() > 10, "the list is not longer than the pop-up");
        if (shell.app().searchResults().size() > 10)
            QVERIFY2(barLeft < listArea.right(), "no scroll bar beside a long list");
        const QString grabs = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs"));
        QDir().mkpath(grabs);
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            shell.fixture.services.theme.setThemeName(theme);
            QVERIFY(shell.fixture.nextFrame());
            QVERIFY(shell.fixture.window->grabWindow().save(
                QDir(grabs).filePath(QStringLiteral("search-results-%1-%2.png").arg(needle, theme))));
        }
        // At most eight rows are looked at, fewer than the ten taken to fit, so they are in sight
        // without scrolling.
        for (int i = 0; i < 8 && i < shell.app().searchResults().size(); ++i) {
            auto *row = shell.find<QQuickItem>(QStringLiteral("searchResult:%1").arg(i));
            QVERIFY(row);
            auto *type = QmlViewFixture::findItem(row, QStringLiteral("searchResultType"));
            QVERIFY(type);
            const QRectF typeArea = sceneRect(type);
            // The half pixel allows for rounding in the layout.
            QVERIFY2(typeArea.right() <= barLeft + 0.5,
                     qPrintable(QStringLiteral("row %1: \"%2\" ends at %3, under the scroll bar from %4")
                                    .arg(i).arg(type->property("text").toString()).arg(typeArea.right()).arg(barLeft)));
        }
        auto *place = QmlViewFixture::findItem(shell.find<QQuickItem>(QStringLiteral("searchResult:0")),
                                               QStringLiteral("searchResultPlace"));
        // The place is shown only when the identifier alone matched. For a match in the title the
        // item exists but stays hidden.
        QCOMPARE(place->isVisible(), !firstPlace.isEmpty());
        if (!firstPlace.isEmpty())
            QCOMPARE(place->property("text").toString(), firstPlace);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void shellInTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }

    void shellInTheme()
    {
        QFETCH(QString, theme);
        Shell shell;
        shell.fixture.services.theme.setProperty("themeName", theme);
        shell.app().showView(QStringLiteral("welcome"));
        QQuickWindow *window = shell.fixture.window.get();
        // The page has to be there before the grab, or the samples would show an empty shell that
        // has the same background.
        QTRY_VERIFY(shell.page());
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        QDir().mkpath(QStringLiteral("grabs"));
        image.save(QStringLiteral("grabs/mainview-%1.png").arg(theme.toLower()));
        const QColor background = shell.fixture.services.theme.property("appBackground").value<QColor>();
        const int scale = qRound(window->devicePixelRatio());
        // Three spots where the welcome page leaves the background bare: near the left edge, at
        // the top centre and near the lower right corner. They are logical coordinates for a
        // 1280x800 window, scaled to the image's pixels, so anything new drawn at one of them
        // fails the test.
        for (const QPoint point : {QPoint(4, 200), QPoint(640, 100), QPoint(1270, 700)})
            QCOMPARE(image.pixelColor(point * scale).name(), background.name());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }
};

QTEST_MAIN(TestMainView)
#include "tst_mainview.moc"
