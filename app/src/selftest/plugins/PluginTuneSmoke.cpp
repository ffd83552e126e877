/*
 * Runs the plugin tune features end to end against a live app: it creates a temporary project,
 * loads two plugin workers, sends tune requests in the name of one of them, clicks and types in
 * their panels, and compares the project's stored values with known numbers. pluginTuneSmoke()
 * builds one TuneScenario, whose run() does the set-up, starts the plugins and then takes either
 * the TCP bridge round trip or the longer mock chain of proposals, panels, analysis and finish.
 * The stages share the open project, the sender session and the panel pointers, and later ones
 * count on values that earlier ones left behind, so their order matters. The first failed check
 * ends the run, and the destructor then stops any workers still busy.
 */
#include "selftest/plugins/PluginTuneSmoke.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "datalog/DatalogController.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "mlg/MlgWriter.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/PluginTuneAdapter.h"
#include "plugins/ReadHost.h"
#include "plugins/UiHost.h"
#include "plugins/UiInstance.h"
#include "plugins/UiNode.h"
#include "plugins/WireChecks.h"
#include "selftest/plugins/PluginTuneRequests.h"
#include "selftest/plugins/SignedSmokePlugin.h"
#include "startup/ThemeController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;
using vl::plugins::UiHost;
using vl::plugins::UiInstance;
using vl::plugins::UiNode;
using Pages = QMap<int, QByteArray>;

const QString kCalibration = QStringLiteral("org.velmora.examples.calibration");
const QString kFuel = QStringLiteral("org.velmora.examples.fuel");
const QString kMainPanel = QStringLiteral("org.velmora.examples.calibration.main");
// The closing slash is part of the key: findPanel() looks the popout up by this exact text, and
// the popout's window carries it in its object name after "pluginWindow:".
const QString kPopoutKey = QStringLiteral("org.velmora.examples.calibration.popout/");
const QString kFuelPanel = QStringLiteral("org.velmora.examples.fuel.main");
// One below the round figure because waitFor() goes on while elapsed <= bound: at 9999 ms it still
// waits, at 10000 ms it stops.
constexpr qint64 k10s = 9999;
constexpr qint64 k15s = 14999;
constexpr qint64 k45s = 44999;
// Looked for in the reply to an apply made while the app works offline.
constexpr quint32 kOfflineFlag = 0x40;
// Looked for in replies to request 26; waitRamReadback() polls until this bit is set.
constexpr quint32 kReadbackMatched = 0x200;

// Each result is flushed at once, so the last line printed still tells how far the run came if the
// next step crashes. The FAIL form has the same prefix that pluginTuneHelpers() hands to the
// shared helpers.
void check(bool passed, const char *label)
{
    std::fprintf(stderr, "plugin tune: %s %s\n", passed ? "PASS" : "FAIL", label);
    std::fflush(stderr);
}

// One float channel "lambda" of 128 records at 1.05, stamped (i * 1000)
// mod 65536, so that the 16-bit record time wraps once after record 65.
void writeLambdaLog(const QString &path)
{
    // The constant 1.05 makes the analysis result predictable: set-up fills the fuel table with
    // 100, and analysis() later expects 105 in cell 1, which is 100 x 1.05.
    vl::mlg::MlgField lambda;
    lambda.dataType = 7;
    lambda.name = QStringLiteral("lambda");
    lambda.units = QStringLiteral("lambda");
    vl::mlg::MlgWriter writer({lambda}, 2);
    writer.writeHeader(0, QString());
    // Record 65 is stamped 65000 and record 66 gets 66000 - 65536 = 464. The last one, 127, gets
    // 127000 - 65536 = 61464, so there is no second wrap.
    for (int i = 0; i < 128; ++i)
        writer.appendRecord((qint64(i) * 1000) % 65536, {1.05});
    writer.save(path);
}

// Builds the manifest for a locally built plugin. Platform and library suffix come from the
// running host, so the same code serves each platform; the package name gives both the display
// name and the entry library, for example "plugin-fuel-analysis-demo" plus the suffix.
QJsonObject developmentManifest(const QString &package, const QString &id)
{
    QJsonArray capabilities;
    for (const char *name : {"log", "events", "ui", "jobs", "project.read", "channels.read", "datalog.read",
                             "tune.read", "tune.propose", "tune.apply", "tune.burn"})
        capabilities.append(QLatin1String(name));
    return {{QStringLiteral("schema"), 1},
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), package},
            {QStringLiteral("version"), QStringLiteral("0.6.0")},
            {QStringLiteral("abi"), QJsonObject{{QStringLiteral("major"), 1}, {QStringLiteral("minMinor"), 1}}},
            {QStringLiteral("platform"), vl::plugins::hostPlatform()},
            {QStringLiteral("entry"), QStringLiteral("plugin-") + package + vl::plugins::librarySuffix()},
            {QStringLiteral("requiredFeatures"),
             QJsonArray{QStringLiteral("vl.tune.v1"), QStringLiteral("vl.prefabs.v1")}},
            {QStringLiteral("optionalFeatures"), QJsonArray()},
            {QStringLiteral("capabilities"), capabilities}};
}

// Holds plain references to the app's objects, so those must outlive it. Sessions and panels are
// kept in QPointers instead, which turn null when the object is deleted, because the scenario
// itself closes panels and stops workers along the way.
class TuneScenario
{
public:
    // An unset VL_PLUGIN_TUNE_EVIDENCE leaves m_evidence empty, which turns off the screenshots
    // and the extra copy of the log but none of the checks.
    explicit TuneScenario(SmokeContext &context)
        : m_app(context.app), m_theme(context.theme), m_manager(context.plugins), m_reads(context.readHost),
          m_panels(context.pluginUi), m_tune(context.pluginTune), m_ui(pluginTuneHelpers()),
          m_evidence(qEnvironmentVariable("VL_PLUGIN_TUNE_EVIDENCE"))
    {
    }

