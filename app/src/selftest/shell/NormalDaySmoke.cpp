/*
 * Plays a scripted series of open, connect, browse and close steps against the running
 * application, stopping at the first failure. NormalDay first creates its projects in a temporary
 * folder, then works through a table of days, each of which opens a project, optionally connects,
 * opens views, switches themes and closes again. Steps act through commands and clicks, then let
 * the interface settle before the state is tested. The total of QML warnings is judged once, after
 * the last step. The destructor restores the settings and closes a leftover project while its
 * folder still exists.
 */
#include "selftest/shell/NormalDaySmoke.h"

#include "appcontroller/AppController.h"
#include "selftest/UiDriver.h"
#include "startup/ThemeController.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace {

// Upper limits for the waits, in milliseconds; a wait ends as soon as its condition holds.
constexpr qint64 kOpenBoundMs = 20000;
constexpr qint64 kConnectBoundMs = 20000;
// Must match the number of definitions given and the project indexes 0 to 2 used in the table of
// days.
constexpr int kProjects = 3;

HelperSet normalDayHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 200;
    set.afterClickMs = 150;
    // Put in front of failure texts, so a failed run can be told from the "passed" line that run()
    // prints itself.
    set.failurePrefix = "normal day: FAIL ";
    return set;
}

// How a project of the day is opened.
enum class OpenedBy { Chooser, RecentRow, Continue };

// A definition's table that the day opens, the first of these it holds.
const QStringList &dayTables()
{
    static const QStringList tables{QStringLiteral("veTableTbl"), QStringLiteral("veTbl"),
                                    QStringLiteral("veTable1Tbl")};
    return tables;
}

// Depth-first search that returns the first visible match, or null. A hidden item ends its whole
// branch, so controls of a closed popup aren't found even when they still exist.
QQuickItem *shownBelow(QQuickItem *root, const std::function<bool(QQuickItem *)> &test)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (test(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = shownBelow(child, test))
            return found;
    }
    return nullptr;
}

// One run of the scenario. It borrows the controller, the theme and the warning counter from the
// context, which must outlive it, and owns the temporary folder. Copying is disabled because a
// copy would repeat the cleanup.
class NormalDay
{
public:
    explicit NormalDay(SmokeContext &context)
        : m_app(context.app), m_theme(context.theme), m_warnings(context.qmlWarnings), m_driver(normalDayHelpers())
    {
    }
    NormalDay(const NormalDay &) = delete;
    NormalDay &operator=(const NormalDay &) = delete;
    ~NormalDay()
    {
        m_app.setUsePopoutsOnly(false);
        m_theme.setThemeName(QStringLiteral("Dark"));
        // Closes a project only if it lies in the temporary folder, so one opened from elsewhere
        // is left alone. This body runs before the members are destroyed, so the project is closed
        // before QTemporaryDir deletes its files.
        if (m_app.hasProject() && m_app.projectManager().projectPath.startsWith(m_folder.path()))
            m_app.closeProject();
    }

    bool run()
    {
        if (!makeProjects())
            return false;
        themes(QStringLiteral("on the welcome page"));
        // Day 1 through File > Open on the built-in simulator, day 2 from
        // the recent list on the TCP simulator with pop-outs, day 3 from the
        // recent list offline, then Continue reopens it.
        const struct {
            OpenedBy by;
            bool connect;
            bool popouts;
            // Index into m_projects. The last two rows share index 2 because Continue is expected
            // to reopen the project closed just before it.
            int project;
        } days[] = {{OpenedBy::Chooser, true, false, 0},
                    {OpenedBy::RecentRow, true, true, 1},
                    {OpenedBy::RecentRow, false, false, 2},
                    {OpenedBy::Continue, false, true, 2}};
        for (const auto &day : days) {
            if (!open(day.by, m_projects[day.project]))
                return false;
            if (day.connect && !connect())
                return false;
            // Set before the views open, since the mode decides how navigate shows tables and
            // dialogs.
            m_app.setUsePopoutsOnly(day.popouts);
            openViews();
            themes(QStringLiteral("with %1 open").arg(QFileInfo(m_projects[day.project]).fileName()));
            // The views are still open at this point on purpose: closing the project underneath
            // them is what is being exercised.
            m_app.runCommand(QStringLiteral("close-project"));
            m_driver.settle();
            if (m_app.hasProject())
                return fail(QStringLiteral("Close Project left %1 open").arg(m_app.projectName()));
            themes(QStringLiteral("after closing %1").arg(QFileInfo(m_projects[day.project]).fileName()));
        }
        m_app.setUsePopoutsOnly(false);
        m_app.runCommand(QStringLiteral("new-project"));
        m_driver.settle();
        themes(QStringLiteral("in the new project wizard"));
        m_app.showView(QStringLiteral("welcome"));
        m_driver.settle();
        // m_warnings is a reference, so this reads the count as it stands now, with everything the
        // steps above added.
        if (m_warnings > 0)
            return fail(QStringLiteral("%1 warning(s) on standard error").arg(m_warnings));
        std::fprintf(stderr, "normal day: three projects opened by File > Open, the recent list and Continue, on the "
                             "built-in and the TCP simulator and offline, with tool windows and pop-outs open at each "
                             "close, and Dark and Light from Preferences between them, passed\n");
        return true;
    }

private:
    bool fail(const QString &why) const
    {
        m_driver.reportFailure(why);
        return false;
    }

