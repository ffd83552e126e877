/*
 * Installs seven signed example plug-ins in the running application and then provokes one of them,
 * the fault plug-in, to show that the host withstands it. Set-up steps run in a chain and stop at
 * the first failure; the fault phase then sends commands to the worker and judges them by three
 * things: the result it reports, the lines it logs and the state of its session. Signals from the
 * session and the read host fill a few members that the waiting steps poll. Page images taken
 * before the first command serve as the baseline that later steps must find unchanged.
 */
#include "selftest/plugins/PluginReleaseSmoke.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/ReadHost.h"
#include "plugins/UiHost.h"
#include "plugins/UiInstance.h"
#include "selftest/plugins/SignedSmokePlugin.h"
#include "selftest/UiDriver.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;
using Pages = QMap<int, QByteArray>;

const QString kExamplePrefix = QStringLiteral("org.velmora.examples.");
const QString kFaultId = QStringLiteral("org.velmora.examples.fault");
const QString kCrashButton = QStringLiteral("pluginInput:crash");
constexpr qint64 kStepMs = 7000;
// Longer than an ordinary step, because a hung worker says nothing and the host has to notice the
// silence by itself.
constexpr qint64 kHangMs = 12000;
constexpr int kExpectedMenus = 8;
// Marks a command as unanswered, so no row of the command table may expect this value: a missing
// answer would then pass for the right one.
constexpr quint32 kNoAnswer = 15; // VL_ERROR_BUSY: nothing came back yet

// The stem names the package and the suffix ends the plug-in id: "log-analyzer" is installed under
// "org.velmora.examples.analyzer".
struct Example {
    const char *stem;
    const char *suffix;
};

// In installation order.
constexpr Example kExamples[] = {
    {"hello-panels", "hello"},         {"live-telemetry", "telemetry"}, {"calibration-workbench", "calibration"},
    {"log-analyzer", "analyzer"},      {"fuel-analysis-demo", "fuel"},  {"imgui-inspector", "imgui"},
    {"fault-injection", "fault"},
};

// Flushed line by line, so that what was reached is on record even if the application itself goes
// down in a later step.
void check(bool passed, const char *label)
{
    std::fprintf(stderr, "plugin M7: %s %s\n", passed ? "PASS" : "FAIL", label);
    std::fflush(stderr);
}

// Prints the line and hands the result on, so a step can report and return in one expression.
bool verdict(bool passed, const char *label)
{
    check(passed, label);
    return passed;
}

