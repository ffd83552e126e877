#include "selftest/shell/SimEcuChecks.h"

#include "appcontroller/AppController.h"
#include "selftest/UiDriver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

#include <cmath>

namespace {

constexpr qint64 kConnectLimitMs = 30000;
constexpr qint64 kTrafficLimitMs = 40000;
constexpr qint64 kLiveValueLimitMs = 5000;
constexpr qint64 kDisconnectLimitMs = 10000;
constexpr qint64 kSyncLimitMs = 30000;

const QString kChannel = QStringLiteral("vlSmokeLive");
const QString kSyncField = QStringLiteral("idleRpmPid_pFactor");

bool failWith(const QString &line)
{
    smokeLine(line);
    return false;
}

bool connectToSimulator(AppController &app)
{
    app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")}});
    QElapsedTimer timer;
    timer.start();
    if (!UiDriver::waitUntil(timer, [&app] { return isConnected(app); }, kConnectLimitMs))
        return failWith(QStringLiteral("sim ECU never connected (status=%1)").arg(app.connectionStatus()));
    const qint64 left = kTrafficLimitMs - timer.elapsed();
    if (!UiDriver::waitUntil(timer, [&app] { return app.messagesPerSecond() > 0; }, std::max<qint64>(left, 0)))
        return failWith(QStringLiteral("no live data traffic from sim ECU"));
    smokeLine(QStringLiteral("sim ECU connected, %1 msg/s").arg(app.messagesPerSecond(), 0, 'f', 0));
    return true;
}

bool liveValueReaches(AppController &app, double value)
{
    QElapsedTimer timer;
    timer.start();
    return UiDriver::waitUntil(timer, [&] { return app.liveValue(kChannel) == value; }, kLiveValueLimitMs);
}

bool customChannelIsLive(AppController &app)
{
    QVariantMap draft = app.customChannelDefaults();
    draft[QStringLiteral("name")] = kChannel;
    draft[QStringLiteral("expression")] = QStringLiteral("RPMValue * 0 + 123");
    const bool added = app.saveCustomChannel(QString(), draft).value(QStringLiteral("ok")).toBool();
    if (!added || !liveValueReaches(app, 123))
        return failWith(QStringLiteral("new custom channel not evaluated live"));
    draft[QStringLiteral("expression")] = QStringLiteral("RPMValue * 0 + 234");
    if (!app.saveCustomChannel(kChannel, draft).value(QStringLiteral("ok")).toBool() || !liveValueReaches(app, 234)
        || !isConnected(app))
        return false;
    if (!app.removeCustomChannel(kChannel).value(QStringLiteral("ok")).toBool()
        || app.outputChannelNames().contains(kChannel))
        return false;
    smokeLine(QStringLiteral("custom channel add/edit/delete refreshes live evaluation without reconnect OK"));
    return true;
}

QObject *findBurnButton()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("burnButton"))
            return window;
        if (QObject *found = window->findChild<QObject *>(QStringLiteral("burnButton")))
            return found;
        if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
            if (QObject *found = quick->contentItem()->findChild<QObject *>(QStringLiteral("burnButton")))
                return found;
        }
    }
    return nullptr;
}

bool burnButtonCalm()
{
    const QObject *button = findBurnButton();
    if (!button || button->property("danger").toBool())
        return failWith(QStringLiteral("Burn red with no acknowledged writes"));
    return true;
}

double fieldValue(AppController &app)
{
    return app.tuneFieldInfo(kSyncField).value(QStringLiteral("value")).toDouble();
}

bool waitFor(const std::function<bool()> &condition, qint64 limitMs)
{
    QElapsedTimer timer;
    timer.start();
    return UiDriver::waitUntil(timer, condition, limitMs);
}

bool goOffline(AppController &app)
{
    app.setWorkOffline(true);
    return waitFor([&app] { return isNotConnected(app); }, kDisconnectLimitMs);
}

bool tuneSyncPushAndPull(AppController &app)
{
    const double start = fieldValue(app);
    const auto connected = [&app] { return isConnected(app); };
    const auto pending = [&app] { return app.syncPending(); };

    if (!goOffline(app))
        return failWith(QStringLiteral("offline toggle did not disconnect"));
    app.setTuneFieldValue(kSyncField, start + 1.5);
    app.setWorkOffline(false);
    if (!waitFor(pending, kSyncLimitMs))
        return failWith(QStringLiteral("sync dialog never triggered after local change"));
    if (const int diffs = app.syncDiffCount(); diffs < 1)
        return failWith(QStringLiteral("sync diff count %1").arg(diffs));
    app.resolveSync(1);
    if (!waitFor(connected, kSyncLimitMs))
        return failWith(QStringLiteral("not connected after sync push"));

    goOffline(app);
    app.setWorkOffline(false);
    if (!waitFor([&app] { return isConnectedOrSyncPending(app); }, kSyncLimitMs) || app.syncPending())
        return failWith(QStringLiteral("sync push digest mismatch (diffs after push)"));

    goOffline(app);
    app.setTuneFieldValue(kSyncField, start + 3.0);
    app.setWorkOffline(false);
    if (!waitFor(pending, kSyncLimitMs))
        return failWith(QStringLiteral("pull sync never triggered"));
    app.resolveSync(0);
    if (!waitFor(connected, kSyncLimitMs))
        return failWith(QStringLiteral("not connected after sync pull"));
    if (const double pulled = fieldValue(app); std::abs(pulled - (start + 1.5)) > 0.01)
        return failWith(QStringLiteral("pull digest mismatch (%1 vs %2)")
                            .arg(pulled, 0, 'f', 6)
                            .arg(start + 1.5, 0, 'f', 6));
    app.setTuneFieldValue(kSyncField, start);
    smokeLine(QStringLiteral("sync push/pull digest OK (%1)").arg(kSyncField));
    return true;
}

} // namespace

bool simEcuChecks(SmokeContext &context)
{
    AppController &app = context.app;
    return connectToSimulator(app) && customChannelIsLive(app) && burnButtonCalm() && tuneSyncPushAndPull(app);
}
