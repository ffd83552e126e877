/*
 * Runs two fixture workers under the plug-in manager and drives the plug-ins window against them.
 * run() writes the manifests, opens the window and takes either safeBranch() or
 * developmentBranch(). The steps of the latter must keep their order, because they share the
 * window, the ticker and the recorded session id, and each starts from the worker states its
 * predecessor left. A step that fails reports its label through fail() and returns false, which
 * ends the chain; the destructor then stops whatever still runs.
 */
#include "selftest/plugins/PluginStartSmoke.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/WireChecks.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;

// Each id serves as the manifest's id, the key for the manager's session lookup and the tail of
// the window's button names.
const QString kBackground = QStringLiteral("org.velmora.examples.background");
const QString kFault = QStringLiteral("org.velmora.test.fault");
// Bounds each single waitFor(), not the whole run.
constexpr qint64 kWaitMs = 6000;
constexpr int kTickMs = 10;
// Ticks needed while the worker hangs: 51 at 10 ms each is about 510 ms of running event loop.
constexpr int kMinimumTicks = 51;

HelperSet pluginSmokeHelpers()
{
    // With findVisibleOnly off, a lookup can return a hidden item, so clickWindowItem() tests
    // visibility itself.
    HelperSet set = standardHelpers("plugin smoke");
    set.waitSleepMs = 3;
    set.findVisibleOnly = false;
    set.pressHoldMs = 0;
    set.afterClickMs = 0;
    return set;
}

// A null session counts as not being in the state, so a wait may begin before the manager has a
// session.
bool isState(const PluginSession *session, PluginSession::State state)
{
    return session && session->state() == state;
}

// True when the worker process has mapped no Qt GUI library; a worker whose
// map cannot be read (it has ended) has none either.
bool workerHasNoGuiLibrary(const PluginSession *session)
{
    // Process id 0 also gives true, so the answer means something only for a worker already seen
    // Ready.
    if (!session || session->processId() == 0)
        return true;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(session->processId()));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    constexpr qint64 kMapsLimit = 16 * 1024 * 1024;
    return !maps.read(kMapsLimit).contains("libQt6Gui");
}

// Looks through all top-level windows, hidden ones included; the last match wins, and the result
// is null when there is none.
QQuickWindow *lastWindowNamed(const QString &name)
{
    QQuickWindow *found = nullptr;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == name) {
            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                found = quick;
        }
    }
    return found;
}

// One object is one run. The application and the manager are held by reference and must outlive
// it.
class PluginStart
{
public:
    PluginStart(AppController &app, PluginManager &manager) : m_app(app), m_manager(manager), m_driver(pluginSmokeHelpers())
    {
    }

    // A failing run ends the workers it started.
    ~PluginStart()
    {
        if (m_passed || m_manager.isIdle())
            return;
        // Stopping is only requested here, so the wait must follow. Members are destroyed after
        // this body, which keeps the temporary folder with the copied libraries in place until the
        // wait ends.
        m_manager.stopAll();
        waitFor([this] { return m_manager.isIdle(); });
    }

    bool run()
    {
        if (!m_folder.isValid())
            return fail("fixtures");
        const QString fixtures = qEnvironmentVariable("VL_PLUGIN_FIXTURES");
        // Only the background plug-in asks for jobs, since its logged sum is the job result
        // checked later.
        m_backgroundManifest =
            writeFixtureManifest(fixtures, m_folder.path(), QStringLiteral("plugin-background"), kBackground, true);
        m_faultManifest = writeFixtureManifest(fixtures, m_folder.path(), QStringLiteral("plugin-fault"), kFault, false);
        if (m_backgroundManifest.isEmpty() || m_faultManifest.isEmpty())
            return fail("fixtures");

        // The window may not exist yet, so the condition looks it up afresh on each poll; the
        // checks below decide, not the wait's result.
        m_app.runCommand(QStringLiteral("plugins"));
        waitFor([] {
            const QQuickWindow *window = lastWindowNamed(QStringLiteral("pluginManagerWindow"));
            return window && window->isVisible();
        });
        m_window = lastWindowNamed(QStringLiteral("pluginManagerWindow"));
        if (!m_window || !m_window->isVisible())
            return fail("visible manager");

        if (m_manager.safeMode() || !m_manager.developmentEnabled()) {
            if (!safeBranch())
                return false;
            // This branch passes silently: what it left is recorded for the
            // test that judges the run (the refusal's first sentence).
            smokeRecord(QStringLiteral("manager shown, %1 plug-ins, development load refused: %2")
                            .arg(m_manager.plugins().size())
                            .arg(m_manager.error().section(QLatin1Char('.'), 0, 0)));
            return true;
        }
        // Set only after the last step, so a failure anywhere in the chain leaves the destructor
        // its cleanup.
        m_passed = developmentBranch();
        return m_passed;
    }

private:
    bool fail(const char *label) const
    {
        m_driver.reportFailure(QLatin1String(label));
        return false;
    }