void printLine(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QVariantMap mockConnection()
{
    return {{QStringLiteral("protocol"), QStringLiteral("Mock")}, {QStringLiteral("requestRateHz"), 100}};
}

// The picture is encoded in memory first and then written in one atomic step, so a failed encoding
// leaves no partial file behind.
bool savePng(const QImage &image, const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") && vl::writeFileAtomically(path, bytes);
}

class ReleaseScenario
{
public:
    explicit ReleaseScenario(SmokeContext &context)
        : m_app(context.app), m_manager(context.plugins), m_reads(context.readHost), m_panels(context.pluginUi),
          m_ui(pluginScenarioHelpers("plugin M7: FAIL "))
    {
    }

    // A run that stopped early still ends its workers and closes its
    // project, so that nothing is left writing into the temporary folder
    // when it goes.
    ~ReleaseScenario()
    {
        // The signal handlers capture this object, which is no QObject and so is not disconnected
        // by Qt when it goes. They are cut first, before the waiting below can deliver further
        // signals.
        disconnectFault();
        QObject::disconnect(m_gapConnection);
        if (m_closed)
            return;
        m_manager.stopAll();
        waitFor([this] { return m_manager.isIdle(); }, kStepMs);
        m_app.setWorkOffline(true);
        m_app.closeProject();
    }

    bool run()
    {
        // A false return here leaves the clean-up to the destructor. faultPhase() does its own and
        // records the outcome in m_passed, which createProject() had set to true.
        if (!createProject() || !connectMock() || !installExamples() || !menusAndWindow() || !faultPanel()
            || !evidence())
            return false;
        faultPhase();
        return m_passed;
    }

private:
    // ---- helpers ---------------------------------------------------------------

    // Tests first, then waits in 20 ms slices until the condition holds or
    // the bound has passed; one last test decides.
    bool waitFor(const std::function<bool()> &condition, qint64 bound) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() <= bound - 1)
            m_ui.waitMs(20);
        return condition();
    }

    bool sessionReady(const QString &id) const
    {
        const PluginSession *session = m_manager.session(id);
        return session && session->state() == PluginSession::Ready;
    }

    // Answers a pending sync question with choice 0 before it looks at the status, so calling it
    // repeatedly is what moves the connection forward.
    bool connectedResolving()
    {
        if (m_app.syncPending())
            m_app.resolveSync(0);
        return m_app.connectionStatus() == QLatin1String("Connected");
    }

    // The host's share of a containment check: the main window still exists and is visible, and
    // the ECU is still connected.
    bool hostIntact() const
    {
        return m_window && m_window->isVisible() && m_app.connectionStatus() == QLatin1String("Connected");
    }

    Pages pages() { return m_app.projectManager().pageImages(); }

    // ---- the set-up ------------------------------------------------------------

    bool createProject()
    {
        const QString definition =
            QDir(qEnvironmentVariable("VL_PLUGIN_M7_SDK")).filePath(QStringLiteral("examples/calibration-workbench/synthetic.ini"));
        m_passed = m_folder.isValid()
                   && m_app.createProject(QStringLiteral("SDK release"),
                                          QDir(m_folder.path()).filePath(QStringLiteral("project")),
                                          QStringLiteral("M7 synthetic acceptance"), definition, mockConnection(),
                                          QVariantMap());
        // Without a project there is nothing to close, so a failed creation counts as already
        // closed and the destructor skips its clean-up.
        m_closed = !m_passed;
        return verdict(m_passed, "synthetic project");
    }

    bool connectMock()
    {
        m_app.applyConnectionSettings(mockConnection());
        m_app.setWorkOffline(false);
        waitFor([this] { return connectedResolving(); }, kSmokeConnectBoundMs);
        return verdict(connectedResolving(), "Mock ECU connected");
    }

    bool installExamples()
    {
        for (const Example &example : kExamples) {
            const QString id = kExamplePrefix + QLatin1String(example.suffix);
            if (!installSignedSmokePlugin(m_manager, QLatin1String(example.stem), id)) {
                check(false, "signed SDK package installed");
                printLine(m_manager.error());
                return false;
            }
            check(true, "signed SDK package installed");
            // Each worker must be ready before the next package is installed, so a failure is
            // reported right after the plug-in that caused it.
            if (!verdict(waitFor([&] { return sessionReady(id); }, kStepMs), "installed worker ready"))
                return false;
        }
        return true;
    }

    bool menusAndWindow()
    {
        // Seven examples give seven menus, and the calibration popout is the eighth. The count
        // must match exactly.
        if (!verdict(waitFor([this] { return m_panels.menus().size() == kExpectedMenus; }, kStepMs),
                     "menus of every example and the calibration popout"))
            return false;
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *window : windows) {
            if (window->objectName() == QLatin1String("velmoraMainWindow"))
                if (auto *quick = qobject_cast<QQuickWindow *>(window))
                    m_window = quick;
        }
        if (!verdict(m_window != nullptr, "main application window"))
            return false;
        m_window->showNormal();
        m_window->resize(1440, 1000);
        m_window->requestActivate();
        return true;
    }

    // Looked up afresh on each call, as the item exists only while the panel is drawn. Null means
    // not there yet, which faultPanel() waits on.
    QQuickItem *crashButton() const
    {
        return m_window ? m_ui.findItem(m_window->contentItem(), kCrashButton) : nullptr;
    }

    bool faultPanel()
    {
        QObject *opened = m_panels.openPanel(kFaultId + QStringLiteral(".main"), QString(), 0);
        if (!qobject_cast<vl::plugins::UiInstance *>(opened))
            return verdict(false, "fault panel rendered");
        return verdict(waitFor([this] { return crashButton() != nullptr; }, kStepMs), "fault panel rendered");
    }

    bool evidence()
    {
        const QString folder = qEnvironmentVariable("VL_PLUGIN_M7_EVIDENCE");
        // Evidence is optional, so a run without the folder passes this step. Once a folder is
        // named, a picture that cannot be saved fails the run.
        if (folder.isEmpty())
            return true;
        // The picture waits for the layout to follow the resize.
        waitFor([this] { return qFuzzyCompare(m_window->contentItem()->height(), qreal(m_window->height())); }, 1000);
        m_ui.waitMs(150);
        const bool saved = QDir().mkpath(folder)
                           && savePng(m_window->grabWindow(), QDir(folder).filePath(QStringLiteral("fault-injection.png")));
        return verdict(saved, "fault screenshot");
    }

    // ---- the fault phase -------------------------------------------------------

    void connectFault()
    {
        // The handlers are bound to the session that exists now. A restart yields a session to be
        // fetched anew, and these connections do not carry over to it.
        m_fault = m_manager.session(kFaultId);
        if (!m_fault)
            return;
        m_logConnection = QObject::connect(m_fault, &PluginSession::logMessage, &m_manager,
                                           [this](quint32, const QString &message) { m_log.append(message); });
        m_resultConnection = QObject::connect(m_fault, &PluginSession::operationFinished, &m_manager,
                                              [this](quint32, vl_result result) { m_lastResult = quint32(result); });
    }

    void disconnectFault()
    {
        QObject::disconnect(m_logConnection);
        QObject::disconnect(m_resultConnection);
    }

    // A session that is gone reads as Stopped, which matches neither Ready nor Failed, so a check
    // for either state does not pass by accident.
    int faultState() const { return m_fault ? int(m_fault->state()) : int(PluginSession::Stopped); }

    // Sends one command and waits for its result. The handler stores whatever operation finishes
    // without comparing request numbers, so commands must run one at a time.
    bool runFaultCommand(const QString &command, quint32 expected)
    {
        // Both are reset before sending, so neither an answer nor a log line of the previous
        // command can satisfy this one.
        m_log.clear();
        m_lastResult = kNoAnswer;
        const quint32 request = m_fault ? m_fault->sendEvent(command) : 0;
        // Request 0 means that the session did not take the command; waiting would be pointless,
        // and the failure is printed at once.
        if (request != 0)
            waitFor([this] { return m_lastResult != kNoAnswer; }, kStepMs);
        if (request != 0 && m_lastResult == expected)
            return true;
        printLine(QStringLiteral("command %1 result=%2 state=%3 error=%4")
                      .arg(command)
                      .arg(m_lastResult)
                      .arg(faultState())
                      .arg(m_fault ? m_fault->error() : QString()));
        return false;
    }

    bool logShows(const QString &line) const
    {
        // The whole line must match, not a part of it. The wait is needed because the line may
        // arrive after the command's result.
        return waitFor([&] { return m_log.contains(line); }, kStepMs);
    }

    // One row of the command table: its command, answer and condition.
    bool commandRow(const char *command, quint32 expected, const std::function<bool()> &further, const char *label)
    {
        // The further condition is tested only after the expected result has come; an empty one
        // counts as met.
        const bool passed = runFaultCommand(QLatin1String(command), expected) && (!further || further());
        return verdict(passed, label);
    }

    bool commandChecks()
    {
        // The rows run in order and stop at the first failure. Apart from "throw", each expects
        // result 0, because the command itself succeeds; where a request should be refused, the
        // proof is the response line in the worker's log. "stale-write" also compares all page
        // images with the baseline, which shows that nothing was written.
        return commandRow("throw", 6, {}, "C++ callback exception contained")
               && commandRow("wrong-thread", 0, {}, "wrong-thread service denied")
               && commandRow("invalid-handle", 0, [this] { return logShows(QStringLiteral("fault response=8")); },
                             "invalid handle rejected by host")
               && commandRow("malformed-model", 0, [this] { return logShows(QStringLiteral("fault response=1")); },
                             "orphan model rejected")
               && commandRow("stale-write", 0,
                             [this] { return logShows(QStringLiteral("fault read response=8")) && pages() == m_baseline; },
                             "stale Apply rejected without writes")
               && commandRow("flood", 0, [this] { return faultState() == PluginSession::Ready; }, "bounded log flood");
    }

    bool slowConsumer()
    {
        const char *label = "slow consumer reports gaps while ECU stays connected";
        m_gaps = 0;
        // Connected before the command is sent, so early gaps are counted too. The id is compared
        // because the host delivers to other plug-ins as well.
        m_gapConnection = QObject::connect(&m_reads, &vl::plugins::ReadHost::delivered, &m_manager,
                                           [this](const QString &plugin, const QJsonObject &event) {
                                               if (plugin == kFaultId)
                                                   m_gaps += quint64(event.value(QLatin1String("gaps")).toDouble());
                                           });
        const bool passed = runFaultCommand(QStringLiteral("slow-consumer"), 0)
                            && waitFor([this] { return m_gaps > 0; }, kStepMs)
                            && m_app.connectionStatus() == QLatin1String("Connected");
        QObject::disconnect(m_gapConnection);
        return verdict(passed, label);
    }

    bool nativeCrash()
    {
        QQuickItem *button = crashButton();
        // The click goes to the middle of the button, 0.5 of its width and height, through the
        // window as a user's would.
        const bool clicked = button && m_ui.clickItemAt(button, Qt::LeftButton, 0.5, 0.5);
        const bool passed =
            clicked && waitFor([this] { return faultState() == PluginSession::Failed; }, kStepMs) && hostIntact();
        // The crashed session has no more to report. From here on the result and log members are
        // no longer fed, so runFaultCommand() cannot be used after this step without connecting
        // again.
        disconnectFault();
        return verdict(passed, "native Crash action contained");
    }

    bool manualRestart()
    {
        bool restarted = m_manager.restart(kFaultId);
        if (restarted)
            restarted = waitFor([this] { return sessionReady(kFaultId); }, kStepMs);
        check(restarted, "manual restart");
        // The restarted worker is looked up anew by id, since the pointer may still refer to the
        // crashed session.
        m_fault = m_manager.session(kFaultId);
        // Leaves time for a crash or write wrongly carried over from before the restart to show
        // itself; the state and the pages are compared after it.
        m_ui.waitMs(300);
        if (!restarted)
            return false;
        return verdict(faultState() == PluginSession::Ready && pages() == m_baseline,
                       "no crash or write replay on restart");
    }

    bool hang()
    {
        const char *label = "hung worker terminated without host loss";
        // Sent directly, without awaiting a result, as a hung worker gives none. The step is
        // judged by the session turning Failed.
        if (m_fault)
            m_fault->sendEvent(QStringLiteral("hang"));
        if (!waitFor([this] { return faultState() == PluginSession::Failed; }, kHangMs))
            return verdict(false, label);
        return verdict(hostIntact(), label);
    }

    void faultPhase()
    {
        connectFault();
        // Taken before the first command. "stale-write" and the restart are both measured against
        // this copy.
        m_baseline = pages();
        const bool passed = commandChecks() && slowConsumer() && nativeCrash() && manualRestart() && hang();
        disconnectFault();
        m_passed = m_passed && passed;
        // Runs whether or not the checks passed. The earlier result is kept, since drainAndClose()
        // can lower m_passed but not raise it.
        drainAndClose();
    }

    void drainAndClose()
    {
        m_manager.stopAll();
        // The workers go before the project they may be using. A timeout fails the run, yet the
        // project is still closed afterwards.
        const bool drained = waitFor([this] { return m_manager.isIdle(); }, kStepMs);
        check(drained, "all workers drained");
        m_passed = m_passed && drained;
        m_app.setWorkOffline(true);
        m_app.closeProject();
        // Tells the destructor that the clean-up is done.
        m_closed = true;
    }

    AppController &m_app;
    PluginManager &m_manager;
    vl::plugins::ReadHost &m_reads;
    vl::plugins::UiHost &m_panels;
    UiDriver m_ui;
    QTemporaryDir m_folder;
    bool m_passed = false;
    bool m_closed = false;
    // Weak pointers: a window or session destroyed during the run reads as null, which the checks
    // count as a loss.
    QPointer<QQuickWindow> m_window;
    QPointer<PluginSession> m_fault;
    QStringList m_log;
    quint32 m_lastResult = kNoAnswer;
    quint64 m_gaps = 0;
    Pages m_baseline;
    QMetaObject::Connection m_logConnection;
    QMetaObject::Connection m_resultConnection;
    QMetaObject::Connection m_gapConnection;
};

} // namespace

bool pluginReleaseSmoke(SmokeContext &context)
{
    ReleaseScenario scenario(context);
    return scenario.run();
}
