/*
 * Runs one stage of an update test per process, chosen by an environment variable, and writes the
 * results to a log file. Stages that install put the name of the next stage into the environment
 * first, so that a process started from this one picks up there. The gate stages build a connected
 * project on the Mock protocol and check which conditions hold an update back. Feed, starting
 * version and expected version also come from the environment.
 */
#include "selftest/firmware/UpdateSmoke.h"

#include "appcontroller/AppController.h"
#include "services/UpdateController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>

namespace {

constexpr int kSettleMs = 2500;
constexpr qint64 kBusyLimitMs = 60000;
constexpr qint64 kDownloadLimitMs = 60000;
constexpr qint64 kConnectLimitMs = 15000;
constexpr int kBusySliceMs = 50;
constexpr int kBusySleepMs = 5;
// Compared word for word with the controller's status, so the two texts must change together.
const QString kUpToDate = QStringLiteral("You are up to date.");
// A plain-HTTP feed on a host that never resolves: refused before any use.
const QString kInsecureFeed = QStringLiteral("http://updates.invalid/updates");

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

class UpdateRun
{
public:
    explicit UpdateRun(SmokeContext &context)
        : m_updates(context.updates), m_app(context.app), m_ini(context.iniPath), m_driver(updateHelpers()),
          m_feed(env("VL_UPDATE_SMOKE_FEED")), m_base(env("VL_UPDATE_SMOKE_BASE")),
          m_expected(env("VL_UPDATE_SMOKE_EXPECTED"))
    {
    }
    UpdateRun(const UpdateRun &) = delete;
    UpdateRun &operator=(const UpdateRun &) = delete;
    // The gate project lives in the temporary folder: it is closed before
    // the folder goes.
    ~UpdateRun()
    {
        if (m_folder && m_app.hasProject())
            m_app.closeProject();
    }

    bool run();

private:
    // Returns false so that a stage can log its reason and end in one statement.
    static bool fail(const QString &text)
    {
        appendUpdateSmokeLog(QStringLiteral("FAIL: ") + text);
        return false;
    }
    static void pass(const QString &text) { appendUpdateSmokeLog(text); }
    bool upToDate() const { return m_updates.status() == kUpToDate; }
    void settle() const { m_driver.settle(); }
    bool waitWhileBusy() const;
    bool waitFor(qint64 limitMs, const std::function<bool()> &condition) const;
    bool clickNotification(const char *name) const;
    void noAutomaticUpdates();
    bool checkAndDownload();

    bool applyStage();
    bool downloadStage();
    bool verifyStage();
    bool autocheckStage();
    bool verifyautoStage();
    bool gateStages(bool onClose);
    bool gateFixture();
    bool gateDeferral();
    bool gateCancel();

    UpdateController &m_updates;
    AppController &m_app;
    QString m_ini;
    UiDriver m_driver;
    QString m_feed;
    QString m_base;
    QString m_expected;
    // Filled only by gateFixture(). The destructor takes a filled value as the sign that the open
    // project belongs to this run.
    std::optional<QTemporaryDir> m_folder;
    // Stays null outside the gate stages, which is why clickNotification() tests it.
    QQuickWindow *m_window = nullptr;
};

// Runs events itself, because signals and timers of this thread would not be delivered during a
// plain sleep. Returns true at once if nothing is in progress, so callers must also test the
// outcome they wanted.
bool UpdateRun::waitWhileBusy() const
{
    QElapsedTimer timer;
    timer.start();
    while (m_updates.busy() && timer.elapsed() <= kBusyLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kBusySliceMs);
        // processEvents() returns early when nothing is queued; the short sleep keeps the loop
        // from spinning.
        QThread::msleep(kBusySleepMs);
    }
    return !m_updates.busy();
}

// The condition is evaluated repeatedly and once more at the end, so it must have no side effects.
// The last evaluation lets a change during the final wait count.
bool UpdateRun::waitFor(qint64 limitMs, const std::function<bool()> &condition) const
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() <= limitMs)
        m_driver.waitMs(m_driver.set().waitSliceMs);
    return condition();
}

bool UpdateRun::clickNotification(const char *name) const
{
    return m_window && m_driver.clickChildButton(m_window, QString::fromLatin1(name));
}

void UpdateRun::noAutomaticUpdates()
{
    m_updates.setAutoInstall(false);
    m_updates.setAutoCheck(false);
}

bool UpdateRun::checkAndDownload()
{
    m_updates.setFeed(m_feed);
    m_updates.check();
    // An update that is already downloaded here fails the stage: a check alone must not fetch it.
    // This relies on automatic installation having been switched off before.
    if (!waitWhileBusy() || !m_updates.available() || m_updates.downloaded())
        return fail(QStringLiteral("check ") + m_updates.status());
    m_updates.download();
    // If download() starts nothing, the wait succeeds immediately, so the downloaded state is what
    // decides.
    if (!waitWhileBusy() || !m_updates.downloaded())
        return fail(QStringLiteral("download ") + m_updates.status());
    return true;
}