    // The condition is evaluated repeatedly and once more at the end, so it must have no side
    // effects. A state reached during the last pause still counts.
    bool waitFor(const std::function<bool()> &condition) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < kWaitMs)
            m_driver.waitMs(20);
        return condition();
    }

    // Sessions are looked up on every call, so no pointer is kept across a restart.
    PluginSession *background() const { return m_manager.session(kBackground); }
    PluginSession *fault() const { return m_manager.session(kFault); }

    bool safeBranch()
    {
        // The button must exist and be disabled, and a direct load must be refused as well, which
        // shows that the block does not rest on the button alone. The empty list and the idle
        // manager show that the refused load left nothing behind.
        const QQuickItem *load = m_driver.findItem(m_window->contentItem(), QStringLiteral("pluginLoad"));
        if (!load || load->isEnabled() || m_manager.loadDevelopment(m_backgroundManifest)
            || !m_manager.plugins().isEmpty() || !m_manager.isIdle())
            return fail("safe startup blocks all loading");
        m_passed = true;
        return true;
    }

    bool backgroundSumLogged() const
    {
        // Reads only the first entry, so it relies on the background plug-in being listed first.
        const QVariantList plugins = m_manager.plugins();
        return !plugins.isEmpty()
               && plugins.first().toMap().value(QStringLiteral("logs")).toString().contains(
                   QLatin1String("background sum=55"));
    }

    bool clickWindowItem(const QString &name)
    {
        m_driver.waitMs(80);
        QQuickItem *item = m_driver.findItem(m_window->contentItem(), name);
        if (!item || !item->isEnabled() || !item->isVisible())
            return false;
        return m_driver.clickItemAt(item, Qt::LeftButton, 0.5, 0.5);
    }

    bool developmentBranch()
    {
        if (!m_manager.loadDevelopment(m_backgroundManifest) || !m_manager.loadDevelopment(m_faultManifest))
            return fail("load manifests");
        // Both workers must be Ready at the same moment; this also gives the library check below
        // live processes to inspect.
        waitFor([this] { return isState(background(), PluginSession::Ready) && isState(fault(), PluginSession::Ready); });
        if (!isState(background(), PluginSession::Ready) || !isState(fault(), PluginSession::Ready))
            return fail("workers ready");
        if (!workerHasNoGuiLibrary(background()) || !workerHasNoGuiLibrary(fault()))
            return fail("no GUI DLL");
        if (!waitFor([this] { return backgroundSumLogged(); }))
            return fail("job result through IPC");
        // The && chain stops at the first failing step. hangIsolation() has to come first because
        // restartAndDisable() compares against the session id it records, and applicationExit()
        // last because it closes the application.
        return hangIsolation() && screenshot() && restartAndDisable() && reopen() && applicationExit();
    }

    bool hangIsolation()
    {
        const QString hungSession = fault()->sessionId();
        m_sessionBeforeHang = hungSession;
        // The timer fires on the thread that runs this test, so its count stands still whenever
        // that thread's event loop is blocked.
        m_ticker = std::make_unique<QTimer>();
        m_ticker->setInterval(kTickMs);
        QObject::connect(
            m_ticker.get(), &QTimer::timeout, m_ticker.get(), [this] { ++m_ticks; }, Qt::DirectConnection);
        m_ticks = 0;
        m_ticker->start();
        fault()->sendEvent(QStringLiteral("hang"));
        // The state alone does not prove that the process is gone, so the process id must have
        // dropped to 0 too.
        const auto ended = [this] { return isState(fault(), PluginSession::Failed) && fault()->processId() == 0; };
        waitFor(ended);
        if (!ended())
            return fail("hung worker terminated");
        // The count also needs the hang to last long enough: a worker ended after 300 ms would
        // give about 30 ticks and fail here.
        if (m_ticks < kMinimumTicks || !isState(background(), PluginSession::Ready))
            return fail("GUI and other worker responsive");
        return true;
    }

    bool screenshot()
    {
        const QString capture = qEnvironmentVariable("VL_PLUGIN_SMOKE_CAPTURE");
        m_driver.waitMs(150);
        // Without a capture path the step passes without grabbing anything.
        if (!capture.isEmpty() && !m_window->grabWindow().save(capture))
            return fail("native screenshot");
        return true;
    }

    bool restartAndDisable()
    {
        if (!clickWindowItem(QStringLiteral("pluginRestart:") + kFault))
            return fail("restart button");
        waitFor([this] { return isState(fault(), PluginSession::Ready); });
        // Ready alone could belong to the old session; a changed id shows that the worker was
        // really replaced.
        if (!isState(fault(), PluginSession::Ready) || fault()->sessionId() == m_sessionBeforeHang)
            return fail("fresh session");
        m_driver.waitMs(200);
        if (!isState(fault(), PluginSession::Ready))
            return fail("no replay of hang");

        if (!clickWindowItem(QStringLiteral("pluginDisable:") + kFault))
            return fail("disable button");
        if (!waitFor([this] { return isState(fault(), PluginSession::Stopped); }))
            return fail("disabled");
        m_manager.stopAll();
        waitFor([this] { return m_manager.isIdle(); });
        // The background worker must be Stopped, not Failed: an idle manager alone would not tell
        // a drain from a crash.
        if (!m_manager.isIdle() || !isState(background(), PluginSession::Stopped))
            return fail("clean drain");
        return true;
    }

    bool reopen()
    {
        QQuickWindow *first = m_window;
        m_window->close();
        m_app.runCommand(QStringLiteral("plugins"));
        waitFor([first] { return first && first->isVisible(); });
        // The command has to show the window that was closed, not build another, so the lookup
        // must yield the same pointer.
        if (lastWindowNamed(QStringLiteral("pluginManagerWindow")) != first || !first->isVisible())
            return fail("manager reopen");
        return true;
    }

    bool applicationExit()
    {
        QQuickWindow *main = lastWindowNamed(QStringLiteral("velmoraMainWindow"));
        // All workers were drained earlier; without this restart the manager would already be idle
        // and the exit would have no worker to end.
        if (!main || !m_manager.restart(kBackground))
            return fail("restart for app shutdown");
        if (!waitFor([this] { return isState(background(), PluginSession::Ready); }))
            return fail("shutdown worker ready");
        m_app.runCommand(QStringLiteral("exit"));
        waitFor([this, main] { return m_manager.isIdle() && !main->isVisible(); });
        if (!m_manager.isIdle() || main->isVisible() || !isState(background(), PluginSession::Stopped))
            return fail("File Exit drains before closing main window");
        m_ticker.reset();
        std::fprintf(stderr, "plugin smoke: PASS jobs, native controls, hang isolation, restart, no GUI DLL, drain, "
                             "reopen, app exit\n");
        return true;
    }

    AppController &m_app;
    PluginManager &m_manager;
    UiDriver m_driver;
    QTemporaryDir m_folder;
    QString m_backgroundManifest;
    QString m_faultManifest;
    // Turns null by itself if the window is destroyed.
    QPointer<QQuickWindow> m_window;
    QString m_sessionBeforeHang;
    std::unique_ptr<QTimer> m_ticker;
    int m_ticks = 0;
    bool m_passed = false;
};

} // namespace

