/*
 * Four checks run in a fixed order on one application object, and the first that fails ends the
 * run. The link opened by the first is shared by the rest: the channel check needs values
 * streaming in, and the sync check takes the link down and up again to make the project and the
 * ECU differ. Waiting goes through UiDriver::waitUntil with a limit in milliseconds, so a
 * condition that does not come true ends as a failed check.
 */
#include "selftest/shell/SimEcuChecks.h"

#include "appcontroller/AppController.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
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
// The sync steps move a constant by 1.5 and then by 3.
constexpr double kSyncStep = 1.5;
// Must differ from kSyncStep: when the pull is tested the ECU already holds start + 1.5, so the
// same local value would leave nothing to synchronise and no pending state to wait for.
constexpr double kSyncReach = 3.0;

bool connectToSimulator(AppController &app)
{
    app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")}});
    QElapsedTimer timer;
    timer.start();
    if (!UiDriver::waitUntil(timer, [&app] { return isConnected(app); }, kConnectLimitMs))
        return failWith(QStringLiteral("sim ECU never connected (status=%1)").arg(app.connectionStatus()));
    // Connecting and first traffic share one budget: a link that takes 12 s to come up leaves 28 s
    // for the first messages. The clamp below keeps the limit from going negative.
    const qint64 left = kTrafficLimitMs - timer.elapsed();
    if (!UiDriver::waitUntil(timer, [&app] { return app.messagesPerSecond() > 0; }, std::max<qint64>(left, 0)))
        return failWith(QStringLiteral("no live data traffic from sim ECU"));
    smokeLine(QStringLiteral("sim ECU connected, %1 msg/s").arg(app.messagesPerSecond(), 0, 'f', 0));
    return true;
}

// Exact comparison works here because the test expressions yield whole numbers that a double holds
// exactly. A channel with a fractional result would need a tolerance.
bool liveValueReaches(AppController &app, double value)
{
    QElapsedTimer timer;
    timer.start();
    return UiDriver::waitUntil(timer, [&] { return app.liveValue(kChannel) == value; }, kLiveValueLimitMs);
}

// The expression reads a real ECU channel but cancels its value, so the result is known in
// advance: a reading of 850 gives 850 * 0 + 123 = 123.
bool customChannelIsLive(AppController &app)
{
    const vl::ini::IniFile *definition = app.projectManager().definition.get();
    const QString channel = definition ? ecuChannel(*definition) : QString();
    if (channel.isEmpty())
        return failWith(QStringLiteral("the definition sends no scalar output channel"));
    QVariantMap draft = app.customChannelDefaults();
    draft[QStringLiteral("name")] = kChannel;
    draft[QStringLiteral("expression")] = channel + QStringLiteral(" * 0 + 123");
    // An empty first argument saves a new channel; the edit below passes the existing name
    // instead.
    const bool added = app.saveCustomChannel(QString(), draft).value(QStringLiteral("ok")).toBool();
    if (!added || !liveValueReaches(app, 123))
        return failWith(QStringLiteral("new custom channel not evaluated live"));
    // The new constant has to differ from 123, otherwise the value left from the first expression
    // would satisfy the wait.
    draft[QStringLiteral("expression")] = channel + QStringLiteral(" * 0 + 234");
    if (!app.saveCustomChannel(kChannel, draft).value(QStringLiteral("ok")).toBool() || !liveValueReaches(app, 234)
        || !isConnected(app))
        return false;
    if (!app.removeCustomChannel(kChannel).value(QStringLiteral("ok")).toBool()
        || app.outputChannelNames().contains(kChannel))
        return false;
    smokeLine(QStringLiteral("custom channel add/edit/delete refreshes live evaluation without reconnect OK"));
    return true;
}

// Returns the first match in window order, or null. findChild follows QObject parents and not the
// visual item tree, so the lookup starts both at the window and at its content item.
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
    // A button that cannot be found fails the check too, under the same message.
    if (!button || button->property("danger").toBool())
        return failWith(QStringLiteral("Burn red with no acknowledged writes"));
    return true;
}

double fieldValue(AppController &app, const QString &field)
{
    return app.tuneFieldInfo(field).value(QStringLiteral("value")).toDouble();
}

// Empty when no definition is loaded or no constant fits; the caller turns that into a failure.
QString syncField(AppController &app)
{
    const vl::ini::IniFile *definition = app.projectManager().definition.get();
    return definition ? roomyConstant(*definition, [&app](const QString &name) { return fieldValue(app, name); },
                                      kSyncStep, kSyncReach)
                      : QString();
}

bool waitFor(const std::function<bool()> &condition, qint64 limitMs)
{
    QElapsedTimer timer;
    timer.start();
    return UiDriver::waitUntil(timer, condition, limitMs);
}

// Waits for the link to be down, so that an edit made afterwards stays in the project and does not
// reach the ECU at once.
bool goOffline(AppController &app)
{
    app.setWorkOffline(true);
    return waitFor([&app] { return isNotConnected(app); }, kDisconnectLimitMs);
}

// With a start value of 10: the project goes to 11.5 offline and is pushed, a second reconnect
// must find no difference, the project goes to 13 offline, and the pull must bring back the ECU's
// 11.5. Finally 10 is written again.
bool tuneSyncPushAndPull(AppController &app)
{
    const QString field = syncField(app);
    if (field.isEmpty())
        return failWith(QStringLiteral("no constant of the tune can take the sync steps"));
    const auto current = [&app, &field] { return fieldValue(app, field); };
    const double start = current();
    const auto connected = [&app] { return isConnected(app); };
    const auto pending = [&app] { return app.syncPending(); };

    if (!goOffline(app))
        return failWith(QStringLiteral("offline toggle did not disconnect"));
    app.setTuneFieldValue(field, start + kSyncStep);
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
    // Either outcome ends the wait, so a leftover difference is seen as soon as it is raised and
    // not after the full limit.
    if (!waitFor([&app] { return isConnectedOrSyncPending(app); }, kSyncLimitMs) || app.syncPending())
        return failWith(QStringLiteral("sync push digest mismatch (diffs after push)"));

    goOffline(app);
    app.setTuneFieldValue(field, start + kSyncReach);
    app.setWorkOffline(false);
    if (!waitFor(pending, kSyncLimitMs))
        return failWith(QStringLiteral("pull sync never triggered"));
    app.resolveSync(0);
    if (!waitFor(connected, kSyncLimitMs))
        return failWith(QStringLiteral("not connected after sync pull"));
    // This also proves the push: had the ECU kept 10, the pull would return 10 and not 11.5. The
    // tolerance absorbs rounding in storage and is far smaller than the 1.5 between the two
    // candidates.
    if (const double pulled = current(); std::abs(pulled - (start + kSyncStep)) > 0.01)
        return failWith(QStringLiteral("pull digest mismatch (%1 vs %2)")
                            .arg(pulled, 0, 'f', 6)
                            .arg(start + kSyncStep, 0, 'f', 6));
    app.setTuneFieldValue(field, start);
    smokeLine(QStringLiteral("sync push/pull digest OK (%1)").arg(field));
    return true;
}

} // namespace

bool simEcuChecks(SmokeContext &context)
{
    AppController &app = context.app;
    return connectToSimulator(app) && customChannelIsLive(app) && burnButtonCalm() && tuneSyncPushAndPull(app);
}