// Only requests the installation. Whether it worked is for the verify stage to find out in the
// updated program.
bool UpdateRun::applyStage()
{
    noAutomaticUpdates();
    if (m_updates.version() != m_base)
        return fail(QStringLiteral("downloaded update auto-applied"));
    if (!checkAndDownload())
        return false;
    // Set before install(), because a child process receives the environment as it is when it
    // starts.
    qputenv("VL_UPDATE_SMOKE_STAGE", "verify");
    m_updates.install();
    pass(QStringLiteral("apply requested"));
    return true;
}

bool UpdateRun::downloadStage()
{
    // The defaults have to be read before noAutomaticUpdates() changes them.
    if (!m_updates.autoCheck() || !m_updates.autoInstall())
        return fail(QStringLiteral("automatic updates default"));
    noAutomaticUpdates();
    if (m_updates.version() != m_base)
        return fail(QStringLiteral("downloaded update auto-applied"));
    if (m_updates.feed() != UpdateController::defaultFeed())
        return fail(QStringLiteral("default production feed"));
    m_updates.setFeed(QString());
    m_updates.check();
    // Tested without waiting: with an empty feed, check() must not leave any work in progress.
    if (m_updates.busy() || m_updates.available())
        return fail(QStringLiteral("empty feed started update"));
    m_updates.setFeed(kInsecureFeed);
    // The feed was emptied just above, so a refused address must leave it empty.
    if (!m_updates.feed().isEmpty())
        return fail(QStringLiteral("insecure remote feed accepted"));
    if (!checkAndDownload())
        return false;
    pass(QStringLiteral("download without installation PASS"));
    return true;
}

bool UpdateRun::verifyStage()
{
    noAutomaticUpdates();
    // This stage does not set the feed itself, so a match shows that the setting outlived the
    // restart.
    if (m_updates.version() != m_expected || m_updates.feed() != m_feed)
        return fail(QStringLiteral("updated version or settings persistence"));
    m_updates.check();
    if (!waitWhileBusy() || m_updates.available() || !upToDate())
        return fail(QStringLiteral("latest release check"));
    pass(QStringLiteral("update smoke verify PASS"));
    return true;
}

// Never calls check(); it waits for the check the controller starts by itself. Being up to date
// and having an update available both pass, as either shows that the check ran.
bool UpdateRun::autocheckStage()
{
    if (!m_updates.autoCheck())
        return fail(QStringLiteral("automatic-check setting was not restored"));
    QElapsedTimer timer;
    timer.start();
    while (!upToDate() && !m_updates.available() && timer.elapsed() <= kBusyLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kBusySliceMs);
        QThread::msleep(kBusySleepMs);
    }
    // The result can show before the work is finished, so the controller must also be idle.
    if (!m_updates.busy() && (upToDate() || m_updates.available())) {
        pass(QStringLiteral("automatic startup check PASS"));
        return true;
    }
    return fail(QStringLiteral("automatic startup check ") + m_updates.status());
}

bool UpdateRun::verifyautoStage()
{
    // Read before the check below, so these are the values the program started with.
    if (!m_updates.autoInstall() || !m_updates.autoCheck() || m_updates.version() != m_expected
        || m_updates.feed() != m_feed)
        return fail(QStringLiteral("automatic update restart/settings"));
    m_updates.check();
    if (!waitWhileBusy() || m_updates.available() || !upToDate())
        return fail(QStringLiteral("automatic update verification"));
    pass(QStringLiteral("automatic update restart/settings PASS"));
    return true;
}

// Prepares what the other gates need: the main window, a connected project and an update
// downloaded but not installed.
bool UpdateRun::gateFixture()
{
    m_folder.emplace();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("velmoraMainWindow")) {
            m_window = qobject_cast<QQuickWindow *>(window);
            break;
        }
    }
    const QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                 {QStringLiteral("workOffline"), false}};
    // Each condition needs the one before it: a folder for the project, a project for the
    // connection, then up to 15 seconds to connect.
    if (!m_folder->isValid()
        || !m_app.createProject(QStringLiteral("Automatic update gate"), m_folder->path(), QString(), m_ini,
                                connection, {})
        || !waitFor(kConnectLimitMs, [this] { return m_app.connectionStatus() == QLatin1String("Connected"); }))
        return fail(QStringLiteral("connected fixture"));
    m_updates.setFeed(m_feed);
    // Turned on only once connected, so the download happens with the ECU online. Nothing here
    // calls download(); the switch itself must lead to it.
    m_updates.setAutoInstall(true);
    if (!waitFor(kDownloadLimitMs, [this] { return m_updates.downloaded(); }))
        return fail(QStringLiteral("automatic download ") + m_updates.status());
    // Leaves time for an unrequested installation to show itself before the check that there was
    // none.
    m_driver.waitMs(kSettleMs);
    if (!m_updates.notificationVisible() || m_updates.installRequested())
        return fail(QStringLiteral("update notification or unsolicited install"));
    pass(QStringLiteral("update notification and explicit timing choice PASS"));
    return true;
}

