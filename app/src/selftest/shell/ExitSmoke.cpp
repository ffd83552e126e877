/*
 * Brings the program into a connected state, opens and closes two tool windows, and then runs the
 * exit command. ExitRun performs the steps in order and stops at the first failure, while
 * WindowWatch counts the windows independently from the application's event stream. Waits go
 * through waitFor(), which keeps events running up to a time bound. The exit command comes last,
 * and its effect is not checked here.
 */
#include "selftest/shell/ExitSmoke.h"

#include "appcontroller/AppController.h"
#include "plugins/PluginManager.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSet>
#include <QWindow>

#include <utility>

namespace {

constexpr qint64 kWindowBoundMs = 5000;

HelperSet exitHelpers()
{
    HelperSet set = standardHelpers("exit");
    set.findVisibleOnly = false;
    return set;
}

// Watches, from outside the steps that open and close them, which of the
// named windows were shown and later hidden.
class WindowWatch : public QObject
{
public:
    // A filter on the application object sees the events of other objects without being installed
    // on each window, so windows created later are covered too.
    explicit WindowWatch(QStringList names) : m_names(std::move(names)) { qApp->installEventFilter(this); }
    ~WindowWatch() override { qApp->removeEventFilter(this); }

    int openedAndClosed() const
    {
        int count = 0;
        // Names are counted, not events: a window shown and hidden twice still adds one, and one
        // that was shown but never hidden adds nothing.
        for (const QString &name : m_names)
            count += m_shown.contains(name) && m_hidden.contains(name) ? 1 : 0;
        return count;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        // Show and hide events also reach objects that are not windows; the cast and the name test
        // leave only the watched ones.
        const auto *window = qobject_cast<QWindow *>(object);
        if (!window || !m_names.contains(window->objectName()))
            return false;
        if (type == QEvent::Show)
            m_shown.insert(window->objectName());
        else if (m_shown.contains(window->objectName()))
            m_hidden.insert(window->objectName());
        // Returning false lets the event travel on to its receiver; the watch observes and never
        // blocks.
        return false;
    }

private:
    QStringList m_names;
    QSet<QString> m_shown;
    QSet<QString> m_hidden;
};

class ExitRun
{
public:
    explicit ExitRun(SmokeContext &context)
        : m_app(context.app), m_plugins(context.plugins), m_ini(context.iniPath), m_driver(exitHelpers())
    {
    }

    bool run()
    {
        // The order matters: the connection needs the project, and the plug-in is started only
        // once the connection stands.
        if (!openProject() || !connect() || !startPlugin())
            return false;
        const std::pair<const char *, const char *> tools[] = {{"firmware-update", "firmwareUpdateWindow"},
                                                               {"lua-editor", "luaEditorWindow"}};
        QStringList names;
        for (const auto &tool : tools)
            names << QString::fromLatin1(tool.second);
        // The watch must exist before the first window opens, or its show event would be missed
        // and the count would fall short.
        WindowWatch watch(names);
        for (const auto &[command, window] : tools) {
            if (!openAndClose(QString::fromLatin1(command), QString::fromLatin1(window)))
                return false;
        }
        QQuickWindow *main = UiDriver::findWindow(QStringLiteral("velmoraMainWindow"));
        if (!main || !main->isVisible())
            return fail(QStringLiteral("the main window is not shown"));
        // openAndClose() has already checked each window, so this count confirms the same from the
        // events: with both windows seen, 2 must equal the two names.
        const int seen = watch.openedAndClosed();
        if (seen != names.size())
            return fail(QStringLiteral("%1 of %2 tool windows were opened and closed").arg(seen).arg(names.size()));
        // Checked after both windows have closed, so a connection lost at that point fails the run
        // before Exit is chosen.
        if (!isConnected(m_app))
            return fail(QStringLiteral("the connection did not last while the tool windows were open"));
        smokeLine(QStringLiteral("exit: PASS %1 tool windows opened and closed while connected").arg(seen));
        // Written before the command, so that the line is out even if the command starts the end
        // of the program at once.
        smokeLine(QStringLiteral("exit: File \u2192 Exit chosen"));
        m_app.runCommand(QStringLiteral("exit"));
        return true;
    }

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    // Each call starts its own timer, so a slow step does not use up the time of the next one.
    bool waitFor(const std::function<bool()> &condition, qint64 bound) const
    {
        QElapsedTimer timer;
        timer.start();
        return UiDriver::waitUntil(timer, condition, bound);
    }

    // The project stays in the run's temporary folder after the scenario
    // returns: the program saves into it while it ends.
    bool openProject()
    {
        const QString folder = QDir::temp().filePath(QStringLiteral("exit-project"));
        // Removes what an earlier run left in the same fixed folder, so that the project is
        // created in an empty one.
        QDir(folder).removeRecursively();
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("no project folder"));
        if (!m_app.createProject(QStringLiteral("ExitProject"), folder, QString(), m_ini, {}, {})
            || !m_app.hasProject())
            return fail(QStringLiteral("the project was not created"));
        return true;
    }

    bool connect()
    {
        m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                       {QStringLiteral("requestRateHz"), 50}});
        m_app.setWorkOffline(false);
        const bool connected = waitFor(
            [this] {
                // A pending sync decision is answered inside the polled condition, because it can
                // come up at any moment of the wait and no user is there to choose.
                if (m_app.syncPending())
                    m_app.resolveSync(0);
                return isConnected(m_app);
            },
            kSmokeConnectBoundMs);
        return connected || fail(QStringLiteral("no connection to the simulated ECU"));
    }

    // The plug-in that VL_EXIT_SMOKE_PLUGIN names, running.
    bool startPlugin()
    {
        const QString manifest = qEnvironmentVariable("VL_EXIT_SMOKE_PLUGIN");
        // The plug-in is optional: without the variable this step succeeds and the run goes on.
        if (manifest.isEmpty())
            return true;
        if (!m_plugins.loadDevelopment(manifest))
            return fail(QStringLiteral("the plug-in did not load: %1").arg(m_plugins.error()));
        const bool running = waitFor(
            [this] {
                // The whole list is read again on each poll, and a single plug-in in another state
                // than "Ready" keeps the wait going until the bound of 5000 ms.
                for (const QVariant &plugin : m_plugins.plugins()) {
                    if (plugin.toMap().value(QStringLiteral("state")).toString() != QLatin1String("Ready"))
                        return false;
                }
                return true;
            },
            kWindowBoundMs);
        if (!running)
            return fail(QStringLiteral("the plug-in is not running"));
        smokeLine(QStringLiteral("exit: the plug-in runs"));
        return true;
    }

    // Opens the window through its menu command and closes it as its close
    // button does.
    bool openAndClose(const QString &command, const QString &name)
    {
        m_app.runCommand(command);
        QQuickWindow *window = nullptr;
        const bool shown = waitFor(
            [&] {
                // The lookup is repeated on each poll because the window may not exist yet right
                // after the command. The pointer found last is the one closed below.
                window = UiDriver::findWindow(name);
                return window && window->isVisible();
            },
            kWindowBoundMs);
        if (!shown)
            return fail(command + QStringLiteral(" did not open its window"));
        m_driver.waitMs(200);
        window->close();
        if (!waitFor([&] { return !window->isVisible(); }, kWindowBoundMs))
            return fail(name + QStringLiteral(" stayed open after its close"));
        return true;
    }

    AppController &m_app;
    vl::plugins::PluginManager &m_plugins;
    QString m_ini;
    UiDriver m_driver;
};

} // namespace

bool exitSmoke(SmokeContext &context)
{
    return ExitRun(context).run();
}
