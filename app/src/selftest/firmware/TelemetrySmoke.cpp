/*
 * Exercises the settings window and, if an endpoint is configured, the delivery of usage data.
 * openSettings() finds the window and selects the tab that toggleDiscord() and capture() then rely
 * on, so it must come first. deliver() works on the telemetry controller alone and waits for its
 * queue to empty. The first failing step ends the run.
 */
#include "selftest/firmware/TelemetrySmoke.h"

#include "appcontroller/AppController.h"
#include "services/DiscordPresence.h"
#include "services/TelemetryController.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

constexpr int kDeliveryMs = 20000;
constexpr int kDeliveryPollMs = 20;
// Position of the tab in the settings window; it must follow any change in the order of the tabs.
constexpr int kPrivacyTab = 3;

class TelemetryRun
{
public:
    explicit TelemetryRun(SmokeContext &context)
        : m_app(context.app), m_telemetry(context.telemetry), m_presence(context.presence),
          m_driver(telemetryHelpers())
    {
    }

    bool run();

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }
    bool openSettings();
    bool toggleDiscord();
    bool capture() const;
    bool deliver();

    AppController &m_app;
    TelemetryController &m_telemetry;
    DiscordPresence &m_presence;
    UiDriver m_driver;
    // Borrowed from the application; null until openSettings() finds it.
    QQuickWindow *m_window = nullptr;
};

bool TelemetryRun::openSettings()
{
    m_app.runCommand(QStringLiteral("app-settings"));
    m_driver.waitMs(150);
    for (QWindow *window : QGuiApplication::allWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->objectName() == QLatin1String("settingsWindow"))
            m_window = quick;
    }
    if (!m_window)
        return fail(QStringLiteral("settings window"));
    m_window->resize(620, 600);
    m_window->show();
    QQuickItem *tabs = m_driver.findItem(m_window->contentItem(), QStringLiteral("settingsTabs"));
    if (!tabs)
        return fail(QStringLiteral("settings tabs"));
    tabs->setProperty("currentIndex", kPrivacyTab);
    m_driver.waitMs(150);
    return true;
}

bool TelemetryRun::toggleDiscord()
{
    QQuickItem *box = m_driver.findItem(m_window->contentItem(), QStringLiteral("discordPresenceSetting"));
    // A Quick item counts as visible only if its parents are, so this also depends on the right
    // tab being selected.
    if (!box || !box->isVisible())
        return fail(QStringLiteral("Discord setting visible"));
    // The checks compare with the starting state, so they work whether the setting was on or off,
    // and the second click puts it back.
    const bool kept = m_presence.enabled();
    m_driver.clickItemAt(box, Qt::LeftButton, 0.5, 0.5);
    if (m_presence.enabled() == kept)
        return fail(QStringLiteral("disable checkbox"));
    m_driver.clickItemAt(box, Qt::LeftButton, 0.5, 0.5);
    if (m_presence.enabled() != kept)
        return fail(QStringLiteral("restore checkbox"));
    return true;
}

bool TelemetryRun::capture() const
{
    const QString path = qEnvironmentVariable("VL_TELEMETRY_CAPTURE");
    if (path.isEmpty())
        return true;
    // fail() runs only if saving did not succeed, and its false becomes the result.
    return m_window->grabWindow().save(path) || fail(QStringLiteral("settings capture"));
}

bool TelemetryRun::deliver()
{
    m_telemetry.startSession();
    m_telemetry.tickActivity();
    m_telemetry.setActive(true);
    m_telemetry.recordFeature(QStringLiteral("table"));
    m_telemetry.recordFeature(QStringLiteral("datalog"));
    m_telemetry.flush();
    // An empty queue is not enough: the status must match this text exactly, so rewording it in
    // the controller makes this wait run out.
    const auto delivered = [this] {
        return m_telemetry.pendingCount() == 0 && m_telemetry.status() == QLatin1String("Telemetry delivered");
    };
    QElapsedTimer timer;
    timer.start();
    while (!delivered() && timer.elapsed() < kDeliveryMs)
        m_driver.waitMs(kDeliveryPollMs);
    // Asked again so that a delivery during the last wait still counts; otherwise the controller's
    // status becomes the failure reason.
    if (!delivered())
        return fail(m_telemetry.status());
    m_telemetry.endSession();
    std::fprintf(stderr, "telemetry smoke installation=%s\n", m_telemetry.installationId().toLocal8Bit().constData());
    return true;
}

bool TelemetryRun::run()
{
    if (!openSettings() || !toggleDiscord() || !capture())
        return false;
    // Without an endpoint the delivery is skipped and the run can still pass.
    if (!qEnvironmentVariable("VL_TELEMETRY_SMOKE_URL").isEmpty() && !deliver())
        return false;
    std::fprintf(stderr, "telemetry smoke: PASS settings toggle and delivery\n");
    return true;
}

} // namespace

HelperSet telemetryHelpers()
{
    HelperSet set;
    set.findVisibleOnly = false;
    set.pressHoldMs = 0;
    set.afterClickMs = 30;
    set.failurePrefix = "telemetry smoke: FAIL ";
    return set;
}

bool telemetrySmoke(SmokeContext &context)
{
    TelemetryRun run(context);
    return run.run();
}