QString writeFixtureManifest(const QString &fixtures, const QString &folder, const QString &library,
                             const QString &pluginId, bool withJobs)
{
    const QString suffix = vl::plugins::librarySuffix();
    const QString target = QDir(folder).filePath(library + suffix);
    if (!QFile::copy(QDir(fixtures).filePath(library + suffix), target))
        return {};
    QJsonArray features{QStringLiteral("vl.log.v1"), QStringLiteral("vl.events.v1")};
    QJsonArray capabilities{QStringLiteral("log"), QStringLiteral("events")};
    // The feature and the capability go in together, giving three of each instead of two.
    if (withJobs) {
        features.append(QStringLiteral("vl.jobs.v1"));
        capabilities.append(QStringLiteral("jobs"));
    }
    // The entry is a bare file name, which is why the library is copied into the manifest's own
    // folder.
    const QJsonObject manifest{{QStringLiteral("schema"), 1},
                              {QStringLiteral("id"), pluginId},
                              {QStringLiteral("name"), library},
                              {QStringLiteral("version"), QStringLiteral("0.1.0")},
                              {QStringLiteral("abi"), QJsonObject{{QStringLiteral("major"), 1},
                                                                  {QStringLiteral("minMinor"), 1}}},
                              {QStringLiteral("platform"), vl::plugins::hostPlatform()},
                              {QStringLiteral("entry"), library + suffix},
                              {QStringLiteral("requiredFeatures"), features},
                              {QStringLiteral("optionalFeatures"), QJsonArray()},
                              {QStringLiteral("capabilities"), capabilities}};
    const QString path = QDir(folder).filePath(pluginId + QStringLiteral(".json"));
    if (!vl::writeFileAtomically(path, QJsonDocument(manifest).toJson(QJsonDocument::Indented)))
        return {};
    return path;
}

bool pluginSmoke(SmokeContext &context)
{
    // A local object, so its destructor has stopped leftover workers, or given up waiting, before
    // the result reaches the caller.
    PluginStart scenario(context.app, context.plugins);
    return scenario.run();
}