    // A failing run ends the workers it started.
    ~TuneScenario()
    {
        // A passing run has already waited for the manager to become idle in its last stage, so
        // only a run that broke off earlier has something left to stop.
        if (m_passed || m_manager.isIdle())
            return;
        m_manager.stopAll();
        // The result is dropped on purpose: nothing more can be reported here, and the bound keeps
        // a stuck worker from hanging the exit.
        waitFor([this] { return m_manager.isIdle(); }, k10s);
    }

    bool run()
    {
        if (!setUp() || !startPlugins())
            return false;
        // && binds tighter than ?:, so the four mock stages together form the second branch. They
        // run left to right and stop at the first one that returns false.
        m_passed = isSet(QStringLiteral("VL_PLUGIN_TUNE_POSIX")) ? posixRoundTrip()
                                                                 : proposals() && panels() && analysis() && finish();
        return m_passed;
    }

private:
    // ---- helpers ---------------------------------------------------------------

    bool waitFor(const std::function<bool()> &condition, qint64 bound) const
    {
        // Tests the condition at once and then about every 20 ms. The condition is evaluated once
        // more at the end, so a success during the last pause still counts; it may therefore run
        // again after it has come true, and must bear being repeated.
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() <= bound)
            m_ui.waitMs(20);
        return condition();
    }

    // Prints the result and hands it back, so a stage can report and leave early in a single if.
    static bool verdict(bool passed, const char *label)
    {
        check(passed, label);
        return passed;
    }

    vl::project::ProjectManager &project() { return m_app.projectManager(); }
    double value(const char *name, int index) { return project().value(QLatin1String(name), index); }
    // Returns the page images by value, so an earlier result stays as a snapshot that can later be
    // compared byte for byte to prove that nothing was written.
    Pages pages() { return project().pageImages(); }

    // Built anew from the current m_sender at each call. It is of use only after startPlugins()
    // has set that session.
    TuneRequestContext requests() const { return TuneRequestContext(m_reads, m_tune, m_sender); }

    // Meant to be polled by waitFor(): a sync question may come up at any time during the
    // handshake, so each poll first answers a pending one with the given decision and only then
    // looks at the status.
    bool connectedResolving(int decision)
    {
        if (m_app.syncPending())
            m_app.resolveSync(decision);
        return m_app.connectionStatus() == QLatin1String("Connected");
    }

    // A node's property; invalid for a missing panel, node or property.
    static QVariant prop(const UiInstance *panel, const char *node, const char *name)
    {
        const UiNode *found = panel ? panel->node(QLatin1String(node)) : nullptr;
        return found ? found->prop(QLatin1String(name)) : QVariant();
    }

    bool titleContains(const UiInstance *panel, const char *text) const
    {
        // An invalid QVariant converts to an empty string, so a panel or node that is not there
        // yet reads as "not ready" and the caller simply goes on waiting.
        return prop(panel, "status", "title").toString().contains(QLatin1String(text));
    }

    bool waitTwoWay(UiInstance *panel, bool wanted) const
    {
        // The panel is tested first because a missing one gives an invalid property, which reads
        // as false and would wrongly satisfy a wait for twoWay == false.
        return waitFor([=] { return panel && prop(panel, "results", "twoWay").toBool() == wanted; }, k10s);
    }

    void grab(const QString &name) const
    {
        if (m_evidence.isEmpty())
            return;
        QDir().mkpath(m_evidence);
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            // Takes the first visible Qt Quick window wider than 600 and stops there. The width
            // bound passes over small helper windows; set-up makes the windows it finds 1440 wide.
            if (quick && quick->isVisible() && quick->width() > 600) {
                UiDriver::grabPng(m_evidence, quick, name);
                return;
            }
        }
    }

    // The first Qt Quick window whose content holds the visible item.
    QQuickItem *itemInWindows(const QString &name, QQuickWindow **window) const
    {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(candidate);
            if (!quick)
                continue;
            // The caller's window pointer is written only on a hit; on a miss it keeps its old
            // value and the result is null, so callers must test the item before they use the
            // window.
            if (QQuickItem *item = m_ui.findItem(quick->contentItem(), name)) {
                *window = quick;
                return item;
            }
        }
        return nullptr;
    }

    // Active focus to the item: its window becomes the active one first (a
    // popout may have taken that), else the item cannot take it.
    void focus(QQuickWindow *window, QQuickItem *item) const
    {
        window->requestActivate();
        // requestActivate() only asks the window system, so pending events are handled before the
        // item is told to take focus.
        QCoreApplication::processEvents();
        item->forceActiveFocus(Qt::OtherFocusReason);
    }

    // A key click as a keyboard sends it: modifiers pressed first and
    // released last, events processed after each.
    void keyClick(QQuickWindow *window, int key, Qt::KeyboardModifiers modifiers, const QString &text) const
    {
        const std::pair<Qt::KeyboardModifier, int> order[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                                             {Qt::ControlModifier, Qt::Key_Control},
                                                             {Qt::AltModifier, Qt::Key_Alt},
                                                             {Qt::MetaModifier, Qt::Key_Meta}};
        // Tracks which modifiers are down so far. For Ctrl+A the events are: Control press with
        // Ctrl held, A press and A release with Ctrl, then Control release with nothing held.
        Qt::KeyboardModifiers held;
        for (const auto &[modifier, code] : order) {
            if (modifiers & modifier) {
                held |= modifier;
                UiDriver::sendSystemKey(window, QEvent::KeyPress, code, held, QString());
                QCoreApplication::processEvents();
            }
        }
        UiDriver::sendSystemKey(window, QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::processEvents();
        UiDriver::sendSystemKey(window, QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::processEvents();
        // Modifiers are let go in the reverse order of pressing. Each is removed from the held set
        // before its release is sent, so the event no longer reports that key as down.
        for (auto it = std::rbegin(order); it != std::rend(order); ++it) {
            if (modifiers & it->first) {
                held &= ~it->first;
                UiDriver::sendSystemKey(window, QEvent::KeyRelease, it->second, held, QString());
                QCoreApplication::processEvents();
            }
        }
    }

    // ---- set-up ----------------------------------------------------------------

    bool setUp()
    {
        // Turned off before the resize below, so that maximizing does not override the fixed size.
        m_app.setMaximizeOnLaunch(false);
        m_ui.waitMs(50);
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            if (qobject_cast<QQuickWindow *>(window) && window->isVisible()) {
                window->showNormal();
                window->resize(1440, 1000);
            }
        }
        // The same variable that picks the branch in run() picks the connection here, so the
        // project's protocol and the stages that follow always agree.
        const bool posix = isSet(QStringLiteral("VL_PLUGIN_TUNE_POSIX"));
        m_fixtures = QDir(qEnvironmentVariable("VL_PLUGIN_FIXTURES"));
        const QVariantMap connection =
            posix ? QVariantMap{{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                {QStringLiteral("tcpPort"),
                                 qEnvironmentVariable("VL_PLUGIN_TUNE_ECU_PORT", QStringLiteral("29110")).toInt()}}
                  : QVariantMap{{QStringLiteral("protocol"), QStringLiteral("Mock")}};
        // The folder is tested first because a temporary directory can fail to be created. The
        // project lies inside it and is deleted along with it when the scenario ends.
        const bool created =
            m_folder.isValid()
            && m_app.createProject(QStringLiteral("SDK M4"), QDir(m_folder.path()).filePath(QStringLiteral("project")),
                                   QStringLiteral("Calibration fixture"), qEnvironmentVariable("VL_PLUGIN_TUNE_INI"),
                                   connection, QVariantMap());
        if (!verdict(created, "create isolated project"))
            return false;
        // Offline from the start: the first proposals must be accepted without an ECU, and their
        // reply is checked for kOfflineFlag. online() and posixRoundTrip() switch it off when they
        // need a connection.
        m_app.setWorkOffline(true);
        if (!posix) {
            // Known starting values: xAxis 1000 to 4000, yAxis 40 to 130, warmup 100 to 115, and
            // 100 in each of the 16 fuel cells. The later stages name these numbers as old values
            // or expect them back after an undo, so changing them here breaks checks further down.
            for (int i = 0; i < 4; ++i) {
                project().setValue(QStringLiteral("xAxis"), i, 1000.0 * (i + 1));
                project().setValue(QStringLiteral("yAxis"), i, 40.0 + 30.0 * i);
                project().setValue(QStringLiteral("warmup"), i, 100.0 + 5.0 * i);
            }
            for (int i = 0; i < 16; ++i)
                project().setValue(QStringLiteral("fuel"), i, 100.0);
        }
        return true;
    }

    bool loadTuneExamplePlugin(const QString &package, const QString &id)
    {
        // Three sources in order of precedence: the signed catalog, then a ready manifest named by
        // an environment variable, then a manifest generated into the fixtures folder. The first
        // one that is set decides, and a failure there does not fall through to the next.
        if (isSet(QStringLiteral("VL_PLUGIN_SIGNED_CATALOG")))
            return installSignedSmokePlugin(m_manager, package, id);
        const QString ready = qEnvironmentVariable(package == QLatin1String("calibration-workbench")
                                                       ? "VL_PLUGIN_CALIBRATION_MANIFEST"
                                                       : "VL_PLUGIN_FUEL_MANIFEST");
        if (!ready.isEmpty())
            return m_manager.loadDevelopment(ready);
        const QString path = m_fixtures.filePath(package + QStringLiteral("-m4.json"));
        if (!vl::writeFileAtomically(path, QJsonDocument(developmentManifest(package, id)).toJson(QJsonDocument::Indented)))
            return false;
        return m_manager.loadDevelopment(path);
    }

    bool startPlugins()
    {
        if (!loadTuneExamplePlugin(QStringLiteral("calibration-workbench"), kCalibration))
            return verdict(false, "load compiled SDK-only examples");
        if (!verdict(loadTuneExamplePlugin(QStringLiteral("fuel-analysis-demo"), kFuel),
                     "load compiled SDK-only examples"))
            return false;
        // Both plugins must be loaded before this wait, since the three menus come from the two of
        // them together. The comparison is exact, so a plugin that registers one more menu would
        // make this time out.
        if (!verdict(waitFor([this] { return m_panels.menus().size() == 3; }, k10s),
                     "both workers and calibration popout menus registered"))
            return false;
        // The workbench's session serves as sender for the requests below. Only this one is
        // awaited here; proposals() waits for the fuel session when it first needs it.
        m_sender = m_manager.session(kCalibration);
        return verdict(waitFor([this] { return m_sender && m_sender->state() == PluginSession::Ready; }, k10s),
                       "worker ready");
    }

    // ---- the round trip over the TCP bridge --------------------------------------

    bool waitRamReadback(qint64 bound = k10s)
    {
        // Request 26 is sent afresh at each poll, so the flag reflects the present state and not a
        // stored reply. The wait's own result is dropped: one more request decides, so the bit
        // must still be set right after the wait.
        waitFor([this] { return replyFlags(requests().send(26)) & kReadbackMatched; }, bound);
        return replyFlags(requests().send(26)) & kReadbackMatched;
    }

    bool posixRoundTrip()
    {
        m_app.setWorkOffline(false);
        if (!verdict(waitFor([this] { return connectedResolving(0); }, k45s), "POSIX simulator connects through TS shim"))
            return false;
        const double start = value("rpmHardLimit", 0);
        // Picks a neighbouring value that always differs from the start and stays below 20000 for
        // a start under that: 6000 becomes 6001, while 19999 becomes 19998.
        const double changed = start < 19999 ? start + 1 : start - 1;
        // 17 significant digits carry a double through text without loss, so the old value in the
        // proposal is exactly the stored one.
        const QJsonObject proposal = requests().propose(QStringLiteral("POSIX round trip\nrpmHardLimit\t0\t%1\t%2")
                                                            .arg(QString::number(start, 'g', 17),
                                                                 QString::number(changed, 'g', 17)));
        // The apply is sent only if the proposal was accepted, because && skips it otherwise.
        const bool proposed = replyCode(proposal) == 0;
        if (!verdict(proposed && replyCode(requests().apply(proposal)) == 0, "POSIX proposal and local acceptance"))
            return false;
        if (!verdict(waitRamReadback(k45s), "POSIX ECU RAM readback verifies written bytes"))
            return false;
        // Request 24 is the undo. The value is compared exactly, since undo has to bring back the
        // stored number itself, not one computed anew.
        const QJsonObject undo = requests().send(24);
        if (!verdict(replyCode(undo) == 0 && value("rpmHardLimit", 0) == start,
                     "POSIX undo restores original local value"))
            return false;
        // The undo is checked locally first; this second wait shows that the restored bytes
        // reached the ECU as well.
        if (!verdict(waitRamReadback(k45s), "POSIX restored ECU RAM readback"))
            return false;
        std::fprintf(stderr, "POSIX rpmHardLimit %.17g -> %.17g -> %.17g; flash never burned\n", start, changed,
                     value("rpmHardLimit", 0));
        // The link is dropped before the workers are stopped. Waiting for idle here is what lets
        // the destructor return at once after a pass.
        m_app.setWorkOffline(true);
        m_manager.stopAll();
        return verdict(waitFor([this] { return m_manager.isIdle(); }, k10s), "POSIX workers drained");
    }

    // ---- proposals sent for the workbench's session -------------------------------

    bool proposals()
    {
        const TuneRequestContext tune = requests();
        const Pages before = pages();
        // A proposal is a label line followed by lines of name, index, old value and new value,
        // split by tabs. The setting item is acceptable by itself, but fuel cell 99 lies past the
        // 16 cells in use, so the batch as a whole must be refused and the pages must stay equal
        // to the snapshot.
        QJsonObject reply = tune.propose(QStringLiteral("invalid batch\nsetting\t0\t0\t12\nfuel\t99\t100\t110"));
        if (!verdict(replyCode(reply) != 0 && pages() == before, "whole invalid batch leaves pages unchanged"))
            return false;
        if (!verdict(replyCode(tune.propose(QStringLiteral("read-only\nxAxis\t0\t1000\t2000"))) != 0,
                     "read-only axis rejected"))
            return false;
        if (!verdict(replyCode(tune.propose(QStringLiteral("bounds\nsetting\t0\t0\t256"))) != 0, "bounds rejected"))
            return false;
        if (!verdict(replyCode(tune.propose(QStringLiteral("nan\nsetting\t0\t0\tnan"))) != 0, "nonfinite rejected"))
            return false;
        // The preview has to show what would be stored, not what was asked for: 12.7 comes back as
        // 13. The pages must still match the snapshot, as proposing alone writes nothing.
        QJsonObject proposal = tune.propose(QStringLiteral("normalized group\nsetting\t0\t0\t12.7\nfuel\t0\t100\t101.26"));
        const QJsonArray items = proposal.value(QLatin1String("items")).toArray();
        if (!verdict(replyCode(proposal) == 0 && !items.isEmpty()
                         && items.first().toObject().value(QLatin1String("value")).toDouble() == 13 && pages() == before,
                     "preview returns normalized values without writing"))
            return false;

        // A correct apply for the workbench's proposal, sent below through the fuel session. That
        // session must be ready first, or the refusal could come from its state and not from the
        // ownership rule.
        const QJsonObject foreignApply = tune.applyRequest(proposal);
        PluginSession *fuel = m_manager.session(kFuel);
        const bool fuelReady = waitFor([fuel] { return fuel && fuel->state() == PluginSession::Ready; }, k10s);
        if (!verdict(fuelReady && replyCode(m_reads.dispatch(fuel, foreignApply)) == 8,
                     "proposal is owned by its worker session"))
            return false;

        // The proposal was made against an old value of 0. With the cell now at 2 the apply must
        // answer 12, the conflict code, and leave the 2 in place.
        project().setValue(QStringLiteral("setting"), 0, 2);
        if (!verdict(replyCode(tune.apply(proposal)) == 12 && value("setting", 0) == 2,
                     "manual edit conflicts with outstanding proposal"))
            return false;

        // Proposed again with the current old value 2. After the apply, setting must hold 13
        // exactly; fuel turns 101.26 into 101.3, which is compared with a tolerance because it has
        // no exact binary form.
        proposal = tune.propose(QStringLiteral("atomic group\nsetting\t0\t2\t13\nfuel\t0\t100\t101.26"));
        reply = tune.apply(proposal);
        if (!verdict(replyCode(reply) == 0 && value("setting", 0) == 13 && std::abs(value("fuel", 0) - 101.3) < 1e-9
                         && (replyFlags(reply) & kOfflineFlag),
                     "atomic offline group accepted with actual stored values"))
            return false;
        if (!verdict(replyCode(tune.apply(proposal)) != 0, "proposal cannot be replayed"))
            return false;
        // One undo must take back both members of the group: setting from 13 to 2 and fuel from
        // 101.3 to 100.
        reply = tune.send(24);
        if (!verdict(replyCode(reply) == 0 && value("setting", 0) == 2 && value("fuel", 0) == 100, "coherent undo"))
            return false;
        // Request 25 is the redo, which brings setting back to 13.
        reply = tune.send(25);
        if (!verdict(replyCode(reply) == 0 && value("setting", 0) == 13, "coherent redo"))
            return false;
        // A direct edit after the redo moves the cell from 13 to 14, so the undo no longer finds
        // the value it wrote and must be refused with 12. The 14 stays and is the old value that
        // online() names.
        project().setValue(QStringLiteral("setting"), 0, 14);
        if (!verdict(replyCode(tune.send(24)) == 12, "undo cannot overwrite another editor"))
            return false;
        return staged() && online();
    }

    // Builds one proposal from two chunks: cells 0 to 7 go to 120 and cells 8 to 15 to 125. The
    // fuel reader supplies the old values, because cell 0 still holds the redone 101.3 and not
    // 100.
    bool staged()
    {
        const TuneRequestContext tune = requests();
        const auto fuel = [this](int i) { return value("fuel", i); };
        const double fuel5 = value("fuel", 5);
        const QJsonObject open = tune.propose(stagedFuelText(fuel, 0, 8, 120));
        // The end index is exclusive, so the chunks meet at 8 without overlap. The reply lists
        // just the 8 items of this chunk while total counts all 16, and the handle stays the same.
        const QJsonObject second = tune.append(open, stagedFuelText(fuel, 8, 16, 125));
        if (!verdict(replyCode(open) == 0 && replyCode(second) == 0
                         && open.value(QLatin1String("handle")) == second.value(QLatin1String("handle"))
                         && second.value(QLatin1String("total")).toInt() == 16
                         && second.value(QLatin1String("items")).toArray().size() == 8 && value("fuel", 5) == fuel5,
                     "append extends one proposal without writing"))
            return false;
        if (!verdict(replyCode(tune.append(open, QStringLiteral("other label\nfuel\t0\t100\t1"))) == 1,
                     "append must repeat the proposal label"))
            return false;
        // Cell 3 is already in the first chunk. Allowing it twice would leave two new values for
        // one cell.
        if (!verdict(replyCode(tune.append(open, stagedFuelText(fuel, 3, 4, 130))) != 0,
                     "duplicate cell across chunks rejected"))
            return false;
        // Flag value 1 is the append mark, set here on a status request where it has no place; the
        // reply must be code 1.
        QJsonObject status = tune.request(26);
        status[QStringLiteral("flags")] = 1;
        if (!verdict(replyCode(tune.send(status)) == 1, "append flag only valid on PROPOSE"))
            return false;
        // Applied through the first reply, since the handle covers both chunks. A total that is
        // still 16 also shows that the refused appends above added nothing.
        const QJsonObject applied = tune.apply(open);
        if (!verdict(replyCode(applied) == 0 && applied.value(QLatin1String("total")).toInt() == 16
                         && value("fuel", 0) == 120 && value("fuel", 15) == 125,
                     "staged group applies every chunk"))
            return false;
        if (!verdict(replyCode(tune.append(open, stagedFuelText(fuel, 0, 1, 1))) == 8,
                     "applied proposal cannot be appended to"))
            return false;
        // Cells 5 and 15 lie in different chunks, so finding both restored shows that the undo
        // covers the whole group.
        const QJsonObject undo = tune.send(24);
        return verdict(replyCode(undo) == 0 && value("fuel", 5) == fuel5 && value("fuel", 15) == 100,
                       "one undo reverts the whole staged group");
    }

    bool online()
    {
        m_app.setWorkOffline(false);
        if (!verdict(waitFor([this] { return connectedResolving(1); }, k15s), "mock ECU handshake and sync"))
            return false;
        // Relies on the sync having left setting at 14, the value from the end of proposals(). The
        // apply reply tells only of local acceptance; the readback wait after it checks the ECU
        // side.
        QJsonObject proposal = requests().propose(QStringLiteral("online group\nsetting\t0\t14\t17"));
        if (!verdict(replyCode(requests().apply(proposal)) == 0, "normal ECU queue local acceptance"))
            return false;
        if (!verdict(waitRamReadback(), "real mock ECU byte readback after queued writes"))
            return false;
        // The proposal is made while connected and applied after the link is gone. It must fail
        // although the cell still holds its old value 17. The app then stays offline for the panel
        // stages.
        proposal = requests().propose(QStringLiteral("disconnect\nsetting\t0\t17\t18"));
        m_app.setWorkOffline(true);
        const bool dropped =
            waitFor([this] { return m_app.connectionStatus() != QLatin1String("Connected"); }, k10s);
        return verdict(dropped && replyCode(requests().apply(proposal)) != 0, "disconnect invalidates pending proposal");
    }

    // ---- the workbench's panels ------------------------------------------------------

    UiInstance *openPanel(const QString &definition)
    {
        return qobject_cast<UiInstance *>(m_panels.openPanel(definition, QString(), 0));
    }

    bool selectTab(UiInstance *panel, double index, int pauseMs)
    {
        // For the tabs node, kind 9 carries the tab index. The pause gives the new page time to be
        // built before a screenshot or an item lookup.
        const bool accepted = m_panels.input(panel, QStringLiteral("tabs"), 9, index);
        m_ui.waitMs(pauseMs);
        return accepted;
    }

    bool panels()
    {
        // Kept as a member because popout(), sharedEditors(), dataset() and prefabAndReopen() go
        // on with the same panel.
        m_main = openPanel(kMainPanel);
        QPointer<UiInstance> main = m_main;
        if (!verdict(main && waitFor([&] { return titleContains(main, "Current tune"); }, k10s),
                     "native workbench reads actual project"))
            return false;
        bool clicked = m_ui.clickNamedItem(QStringLiteral("pluginInput:preview"));
        if (!verdict(clicked && waitTwoWay(main, true), "native Preview click and worker completion"))
            return false;
        // Setting stands at 17 after online(), so reaching 10, the value in this panel's
        // "requested" input, shows that the click was carried out. finish() looks for the same 10
        // after reopening the project.
        clicked = m_ui.clickNamedItem(QStringLiteral("pluginApply:results"));
        if (!verdict(clicked && waitFor([this] { return value("setting", 0) == 10; }, k10s),
                     "native explicit Apply writes normalized tune"))
            return false;
        grab(QStringLiteral("workbench-preview"));
        for (int i = 1; i <= 6; ++i) {
            selectTab(main, double(i), 180);
            grab(QStringLiteral("workbench-tab-%1").arg(i));
        }
        for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            m_theme.setThemeName(theme);
            m_theme.setUiScale(1.25);
            selectTab(main, 1.0, 180);
            grab(QStringLiteral("prefab-%1-125").arg(theme));
        }
        // Back to normal size before the stages that click and type.
        m_theme.setUiScale(1.0);
        return popout() && sharedEditors() && dataset() && prefabAndReopen();
    }

    bool popout()
    {
        const bool clicked = m_ui.clickNamedItem(QStringLiteral("pluginInput:popout"));
        if (!verdict(clicked && waitFor([this] { return m_panels.findPanel(kPopoutKey) != nullptr; }, k10s),
                     "native Open popout action"))
            return false;
        m_popout = m_panels.findPanel(kPopoutKey);
        const QString windowName = QStringLiteral("pluginWindow:") + kPopoutKey;
        // Searches the windows anew at each call, since the panel may be registered before its
        // window exists. Returns null until then.
        const auto popoutWindow = [&windowName]() -> QQuickWindow * {
            QQuickWindow *last = nullptr;
            const QWindowList windows = QGuiApplication::topLevelWindows();
            for (QWindow *window : windows) {
                if (window->objectName() == windowName)
                    last = qobject_cast<QQuickWindow *>(window);
            }
            return last;
        };
        waitFor([&] { return popoutWindow() && popoutWindow()->isVisible(); }, k10s);
        QQuickWindow *window = popoutWindow();
        // Placement 1 is the docked panel and 2 the popout; both must be alive at the same time.
        if (!verdict(window && window->isVisible() && m_main && m_main->placement() == 1 && m_popout
                         && m_popout->placement() == 2,
                     "docked and VL popout visible together"))
            return false;
        if (!verdict(waitFor([this] { return titleContains(m_popout, "Current tune"); }, k10s),
                     "popout reads shared calibration"))
            return false;
        selectTab(m_popout, 1.0, 150);
        if (!m_evidence.isEmpty() && window)
            window->grabWindow().save(QDir(m_evidence).filePath(QStringLiteral("workbench-popout.png")));
        return true;
    }

    bool sharedEditors()
    {
        // Two panels asking for the same table must get two editors, so that each view keeps its
        // own editing state while both show the same data.
        auto *a = qobject_cast<TableEditorController *>(m_tune.editor(m_main, QStringLiteral("fuelTable"), false));
        auto *b = qobject_cast<TableEditorController *>(m_tune.editor(m_popout, QStringLiteral("fuelTable"), false));
        if (!verdict(a && b && a != b, "separate view editor ownership"))
            return false;
        const double fuelBefore = value("fuel", 0);
        const QVariant zBefore = a->surfaceData().value(QStringLiteral("z"));
        project().setValue(QStringLiteral("fuel"), 0, fuelBefore + 1);
        // It is not enough that the two views agree, as they did before the edit: the first must
        // differ from its earlier surface and the second must equal the new one.
        const bool observed = waitFor(
            [&] {
                const QVariant z = a->surfaceData().value(QStringLiteral("z"));
                return z != zBefore && z == b->surfaceData().value(QStringLiteral("z"));
            },
            k10s);
        if (!verdict(observed, "both views observe shared calibration edits"))
            return false;
        // The cell is put back before the editors are released, so later stages find the table as
        // it was. Each editor() call above has its own releaseEditor().
        project().setValue(QStringLiteral("fuel"), 0, fuelBefore);
        m_tune.releaseEditor(a);
        m_tune.releaseEditor(b);
        // 23 goes into the popout only. The docked panel must keep its 10, which shows that input
        // values are held per view even though the calibration is shared.
        m_panels.input(m_popout, QStringLiteral("requested"), 3, 23.0);
        if (!verdict(prop(m_popout, "requested", "value").toDouble() == 23
                         && prop(m_main, "requested", "value").toDouble() == 10,
                     "proposal input belongs to its own view"))
            return false;
        m_panels.closePanel(m_popout);
        return verdict(waitFor([this] { return m_panels.findPanel(kPopoutKey) == nullptr; }, k10s) && m_main
                           && m_main->available(),
                       "closing popout preserves docked workspace");
    }

    bool dataset()
    {
        // The dataset lies on tab 6, and its cells can be found as items only while that page is
        // shown.
        selectTab(m_main, 6.0, 150);
        const Pages p1 = pages();
        // "1\tNaN" fails for its content and "1\t2" for its shape: the valid text further down has
        // two rows of four cells.
        bool refused = !m_panels.input(m_main, QStringLiteral("dataset"), 3, QStringLiteral("1\tNaN"));
        refused = refused && !m_panels.input(m_main, QStringLiteral("dataset"), 3, QStringLiteral("1\t2"));
        if (!verdict(refused, "dataset rejects malformed values and dimensions"))
            return false;
        const QString cell = QStringLiteral("pluginDataset:dataset:0");
        QQuickWindow *window = nullptr;
        QQuickItem *item = itemInWindows(cell, &window);
        if (item) {
            focus(window, item);
            // Ctrl+A selects the old text so that typing 4 and 2 replaces it, and Return commits
            // the edit. Without the selection the digits would be added to what is there.
            keyClick(window, Qt::Key_A, Qt::ControlModifier, QString());
            keyClick(window, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
            keyClick(window, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
            keyClick(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        }
        const auto datasetStarts = [this](const char *text) {
            return prop(m_main, "dataset", "value").toString().startsWith(QLatin1String(text));
        };
        // The tab in the expected prefix marks the end of the first cell, so 420 would not pass
        // for 42.
        const bool typed = item && waitFor([&] { return datasetStarts("42\t"); }, k10s);
        if (!verdict(typed && pages() == p1,
                     "plugin dataset keyboard edit never writes calibration"))
            return false;
        // Looked up again because the committed edit may have replaced the cell items, which would
        // leave the earlier pointer stale.
        item = itemInWindows(cell, &window);
        bool undone = false;
        bool redone = false;
        if (item) {
            focus(window, item);
            keyClick(window, Qt::Key_Z, Qt::ControlModifier, QString());
            undone = datasetStarts("1\t");
            keyClick(window, Qt::Key_Y, Qt::ControlModifier, QString());
            redone = datasetStarts("42\t");
        }
        // A change from outside, after the user's own edits. The visible cell must turn to 9,
        // which shows that typing has not cut the field off from its model.
        m_panels.input(m_main, QStringLiteral("dataset"), 3, QStringLiteral("9\t2\t3\t4\n5\t6\t7\t8"));
        m_ui.waitMs(30);
        const QString text = item ? item->property("text").toString() : QString();
        if (!undone || !redone || !text.startsWith(QLatin1Char('9'))) {
            std::fprintf(stderr, "dataset history undone=%d redone=%d text=%s\n", int(undone), int(redone),
                         text.toLocal8Bit().constData());
        }
        return verdict(undone && redone && text.startsWith(QLatin1Char('9')) && pages() == p1,
                       "dataset undo redo and external model refresh");
    }

    QObject *prefabEditor(QQuickItem *prefab, const char *target)
    {
        UiNode *node = m_main ? m_main->node(QStringLiteral("table")) : nullptr;
        if (!node)
            return nullptr;
        // setProps() is given a whole map, so the present properties are copied and only the
        // target is changed.
        QVariantMap props = node->props();
        props.insert(QStringLiteral("target"), QLatin1String(target));
        node->setProps(props);
        m_ui.waitMs(20);
        return prefab->property("hostEditor").value<QObject *>();
    }

    bool prefabAndReopen()
    {
        selectTab(m_main, 1.0, 30);
        QQuickWindow *window = nullptr;
        QQuickItem *prefab = itemInWindows(QStringLiteral("pluginPrefab:table"), &window);
        // The order matters: the prefab is first pointed at an unknown table, which must give no
        // editor, and then at a real one, to show that it recovers. A missing node also gives
        // null, which would pass the first test but not the second.
        const bool missing = prefab && !prefabEditor(prefab, "missing-table");
        const bool found = prefab && prefabEditor(prefab, "fuelTable");
        if (!verdict(missing && found, "prefab resolves a patched target after unavailable ID"))
            return false;
        // Tab 2 is chosen just before closing; the new panel instance must come up on it, so the
        // value has to outlive the old instance.
        m_panels.input(m_main, QStringLiteral("tabs"), 9, 2.0);
        m_panels.closePanel(m_main);
        if (!waitFor([this] { return m_panels.panels().isEmpty(); }, k10s))
            return verdict(false, "panels closed before reopening");
        m_main = openPanel(kMainPanel);
        if (!verdict(m_main && prop(m_main, "tabs", "value").toInt() == 2, "prefab tab state persists on reopen"))
            return false;
        // Within one view, two requests for the same table must give the same editor, unlike the
        // two separate views in sharedEditors(). It is released twice because it was asked for
        // twice.
        QObject *first = m_tune.editor(m_main, QStringLiteral("fuelTable"), false);
        QObject *second = m_tune.editor(m_main, QStringLiteral("fuelTable"), false);
        const bool shared = first && first == second;
        m_tune.releaseEditor(first);
        m_tune.releaseEditor(second);
        if (!verdict(shared, "table and surface share host selection"))
            return false;
        auto *curve = qobject_cast<CurveEditorController *>(m_tune.editor(m_main, QStringLiteral("warmupCurve"), true));
        // Warmup cell 0 holds 100 from set-up, so the edit to 112 must be taken back to 100 by a
        // single undo.
        if (!verdict(curve && curve->setYValue(0, 112) && value("warmup", 0) == 112, "native curve edit"))
            return false;
        curve->undo();
        const bool grouped = value("warmup", 0) == 100;
        m_tune.releaseEditor(curve);
        return verdict(grouped, "curve undo grouping");
    }

    // ---- the fuel analysis -----------------------------------------------------------

    bool analysis()
    {
        const QString log = QDir(m_folder.path()).filePath(QStringLiteral("lambda.mlg"));
        writeLambdaLog(log);
        if (!m_evidence.isEmpty()) {
            QDir().mkpath(m_evidence);
            writeLambdaLog(QDir(m_evidence).filePath(QStringLiteral("lambda.mlg")));
        }
        DatalogController *datalog = m_app.datalog();
        datalog->openLog(log);
        // openLog() goes on in the background; analysing before it is done would work without the
        // full log.
        if (!waitFor([datalog] { return !datalog->busy(); }, k10s))
            return verdict(false, "datalog loaded within 10 s");
        QPointer<UiInstance> fuel = openPanel(kFuelPanel);
        if (!verdict(fuel && waitFor([&] { return titleContains(fuel, "Current tune"); }, k10s),
                     "fuel example snapshots calibration"))
            return false;
        bool clicked = m_ui.clickNamedItem(QStringLiteral("pluginAnalyze:results"));
        if (!verdict(clicked && waitTwoWay(fuel, true), "fuel background analysis previews known log"))
            return false;
        grab(QStringLiteral("fuel-analysis-preview"));
        // Changing a limit must withdraw the finished preview, so that a result worked out under
        // other settings cannot be applied. The limit then goes back to 10 and the analysis has to
        // be run again.
        m_panels.input(fuel, QStringLiteral("limit"), 3, 1.0);
        if (!verdict(waitTwoWay(fuel, false), "changed analysis limits invalidate previous preview"))
            return false;
        m_panels.input(fuel, QStringLiteral("limit"), 3, 10.0);
        m_ui.waitMs(50);
        // The click's result is not tested: the wait that follows fails anyway if no new analysis
        // took place.
        m_ui.clickNamedItem(QStringLiteral("pluginAnalyze:results"));
        if (!verdict(waitTwoWay(fuel, true), "analysis recomputes after settings change"))
            return false;
        clicked = m_ui.clickNamedItem(QStringLiteral("pluginApply:results"));
        if (!verdict(clicked && waitFor([this] { return std::abs(value("fuel", 1) - 105) < 1e-9; }, k10s),
                     "analysis user Apply changes calibrated table"))
            return false;
        // Taken after the Apply, so the comparison below covers just the cancelled analysis.
        const Pages p2 = pages();
        // The cancel is sent straight after the start, with no wait between them, so that it
        // overtakes the analysis before a result is there.
        m_panels.input(fuel, QStringLiteral("results"), 3, QStringLiteral("analyze"));
        m_panels.input(fuel, QStringLiteral("results"), 3, QStringLiteral("cancel"));
        if (!verdict(waitFor([&] { return prop(fuel, "status", "title").toString() == QLatin1String("Cancelled"); },
                             k10s),
                     "fuel analysis cancellation completes"))
            return false;
        // The extra pause gives a late write from the cancelled job time to show before the pages
        // are compared.
        m_ui.waitMs(100);
        if (!verdict(pages() == p2, "cancellation never applies a tune write"))
            return false;
        m_fuelPanel = fuel;
        return true;
    }

    // ---- persistence and shutdown ------------------------------------------------------

    bool finish()
    {
        m_app.saveProject();
        // Read while the project is still open, for reopening it after the close.
        const QString path = project().projectPath;
        if (m_fuelPanel)
            m_panels.closePanel(m_fuelPanel);
        if (m_main)
            m_panels.closePanel(m_main);
        m_app.closeProject();
        m_app.openProject(path);
        // The 10 comes from the workbench's Apply and the 105 from the fuel panel's; both must
        // have been saved to disk to be found here.
        if (!verdict(value("setting", 0) == 10 && std::abs(value("fuel", 1) - 105) < 1e-9,
                     "save reopen retains stored calibration"))
            return false;
        // Built while the project is open but sent after it is closed. The reply must be 8, so a
        // request left over from an old project cannot act on a later one.
        const QJsonObject old = requests().request(20);
        m_app.closeProject();
        if (!verdict(replyCode(requests().send(old)) == 8, "project generation revoked"))
            return false;
        m_manager.stopAll();
        return verdict(waitFor([this] { return m_manager.isIdle(); }, k10s), "workers drain without replay");
    }

    AppController &m_app;
    ThemeController &m_theme;
    PluginManager &m_manager;
    vl::plugins::ReadHost &m_reads;
    UiHost &m_panels;
    PluginTuneAdapter &m_tune;
    UiDriver m_ui;
    QString m_evidence;
    // Deleted with the scenario, after the destructor's body has told the workers to stop, so the
    // folder does not vanish before that.
    QTemporaryDir m_folder;
    QDir m_fixtures;
    QPointer<PluginSession> m_sender;
    QPointer<UiInstance> m_main;
    QPointer<UiInstance> m_popout;
    QPointer<UiInstance> m_fuelPanel;
    // Set only by run(), from the result of all its stages; it stays false if set-up or plugin
    // start fails, and the destructor then cleans up.
    bool m_passed = false;
};

} // namespace

HelperSet pluginTuneHelpers()
{
    return pluginScenarioHelpers("plugin tune: FAIL ");
}

bool pluginTuneSmoke(SmokeContext &context)
{
    // Lives on the stack, so the destructor's clean-up is done before the result reaches the
    // caller.
    TuneScenario scenario(context);
    return scenario.run();
}