    // Creates the projects and closes each again, leaving none open and their paths in m_projects
    // in the order of the definitions.
    bool makeProjects()
    {
        // Paths are separated by colons and empty parts are dropped, so "a:b:c:" still gives
        // three.
        const QStringList definitions =
            qEnvironmentVariable("VL_NORMAL_DAY_DEFINITIONS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        // Gives 0 when the variable is unset or isn't a number, so the test for a positive port
        // covers both cases.
        const int port = qEnvironmentVariableIntValue("VL_NORMAL_DAY_PORT");
        if (definitions.size() != kProjects || port <= 0)
            return fail(QStringLiteral("needs three definitions in VL_NORMAL_DAY_DEFINITIONS and the TCP "
                                       "simulator of the second in VL_NORMAL_DAY_PORT"));
        if (!m_folder.isValid())
            return fail(QStringLiteral("no folder for the projects"));
        if (m_app.hasProject())
            m_app.closeProject();
        // The second project, index 1, talks to the TCP simulator on the local machine; the others
        // use the Mock protocol. All start offline, so creating them opens no connection, and
        // connect() lifts that later.
        for (int i = 0; i < kProjects; ++i) {
            QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                   {QStringLiteral("workOffline"), true}};
            if (i == 1)
                connection = {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                              {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("tcpPort"), port},
                              {QStringLiteral("workOffline"), true}};
            if (!m_app.createProject(QStringLiteral("Day%1").arg(i + 1), m_folder.path(), QString(), definitions[i],
                                     connection, {}))
                return fail(QStringLiteral("could not create a project on ") + definitions[i]);
            // Read while the project is still open, because the manager's path belongs to the
            // current project. open() later compares against this exact string.
            m_projects << m_app.projectManager().projectPath;
            m_driver.settle();
            m_app.closeProject();
        }
        m_driver.settle();
        return true;
    }

    // Finds the main window through the welcome view inside it; null when that item isn't found,
    // which open() reports as a failure.
    QQuickWindow *mainWindow() const
    {
        QQuickItem *welcome = m_driver.findItemInWindows(QStringLiteral("welcomeView"));
        return welcome ? welcome->window() : nullptr;
    }

    // Light and Dark from Preferences, then Preferences closed.
    void themes(const QString &where)
    {
        m_app.runCommand(QStringLiteral("app-settings"));
        m_driver.settle();
        // Two full rounds, so each switch direction is taken at least once whatever the starting
        // theme, and the run goes on in Dark.
        for (const char *name : {"Light", "Dark", "Light", "Dark"}) {
            m_theme.setThemeName(QString::fromLatin1(name));
            m_driver.settle();
        }
        if (QQuickWindow *settings = UiDriver::findWindow(QStringLiteral("settingsWindow")))
            settings->close();
        m_driver.settle();
        std::fprintf(stderr, "normal day: themes %s\n", where.toLocal8Bit().constData());
    }

    // Asks for the project in the given way, then waits for it to appear. A successful click
    // proves only that the request was made; the checks after the wait decide.
    bool open(OpenedBy by, const QString &path)
    {
        QQuickWindow *window = mainWindow();
        if (!window)
            return fail(QStringLiteral("no welcome page before opening ") + path);
        bool asked = false;
        if (by == OpenedBy::Chooser)
            asked = openThroughChooser(window, path);
        else if (by == OpenedBy::RecentRow)
            asked = m_driver.clickNamedItem(QStringLiteral("recentProject:") + path);
        else
            asked = m_driver.clickNamedItem(QStringLiteral("welcomeContinue"));
        if (!asked)
            return fail(QStringLiteral("could not ask to open ") + path);
        QElapsedTimer timer;
        timer.start();
        // The result of the wait is ignored because the test below covers a timeout as well as the
        // wrong project being opened.
        UiDriver::waitUntil(timer, [&] {
            m_driver.waitMs(20);
            return m_app.hasProject();
        }, kOpenBoundMs);
        m_driver.settle();
        if (!m_app.hasProject() || m_app.projectManager().projectPath != path)
            return fail(QStringLiteral("%1 did not open").arg(path));
        return true;
    }

