#include "selftest/shell/ExitSmoke.h"

#include "appcontroller/AppController.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQuickWindow>

namespace {

constexpr qint64 kConnectBoundMs = 15000;
constexpr qint64 kWindowBoundMs = 5000;

HelperSet exitHelpers()
{
    HelperSet set = standardHelpers("exit");
    set.findVisibleOnly = false;
    return set;
}

class ExitRun
{
public:
    explicit ExitRun(SmokeContext &context) : m_app(context.app), m_ini(context.iniPath), m_driver(exitHelpers()) {}

    bool run()
    {
        if (!openProject() || !connect())
            return false;
        for (const auto &[command, window] : {std::pair{"firmware-update", "firmwareUpdateWindow"},
                                              std::pair{"lua-editor", "luaEditorWindow"}}) {
            if (!openAndClose(QString::fromLatin1(command), QString::fromLatin1(window)))
                return false;
        }
        QQuickWindow *main = UiDriver::findWindow(QStringLiteral("velmoraMainWindow"));
        if (!main || !main->isVisible())
            return fail(QStringLiteral("the main window is not shown"));
        smokeLine(QStringLiteral("exit: PASS tool windows opened and closed while connected"));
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
                if (m_app.syncPending())
                    m_app.resolveSync(0);
                return isConnected(m_app);
            },
            kConnectBoundMs);
        return connected || fail(QStringLiteral("no connection to the simulated ECU"));
    }

    // Opens the window through its menu command and closes it as its close
    // button does.
    bool openAndClose(const QString &command, const QString &name)
    {
        m_app.runCommand(command);
        QQuickWindow *window = nullptr;
        const bool shown = waitFor(
            [&] {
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
    QString m_ini;
    UiDriver m_driver;
};

} // namespace

bool exitSmoke(SmokeContext &context)
{
    return ExitRun(context).run();
}