// Removes the obstacles one at a time: first the connection, then the unsaved tune. After each
// step the update must still wait for what remains.
bool UpdateRun::gateDeferral()
{
    if (!clickNotification("updateNowNotification"))
        return fail(QStringLiteral("update now notification button"));
    settle();
    if (m_updates.canClose())
        return fail(QStringLiteral("close allowed while connected"));
    settle();
    if (!m_updates.status().contains(QLatin1String("Waiting")) || m_updates.version() != m_base)
        return fail(QStringLiteral("did not defer connected ECU"));
    pass(QStringLiteral("automatic download and connected ECU deferral PASS"));

    m_app.setWorkOffline(true);
    // The value must differ from the one in the new project, or the tune would not become
    // modified; the next test confirms that it did.
    m_app.projectManager().setValue(QStringLiteral("channelOffset"), 0, 37.0);
    if (!m_app.tuneModified())
        return fail(QStringLiteral("dirty tune fixture"));
    // With the connection gone, the unsaved tune is the remaining reason to wait.
    if (!waitFor(kConnectLimitMs, [this] { return m_app.connectionStatus() == QLatin1String("Disconnected"); }))
        return fail(QStringLiteral("disconnect fixture"));
    settle();
    if (!m_updates.status().contains(QLatin1String("Waiting")))
        return fail(QStringLiteral("did not defer unsaved tune"));
    pass(QStringLiteral("unsaved tune deferral PASS"));

    // The click comes first in the chain, so the tests after it see the state it left behind.
    if (!clickNotification("updateOnCloseNotification") || !m_updates.installOnClose() || m_updates.canClose())
        return fail(QStringLiteral("on-close dirty tune gate"));
    m_app.projectManager().save();
    settle();
    // Saving clears the last obstacle, so closing is allowed, but with installation chosen for
    // closing nothing may start yet.
    if (m_app.tuneModified() || m_updates.status().startsWith(QLatin1String("Installing")) || !m_updates.canClose())
        return fail(QStringLiteral("on-close applied before exit"));
    pass(QStringLiteral("update on close waits for exit PASS"));
    return true;
}

bool UpdateRun::gateCancel()
{
    const QString screenshot = env("VL_UPDATE_SMOKE_SCREENSHOT");
    if (!screenshot.isEmpty() && m_window)
        m_window->grabWindow().save(screenshot);
    if (!clickNotification("dismissUpdateNotification") || m_updates.installRequested()
        || m_updates.notificationVisible() || !m_updates.canClose())
        return fail(QStringLiteral("cancel pending update"));
    // Switching off and on again sets the automatic path going once more, now offline and with a
    // saved tune. Even then nothing may install without a new choice by the user.
    m_updates.setAutoInstall(false);
    m_updates.setAutoInstall(true);
    settle();
    if (m_updates.installRequested() || m_updates.status().startsWith(QLatin1String("Installing")))
        return fail(QStringLiteral("safe state installed without timing choice"));
    pass(QStringLiteral("cancel pending update and no unsolicited restart PASS"));
    return true;
}

bool UpdateRun::gateStages(bool onClose)
{
    if (!gateFixture() || !gateDeferral() || !gateCancel())
        return false;
    if (onClose) {
        // gateCancel() dismissed the notification, so the choice is made directly on the
        // controller.
        m_updates.scheduleOnClose();
        settle();
        // Closes the actual main window, so that its own close handling runs; a refused close
        // returns false and fails the stage.
        if (!m_window || !m_window->close())
            return fail(QStringLiteral("real window close"));
        pass(QStringLiteral("update on close apply without restart requested"));
        return true;
    }
    qputenv("VL_UPDATE_SMOKE_STAGE", "verifyauto");
    m_updates.install();
    pass(QStringLiteral("notification update now apply requested"));
    return true;
}

bool UpdateRun::run()
{
    const QString stage = env("VL_UPDATE_SMOKE_STAGE");
    pass(QStringLiteral("stage=") + stage + QStringLiteral(" version=") + m_updates.version());
    // Every stage needs an installed copy of the program, so this is tested before choosing one.
    if (!m_updates.installed())
        return fail(QStringLiteral("installation"));
    if (stage == QLatin1String("automatic"))
        return gateStages(false);
    if (stage == QLatin1String("onclose"))
        return gateStages(true);
    if (stage == QLatin1String("verifyauto"))
        return verifyautoStage();
    if (stage == QLatin1String("autocheck"))
        return autocheckStage();
    if (stage == QLatin1String("download"))
        return downloadStage();
    if (stage == QLatin1String("verify"))
        return verifyStage();
    // An unset or unknown stage name ends up here as well.
    return applyStage();
}

} // namespace

HelperSet updateHelpers()
{
    HelperSet set;
    set.waitSliceMs = 30;
    set.waitSleepMs = 5;
    // The same time as the explicit wait in gateFixture().
    set.settleMs = kSettleMs;
    return set;
}

void appendUpdateSmokeLog(const QString &line)
{
    const QString path = env("VL_UPDATE_SMOKE_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    // Opened for appending and closed again for each line, so entries from successive processes
    // collect in one file. If it cannot be opened, the line is dropped and the stage result is
    // unaffected.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

bool updateSmoke(SmokeContext &context)
{
    UpdateRun run(context);
    return run.run();
}