    // Opens the project through the file chooser as a user would. Returns false when the dialog,
    // its Open button or the project's row can't be found or clicked, and open() turns that into
    // the message.
    bool openThroughChooser(QQuickWindow *window, const QString &path)
    {
        QObject *chooser = window->findChild<QObject *>(QStringLiteral("openProjectDialog"));
        if (!chooser)
            return false;
        // Set before the chooser opens, so that its list shows the folder holding the project
        // file.
        chooser->setProperty("currentFolder", QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        m_app.runCommand(QStringLiteral("open-project"));
        QQuickItem *button = nullptr;
        QElapsedTimer timer;
        timer.start();
        UiDriver::waitUntil(timer, [&] {
            m_driver.waitMs(20);
            // Popups are placed beside the content item, not inside it, so the search starts one
            // level higher when there is a parent.
            QQuickItem *root = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                                   : window->contentItem();
            QQuickItem *list = shownBelow(root, [](QQuickItem *i) { return i->objectName() == u"fileDialogListView"; });
            // The search for "Open" starts at the parent of the file list, so a button with the
            // same text elsewhere in the window isn't taken.
            button = list ? shownBelow(list->parentItem(), [](QQuickItem *i) {
                return i->inherits("QQuickAbstractButton") && i->property("text").toString() == u"Open";
            })
                          : nullptr;
            return button != nullptr;
        }, kOpenBoundMs);
        if (!button)
            return false;
        themes(QStringLiteral("with the file chooser open"));
        // The project's file in the chooser's list, clicked, then Open.
        QQuickItem *root = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                               : window->contentItem();
        const QUrl file = QUrl::fromLocalFile(path);
        // Looked up after the theme changes, as list rows can be recreated. The row is matched by
        // its file URL, not by its shown text.
        QQuickItem *row = shownBelow(root, [&](QQuickItem *i) {
            return i->objectName().startsWith(u"fileDialogDelegate") && i->property("file").toUrl() == file;
        });
        if (!row || !m_driver.clickItemAt(row, Qt::LeftButton, 0.5, 0.5))
            return false;
        m_driver.settle();
        return m_driver.clickItemAt(button, Qt::LeftButton, 0.5, 0.5);
    }

    // Goes online and waits up to kConnectBoundMs. The offline flag has to be cleared first
    // because every project was created with it set.
    bool connect()
    {
        m_app.setWorkOffline(false);
        m_app.startConnection();
        QElapsedTimer timer;
        timer.start();
        if (!UiDriver::waitUntil(timer, [&] {
                m_driver.waitMs(20);
                // The wait polls the state instead of a signal, with waitMs giving the application
                // time between two looks.
                return isConnected(m_app);
            }, kConnectBoundMs))
            return fail(QStringLiteral("%1 did not connect: %2").arg(m_app.projectName(), m_app.connectionStatus()));
        m_driver.settle();
        return true;
    }

    // The dashboard, a table, a dialog and the tool windows a tuner keeps
    // open while closing the project.
    void openViews()
    {
        m_app.showView(QStringLiteral("dashboard"));
        m_driver.settle();
        const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
        // Opens the first listed table that the definition holds and stops there. If it holds
        // none, no table is opened and the day goes on.
        for (const QString &table : dayTables()) {
            if (definition && definition->Tables.find(table)) {
                m_app.navigate(table);
                break;
            }
        }
        m_app.navigate(QStringLiteral("std_realtime"));
        m_driver.settle();
        // These windows are left open for the close that follows in run().
        for (const char *command : {"compare-tunes", "lua-editor", "console", "plugins", "math-channels",
                                    "open-datalog-viewer"}) {
            m_app.runCommand(QString::fromLatin1(command));
            m_driver.settle();
        }
    }

    AppController &m_app;
    ThemeController &m_theme;
    int &m_warnings;
    UiDriver m_driver;
    // Removed with its contents when the object is destroyed.
    QTemporaryDir m_folder;
    QStringList m_projects;
};

} // namespace

bool normalDaySmoke(SmokeContext &context)
{
    NormalDay day(context);
    return day.run();
}
