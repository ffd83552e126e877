/*
 * Drives the read side of the plug-in host from inside the running application, with real worker
 * processes and panels, and reports one pass or fail. A scenario object chains its steps with &&,
 * so the first failing step ends the run, and later steps rely on what earlier ones left: the
 * connected mock ECU, the open panel, the order of the open logs. Steps either act through a panel
 * and read its nodes back, or hand a request straight to the read host in the name of a plug-in's
 * session. A second path measures polling before, during and after five workers load the host.
 * Waiting is done in short pauses on a polled condition.
 */
#include "selftest/plugins/PluginReadSmoke.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "datalog/DatalogController.h"
#include "mlg/MlgWriter.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/ReadHost.h"
#include "plugins/UiHost.h"
#include "plugins/UiInstance.h"
#include "plugins/WireChecks.h"
#include "mlg/MlgFile.h"
#include "selftest/plugins/PluginPanelDriver.h"
#include "selftest/plugins/PollStatistics.h"
#include "selftest/plugins/SignedSmokePlugin.h"
#include "session/CommsController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;
using vl::plugins::ReadHost;
using vl::plugins::UiHost;
using vl::plugins::UiInstance;

// These ids serve three uses that must agree: the manifest's "id", the key that finds the session
// in the manager, and, with ".main" appended, the name under which the panel is opened.
const QString kTelemetry = QStringLiteral("org.velmora.examples.telemetry");
const QString kAnalyzer = QStringLiteral("org.velmora.examples.analyzer");
// Default bound of waitFor and nodeContains, used wherever a step names no bound of its own.
constexpr qint64 kWaitMs = 7000;
constexpr qint64 kLinkWaitMs = 15000;
// Waits of the load run, which a machine at full load can stretch far: they
// end at the event, and the bound only ends a run that would hang.
constexpr qint64 kLoadedWaitMs = 60000;
// Length of one measurement. The hang is first offered about 5 s into the loaded one, so roughly
// 25 of its 30 s run with that worker hung or already ended.
constexpr int kMeasureMs = 30000;
constexpr int kHangAfterMs = 5000;
constexpr int kReadWorkers = 5;
// Printed, as one line, by a load run whose baselines before and after it
// disagree: the machine's load changed under the run, which then says
// nothing of the program; the test runner reports such a run as skipped.
constexpr const char *kTooBusyLine = "plugin reads: SKIP the machine is too busy to measure";

// Operation numbers as they travel in the "op" field of a read request.
enum ReadOp { kChannelList = 2, kDatalogList = 8, kDatalogRows = 10 };

// One generated log: "Time" i / 100 and "Signal" i + offset for i below
// records, each record stamped (i * 1000) mod 65536.
void writeSignalLog(const QString &path, int records, double offset)
{
    // The order of the two fields fixes the channel indexes used further down: Time is 0 and
    // Signal is 1.
    vl::mlg::MlgField time;
    time.dataType = 7;
    time.name = QStringLiteral("Time");
    time.units = QStringLiteral("s");
    vl::mlg::MlgField signal;
    signal.dataType = 7;
    signal.name = QStringLiteral("Signal");
    signal.units = QStringLiteral("kPa");
    vl::mlg::MlgWriter writer({time, signal}, 2);
    writer.writeHeader(0, QString());
    // The index is widened before the multiplication so that a large count cannot overflow int.
    // The stamp wraps: record 65 gets 65000, record 66 gets 66000 - 65536 = 464.
    for (int i = 0; i < records; ++i)
        writer.appendRecord((qint64(i) * 1000) % 65536, {i / 100.0, i + offset});
    writer.save(path);
}

// One object serves one run. It holds references to the host's services, which must outlive it,
// and owns the temporary folder with the project, logs, libraries and manifests of the run.
class ReadScenario
{
public:
    ReadScenario(AppController &app, PluginManager &manager, ReadHost &reads, UiHost &panels)
        : m_app(app), m_manager(manager), m_reads(reads), m_panels(panels), m_ui("plugin reads", panels)
    {
    }

    // A failing run ends the workers it started.
    ~ReadScenario()
    {
        // m_passed is set from the whole chain, and a passing chain ends in finish(), which has
        // already seen the manager idle. Otherwise the wait happens here, in the destructor body,
        // because the members go afterwards and m_folder removes its directory while workers could
        // still have files open in it.
        if (m_passed || m_manager.isIdle())
            return;
        m_manager.stopAll();
        waitFor([this] { return m_manager.isIdle(); });
    }

    bool run()
    {
        // The order matters. capabilityAndLink() works on the panel that telemetry() opened and
        // closes it, recordReads() at the end of logs() closes the project, and finish() stops the
        // workers, so nothing that needs a panel, a session or the project can come later.
        m_passed = setUp() && installExamples() && telemetry() && capabilityAndLink() && catalogue() && logs()
                   && finish();
        return m_passed;
    }

    // The poll and recording timed without and then with five read workers.
    bool runLoad()
    {
        // The example plug-ins are not installed here, so the subscriptions counted in the load
        // run come from the read workers alone.
        m_passed = setUp() && loadPath() && finish();
        return m_passed;
    }

private:
    bool fail(const char *reason) const { return m_ui.fail(reason); }

    // Tests the condition, then pauses 20 ms at a time until it holds or the bound has passed. The
    // closing test gives events of the last pause their chance, but it also means that a condition
    // which held is evaluated once more and that this second answer is returned. A condition with
    // side effects must therefore stand being repeated; see command().
    bool waitFor(const std::function<bool()> &condition, qint64 bound = kWaitMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() <= bound)
            m_ui.pause(20);
        return condition();
    }

    QString nodeText(const UiInstance *panel, const char *node, const char *name) const
    {
        return PluginPanelDriver::text(panel, node, name);
    }

    // The lambda asks panel() again on each test instead of keeping a pointer, so a panel
    // destroyed during the wait is seen as null and not through a dangling pointer.
    bool nodeContains(const char *node, const char *name, const char *text, qint64 bound = kWaitMs) const
    {
        return waitFor([=, this] { return nodeText(panel(), node, name).contains(QLatin1String(text)); }, bound);
    }

    UiInstance *panel() const { return m_panel; }

    // Has a side effect: a pending sync question is answered with choice 0 on the way, since there
    // is no user to answer it and the wait for "Connected" would otherwise stand on that question.
    bool connected()
    {
        if (m_app.syncPending())
            m_app.resolveSync(0);
        return m_app.connectionStatus() == QLatin1String("Connected");
    }

    // ---- set-up ----------------------------------------------------------------

    bool setUp()
    {
        // Maximizing is switched off first, then visible Quick windows are brought to a fixed 1440
        // by 900, so that clicks and pictures start from the same layout on different screens.
        m_app.setMaximizeOnLaunch(false);
        m_ui.pause(50);
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *window : windows) {
            if (qobject_cast<QQuickWindow *>(window) && window->isVisible()) {
                window->showNormal();
                window->resize(1440, 900);
            }
        }
        // An invalid temporary folder shares its reason with a project that could not be created,
        // as both leave the run without a project.
        if (!m_folder.isValid())
            return fail("create synthetic project");
        m_fixtures = QDir(qEnvironmentVariable("VL_PLUGIN_FIXTURES"));
        const QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                     {QStringLiteral("requestRateHz"), 100}};
        if (!m_app.createProject(QStringLiteral("SDK M3"), QDir(m_folder.path()).filePath(QStringLiteral("project")),
                                 QStringLiteral("Synthetic plugin read test"), qEnvironmentVariable("VL_PLUGIN_READ_INI"),
                                 connection, QVariantMap()))
            return fail("create synthetic project");
        // The same map goes to the new project and to the live connection. Only after that is
        // offline work ended, so the link comes up with the mock protocol at 100 requests per
        // second.
        m_app.applyConnectionSettings(connection);
        m_app.setWorkOffline(false);
        if (!waitFor([this] { return connected(); }, kLinkWaitMs))
            return fail("mock ECU connected");
        return true;
    }

    // Installs one plug-in by the first route that applies: the signed catalog for the two
    // examples, a ready manifest named by the environment, or a library copied from the fixture
    // folder with a manifest written here. The capabilities argument takes effect on the last
    // route alone; the others bring their own. True means that the manager accepted the plug-in,
    // not that its worker is ready.
    bool installPlugin(const QString &name, const QString &id, const QStringList &capabilities)
    {
        // Seven characters are the length of "plugin-", so "plugin-live-telemetry" is asked of the
        // catalog as "live-telemetry".
        if (isSet(QStringLiteral("VL_PLUGIN_SIGNED_CATALOG"))
            && (name == QLatin1String("plugin-live-telemetry") || name == QLatin1String("plugin-log-analyzer")))
            return installSignedSmokePlugin(m_manager, name.mid(7), id);
        const char *variable = name == QLatin1String("plugin-live-telemetry") ? "VL_PLUGIN_TELEMETRY_MANIFEST"
                               : name == QLatin1String("plugin-log-analyzer") ? "VL_PLUGIN_ANALYZER_MANIFEST"
                                                                              : "VL_PLUGIN_UNUSED_MANIFEST";
        const QString ready = qEnvironmentVariable(variable);
        if (!ready.isEmpty())
            return m_manager.loadDevelopment(ready);
        const QString library = name + vl::plugins::librarySuffix();
        const QDir folder(m_folder.path());
        // QFile::copy does not overwrite, so a second installation under the same name in one run
        // fails here.
        if (!QFile::copy(m_fixtures.filePath(library), folder.filePath(library)))
            return false;
        // "entry" is the bare library file name, which is why the manifest is saved next to the
        // copied library.
        const QJsonObject manifest{
            {QStringLiteral("schema"), 1},
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("version"), QStringLiteral("0.5.0")},
            {QStringLiteral("abi"), QJsonObject{{QStringLiteral("major"), 1}, {QStringLiteral("minMinor"), 1}}},
            {QStringLiteral("platform"), vl::plugins::hostPlatform()},
            {QStringLiteral("entry"), library},
            {QStringLiteral("requiredFeatures"), QJsonArray()},
            {QStringLiteral("optionalFeatures"), QJsonArray()},
            {QStringLiteral("capabilities"), QJsonArray::fromStringList(capabilities)}};
        const QString path = folder.filePath(name + QStringLiteral(".json"));
        // The manifest is complete on disk before the manager is told its path.
        if (!vl::writeFileAtomically(path, QJsonDocument(manifest).toJson(QJsonDocument::Compact)))
            return false;
        return m_manager.loadDevelopment(path);
    }

    bool installExamples()
    {
        const QString log = QStringLiteral("log");
        const QString events = QStringLiteral("events");
        const QString ui = QStringLiteral("ui");
        const QString project = QStringLiteral("project.read");
        if (!installPlugin(QStringLiteral("plugin-live-telemetry"), kTelemetry,
                           {log, events, ui, project, QStringLiteral("channels.read")})
            || !installPlugin(QStringLiteral("plugin-log-analyzer"), kAnalyzer,
                              {log, events, ui, project, QStringLiteral("datalog.read"), QStringLiteral("jobs")}))
            return fail("install example plug-ins");
        // Exactly two menus are awaited, one for each example, so a third plug-in with a menu
        // installed before this point would make the step fail.
        if (!waitFor([this] { return m_panels.menus().size() == 2; }))
            return fail("both SDK example menus");
        return true;
    }

    // ---- live telemetry ----------------------------------------------------------

    bool telemetry()
    {
        // The cast yields null when no panel was opened or the object is of another type, and the
        // test below turns either into a failure.
        m_panel = qobject_cast<UiInstance *>(m_panels.openPanel(kTelemetry + QStringLiteral(".main"), QString(), 0));
        if (!m_panel || !nodeContains("gauge", "title", "rpm"))
            return fail("live telemetry native panel");
        // The dropdown's options arrive as one text with a line for each channel. At least two are
        // needed, because the check moves to the second and back.
        const QStringList options = nodeText(panel(), "channel", "options").split(QLatin1Char('\n'));
        if (options.size() < 2)
            return fail("telemetry dropdown changes subscribed channel");
        // The value is an option index: 1.0 picks options.at(1), and the "host-live" node must
        // then name that same channel as its target. That shows the subscription moved and not
        // just the dropdown.
        if (!m_panels.input(panel(), QStringLiteral("channel"), 9, 1.0)
            || !waitFor([&] { return nodeText(panel(), "host-live", "target") == options.at(1); }))
            return fail("telemetry dropdown changes subscribed channel");
        // Back to index 0, whose gauge reads rpm. capabilityAndLink() looks for "rpm" in the same
        // gauge after the reconnect, so the selection has to be restored here.
        if (!m_panels.input(panel(), QStringLiteral("channel"), 9, 0.0) || !nodeContains("gauge", "title", "rpm"))
            return fail("telemetry dropdown returns to rpm");
        m_ui.pause(300);
        grabPng(QStringLiteral("live-telemetry"));
        return true;
    }

    bool capabilityAndLink()
    {
        // The telemetry plug-in holds "channels.read" but not "datalog.read". The request is well
        // formed and carries the current generation, so the capability is the one thing left to
        // refuse.
        const QJsonObject reply =
            m_reads.dispatch(m_manager.session(kTelemetry), buildReadRequest(m_reads, kDatalogList));
        if (reply.value(QLatin1String("code")).toInt() != VL_ERROR_CAPABILITY)
            return fail("cross-service capability denied by host");
        m_app.setWorkOffline(true);
        if (!nodeContains("status", "title", "Disconnected"))
            return fail("disconnect marks telemetry stale");
        m_app.setWorkOffline(false);
        if (!waitFor(
                [this] {
                    // A reconnect can raise the sync question again, so it is answered inside the
                    // wait as in connected(). The condition here is the gauge title, which shows
                    // that samples reach the panel and not merely that the link is up.
                    if (m_app.syncPending())
                        m_app.resolveSync(0);
                    return nodeText(panel(), "gauge", "title").contains(QLatin1String("rpm"));
                },
                kLinkWaitMs))
            return fail("reconnected samples");
        // The count covers the whole host, so zero also requires that no other plug-in holds a
        // subscription at this point.
        m_panels.closePanel(panel());
        if (!waitFor([this] { return m_reads.subscriptionCount() == 0; }))
            return fail("panel closure releases subscriptions");
        return true;
    }

    bool catalogue()
    {
        // Taken before the edit, as the check is that saving a custom channel raises the
        // generation. The exact step is not tested, only that the number grew.
        const quint64 before = m_reads.generation();
        QVariantMap draft = m_app.customChannelDefaults();
        draft.insert(QStringLiteral("name"), QStringLiteral("plugin_fixture_math"));
        draft.insert(QStringLiteral("expression"), QStringLiteral("rpm / 2"));
        draft.insert(QStringLiteral("units"), QStringLiteral("rpm"));
        const QVariantMap saved = m_app.saveCustomChannel(QString(), draft);
        if (!saved.value(QStringLiteral("ok")).toBool() || !(m_reads.generation() > before))
            return fail("definition edit advances read generation");
        // The request is built after the edit and so carries the new generation. It asks for up to
        // 32 items from offset 0, and only that one reply is searched.
        const QJsonArray items = m_reads.dispatch(m_manager.session(kTelemetry), buildReadRequest(m_reads, kChannelList))
                                     .value(QLatin1String("items"))
                                     .toArray();
        const bool listed = std::any_of(items.begin(), items.end(), [](const QJsonValue &item) {
            return item.toObject().value(QLatin1String("id")).toString() == QLatin1String("plugin_fixture_math");
        });
        if (!listed)
            return fail("edited channel catalog is current");
        return true;
    }

    // ---- log analysis --------------------------------------------------------------

    bool datalogIdle() const
    {
        return waitFor([this] { return !m_app.datalog()->busy(); });
    }

    // Writes a log, opens it and waits for the controller to be idle. True says that loading has
    // ended; the contents are proved later by the panel's options and figures.
    bool openGenerated(const QString &name, int records, double offset, bool evidence)
    {
        const QString path = QDir(m_folder.path()).filePath(name);
        try {
            writeSignalLog(path, records, offset);
            const QString folder = qEnvironmentVariable("VL_PLUGIN_READ_EVIDENCE");
            // The evidence copy is generated anew with the same arguments and so holds the same
            // records. It is written inside the try block, so a failure to write it fails the step
            // as well.
            if (evidence && !folder.isEmpty() && QDir().mkpath(folder))
                writeSignalLog(QDir(folder).filePath(name), records, offset);
        } catch (const std::exception &) {
            return false;
        }
        m_app.datalog()->openLog(path);
        // The short pause lets the load begin. A controller that is not yet busy would pass the
        // idle test at once.
        m_ui.pause(20);
        return datalogIdle();
    }

    bool logs()
    {
        // Opens known-0 with Signal running from 0 to 255 and known-1 with Signal from 100 to 355.
        // Their order is relied on below: the large log becomes index 2, and recordReads() expects
        // known-0 first.
        for (int k = 0; k < 2; ++k) {
            if (!openGenerated(QStringLiteral("known-%1.mlg").arg(k), 256, 100.0 * k, true))
                return fail("known log loaded");
        }
        m_panel = qobject_cast<UiInstance *>(m_panels.openPanel(kAnalyzer + QStringLiteral(".main"), QString(), 0));
        if (!m_panel || !nodeContains("channel", "options", "Signal"))
            return fail("log picker uses actual open logs");
        // Index 1 is Signal, after Time at index 0.
        if (!m_panels.input(panel(), QStringLiteral("channel"), 9, 1.0))
            return fail("select Signal channel");
        m_ui.pause(150);
        // The compare button is pressed by a mouse click on the drawn item, where the other inputs
        // of this step are handed to the panel host directly, so the path from the window to the
        // plug-in is covered too.
        if (!clickPluginInput(QStringLiteral("compare")))
            return fail("native compare button");
        if (!waitFor([this] { return nodeText(panel(), "status", "title") == QLatin1String("Analysis complete"); }))
            return fail("background multi-log analysis");
        const QString result = nodeText(panel(), "result", "data");
        // The columns are count, mean, minimum and maximum. For i from 0 to 255 the mean is 255 /
        // 2 = 127.5, and the offset of 100 moves all three figures of the second log, giving
        // 227.5, 100 and 355.
        if (!result.contains(QLatin1String("256\t127.500000\t0.000000\t255.000000"))
            || !result.contains(QLatin1String("256\t227.500000\t100.000000\t355.000000"))) {
            fail("known statistics from both real log files");
            std::fprintf(stderr, "%s\n", result.toLocal8Bit().constData());
            return false;
        }
        grabPng(QStringLiteral("log-analyzer"));

        // This log has 256 times the records of a known one, which gives the cancel below an
        // analysis long enough to interrupt.
        if (!openGenerated(QStringLiteral("large.mlg"), 65536, 0, false))
            return fail("large log loaded");
        m_panels.input(panel(), QStringLiteral("refresh"), 1, QVariant());
        if (!nodeContains("log", "options", "large.mlg"))
            return fail("large log listed after refresh");
        // Options are counted from 0: known-0, known-1, then large.mlg, hence 2.0.
        if (!m_panels.input(panel(), QStringLiteral("log"), 9, 2.0))
            return fail("select large log");
        m_ui.pause(100);
        if (!m_panels.input(panel(), QStringLiteral("channel"), 9, 1.0))
            return fail("select large Signal channel");
        m_ui.pause(100);
        // The cancel follows the start by 100 ms. The step passes when the status node reads
        // "Cancelled"; an analysis that ran to its end would leave another title and let the wait
        // run out.
        m_panels.input(panel(), QStringLiteral("analyze"), 1, QVariant());
        m_ui.pause(100);
        m_panels.input(panel(), QStringLiteral("cancel"), 1, QVariant());
        if (!waitFor([this] { return nodeText(panel(), "status", "title") == QLatin1String("Cancelled"); }))
            return fail("analysis cancellation");
        return recordReads();
    }

    bool recordReads()
    {
        PluginSession *analyzer = m_manager.session(kAnalyzer);
        const QJsonArray open =
            m_reads.dispatch(analyzer, buildReadRequest(m_reads, kDatalogList)).value(QLatin1String("items")).toArray();
        QJsonObject request = buildReadRequest(m_reads, kDatalogRows);
        // With no open log the id stays empty, and the row check below reports the failure.
        request.insert(QStringLiteral("id"), open.isEmpty() ? QString()
                                                            : open.first().toObject().value(QLatin1String("id")).toString());
        // Asks for the tail of a 256-record log: from offset 240 a page of 32 would end at 272, so
        // the host must cut it to the 16 rows 240 to 255. Channel "1" is Signal, whose last value
        // in known-0 is 255 + 0; Time would give 2.55 there.
        request.insert(QStringLiteral("offset"), 240);
        request.insert(QStringLiteral("channels"), QJsonArray{QStringLiteral("1")});
        const QJsonArray items = m_reads.dispatch(analyzer, request).value(QLatin1String("items")).toArray();
        if (items.size() != 16 || items.last().toObject().value(QLatin1String("value")).toDouble() != 255.0)
            return fail("bounded final log batch");
        m_app.datalog()->closeTab(0);
        // The request object is sent again unchanged, with the log id and generation of before.
        // The answer must be the stale code and not rows, and the same is asked after the project
        // is closed.
        if (m_reads.dispatch(analyzer, request).value(QLatin1String("code")).toInt() != VL_ERROR_STALE)
            return fail("closed log IDs revoked");
        m_app.closeProject();
        if (m_reads.dispatch(analyzer, request).value(QLatin1String("code")).toInt() != VL_ERROR_STALE)
            return fail("project change invalidates requests");
        return true;
    }

    bool finish()
    {
        // The workers are stopped and seen to be gone before the link and the project are taken
        // down, so none of them reads from a project that is closing. The pass line is printed
        // last, after everything that can fail.
        m_manager.stopAll();
        if (!waitFor([this] { return m_manager.isIdle(); }))
            return fail("workers drained");
        m_app.setWorkOffline(true);
        m_app.closeProject();
        std::fprintf(stdout, "plugin read smoke passed\n");
        std::fflush(stdout);
        return true;
    }

    // ---- polling under load ------------------------------------------------------------

    // 30 s of polling while a recording of "rpm" and "map" runs to
    // <label>.mlg: the poll statistics with "recordedRows", or an empty
    // object when the recording does not start or stop in time.
    QJsonObject measurePollIntervals(const QString &label)
    {
        DatalogController *log = m_app.datalog();
        const QString path = QDir(m_folder.path()).filePath(label + QStringLiteral(".mlg"));
        log->startRecording(path, 0, {QStringLiteral("rpm"), QStringLiteral("map")});
        if (!waitFor([log] { return log->recording(); }, kLoadedWaitMs))
            return {};
        CommsController *comms = m_app.commsController();
        if (!comms) {
            m_ui.fail("comms session present");
            return {};
        }
        // The result is dropped on purpose: taking the intervals empties the queue's store, so the
        // statistics cover this measurement and not the time spent starting the recording.
        comms->sampleQueue().takePollIntervals();
        m_ui.pause(kMeasureMs);
        // The controller is fetched again because the application may have replaced or dropped it
        // during the 30 s pause. Without one the statistics stay empty, which the callers'
        // judgement then has to deal with.
        comms = m_app.commsController();
        QJsonObject statistics = comms ? pollStatistics(comms->sampleQueue().takePollIntervals()) : QJsonObject();
        emit log->stopRequested();
        if (!waitFor([log] { return !log->recording(); }, kLoadedWaitMs))
            return {};
        try {
            // The rows are counted in the file read back from disk and not taken from the
            // recorder. If the file cannot be loaded, the key "recordedRows" is absent from the
            // result.
            statistics.insert(QStringLiteral("recordedRows"), qint64(vl::mlg::MlgFile::load(path).records.size()));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "plugin reads: recorded log %s\n", error.what());
        }
        return statistics;
    }

    // The loaded run is judged against baselines taken just before and just
    // after it, so that what the machine itself gives at that moment is the
    // measure, never a fixed figure alone.
    bool loadPath()
    {
        const QJsonObject before = measurePollIntervals(QStringLiteral("baseline"));
        std::fprintf(stderr, "baseline: %s\n", QJsonDocument(before).toJson(QJsonDocument::Indented).constData());
        // A baseline short of 100 Hz as a busy machine is still the measure
        // of that machine; one that polled too often, or far too little,
        // shows a fault of the poll itself.
        if (!pollRateHeld(before) && !pollRateShortOfBusyMachine(before))
            return fail("baseline 100 Hz polling and recording");
        return startReadWorkers() && loadedRun(before);
    }

    // Returns false like a failure, but prints no FAIL line; the line on standard output is what
    // tells the two apart.
    bool tooBusy() const
    {
        std::fprintf(stdout, "%s\n", kTooBusyLine);
        std::fflush(stdout);
        return false;
    }

    // Brings up workers 0 to 4 and gives each a live subscription. The position in m_workers is
    // the worker's number, and loadedRun() assigns the roles by it: 0 is slow, 1 floods, 2 hangs,
    // while 3 and 4 just stay subscribed.
    bool startReadWorkers()
    {
        const QStringList capabilities{QStringLiteral("log"),          QStringLiteral("events"),
                                       QStringLiteral("project.read"), QStringLiteral("channels.read"),
                                       QStringLiteral("datalog.read"), QStringLiteral("settings")};
        for (int n = 0; n < kReadWorkers; ++n) {
            const QString id = QStringLiteral("org.velmora.tests.read%1").arg(n);
            if (!installPlugin(QStringLiteral("plugin-read%1").arg(n), id, capabilities))
                return fail("install read workers");
            m_workers.append(m_manager.session(id));
        }
        // A session that is gone counts as not ready, so a worker that died on starting makes this
        // wait run out.
        const auto allReady = [this] {
            return std::all_of(m_workers.cbegin(), m_workers.cend(), [](const QPointer<PluginSession> &session) {
                return session && session->state() == PluginSession::Ready;
            });
        };
        if (!waitFor(allReady, kLoadedWaitMs))
            return fail("five read workers ready");
        m_ui.pause(100);
        for (int n = 0; n < kReadWorkers; ++n) {
            if (!command(n, QStringLiteral("subscribe")))
                return fail("five active subscriptions");
        }
        // A command taken by the session is not yet a subscription, so the host's own count is
        // awaited as well, and the load is complete before it is measured.
        if (!waitFor([this] { return m_reads.subscriptionCount() == kReadWorkers; }, kLoadedWaitMs))
            return fail("five active subscriptions");
        return true;
    }

    // Hands worker index a command event. A session refuses events while
    // its send budget is spent, as a subscribed worker's live deliveries
    // keep it, so the command is offered again until the session takes it.
    bool command(int index, const QString &text)
    {
        bool taken = false;
        waitFor([&] {
            const QPointer<PluginSession> &session = m_workers.at(index);
            // The flag keeps the first success. waitFor() evaluates the condition again after it
            // held, and without the flag the same command would be sent twice, or a refused second
            // offer would turn success into failure.
            taken = taken || (session && session->sendEvent(text) != 0);
            return taken;
        }, kLoadedWaitMs);
        return taken;
    }

    bool workerIn(int index, PluginSession::State state) const
    {
        const QPointer<PluginSession> &session = m_workers.at(index);
        return session && session->state() == state;
    }

    // The worker's state number, or -1 once its session is gone.
    int workerState(int index) const
    {
        const QPointer<PluginSession> &session = m_workers.at(index);
        return session ? int(session->state()) : -1;
    }

    bool loadedRun(const QJsonObject &before)
    {
        if (!command(0, QStringLiteral("slow")) || !command(1, QStringLiteral("flood")))
            return fail("slow and flood workers commanded");
        quint64 gaps = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&m_reads, &ReadHost::delivered, &m_reads, [&gaps](const QString &, const QJsonObject &event) {
                // The handler refers to the local counter, so the connection has to be cut before
                // this function returns; there is no return between here and the disconnect. The
                // figure passes through qint64 because converting an out-of-range double straight
                // to an unsigned type is undefined.
                gaps += quint32(qint64(event.value(QLatin1String("gaps")).toDouble()));
            });
        // The hang goes 5 s into the loaded run, offered every 10 ms until
        // the worker's session takes it.
        QTimer hang;
        hang.setInterval(10);
        // The worker pointer is captured by value as a QPointer, so it turns null if the session
        // is destroyed while the timer still runs.
        QObject::connect(&hang, &QTimer::timeout, &hang, [&hang, worker = m_workers.at(2)] {
            if (worker && worker->sendEvent(QStringLiteral("hang")) != 0)
                hang.stop();
        });
        // The start is tied to the timer object and is dropped with it. Both timers fire while
        // measurePollIntervals() waits, so its pauses have to keep the event loop running.
        QTimer::singleShot(kHangAfterMs, &hang, qOverload<>(&QTimer::start));
        const QJsonObject loaded = measurePollIntervals(QStringLiteral("loaded"));
        QObject::disconnect(counting);
        hang.stop();

        // Read before stopAll(), which would end the workers and change the very states being
        // judged. The hung worker must have been failed by the host while the slow and the
        // flooding one are still ready.
        const bool isolated = workerIn(2, PluginSession::Failed) && workerIn(0, PluginSession::Ready)
                              && workerIn(1, PluginSession::Ready);
        if (!isolated)
            std::fprintf(stderr, "plugin reads: worker states %d %d %d (2 ready, 4 failed)\n", workerState(0),
                         workerState(1), workerState(2));
        // The baseline after: the same poll and recording once the workers
        // have ended.
        m_manager.stopAll();
        // The second baseline is comparable with the first only when no worker and no subscription
        // is left, so both are awaited.
        if (!waitFor([this] { return m_manager.isIdle() && m_reads.subscriptionCount() == 0; }, kLoadedWaitMs))
            return fail("workers ended before the baseline after the loaded run");
        const QJsonObject after = measurePollIntervals(QStringLiteral("baseline-after"));

        const QJsonObject report{{QStringLiteral("baseline"), before},
                                 {QStringLiteral("loaded"), loaded},
                                 {QStringLiteral("baselineAfter"), after},
                                 {QStringLiteral("explicitGaps"), qint64(gaps)},
                                 {QStringLiteral("durationSeconds"), kMeasureMs / 1000},
                                 {QStringLiteral("workers"), kReadWorkers}};
        // The report is printed and saved before any verdict, so the figures of a failing or
        // skipped run are kept too.
        std::fprintf(stdout, "plugin read load: %s\n",
                     QJsonDocument(report).toJson(QJsonDocument::Indented).constData());
        std::fflush(stdout);
        const QString folder = qEnvironmentVariable("VL_PLUGIN_READ_EVIDENCE");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            vl::writeFileAtomically(QDir(folder).filePath(QStringLiteral("polling.json")),
                                    QJsonDocument(report).toJson(QJsonDocument::Compact));

        // Gaps and isolation are judged before the timing, so a busy machine cannot turn a failure
        // of either into a skipped run. Zero gaps fail because a slow and a flooding consumer are
        // expected to lose events and the host to say so.
        if (gaps == 0)
            return fail("polling/recording continue with explicit stream gaps");
        if (!isolated)
            return fail("hung worker isolated; slow and flood workers bounded");
        switch (loadedRunVerdict(before, loaded, after)) {
        case LoadVerdict::Held:
            return true;
        case LoadVerdict::BusyMachine:
            std::fprintf(stderr, "plugin reads: the baselines before and after the loaded run disagree\n");
            return tooBusy();
        case LoadVerdict::Fault:
            break;
        }
        return fail("polling/recording under load keep what the machine gave without the workers");
    }

    // ---- views ---------------------------------------------------------------------

    bool clickPluginInput(const QString &node)
    {
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick)
                continue;
            // The item is looked up by its prefixed name, "pluginInput:compare" for instance, and
            // clicked at its centre, converted from item to scene coordinates. The first window
            // that holds it is used.
            if (QQuickItem *item = m_ui.findItem(quick->contentItem(), QStringLiteral("pluginInput:") + node)) {
                m_ui.clickAt(quick, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
                m_ui.pause(1);
                return true;
            }
        }
        return false;
    }

    // Does nothing when no evidence folder is set or it cannot be made. The picture is an extra,
    // so its failure does not fail the run.
    void grabPng(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("VL_PLUGIN_READ_EVIDENCE");
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            // The first visible window wider than 600 is taken, which passes over small ones;
            // setUp() has made the visible windows 1440 wide.
            if (quick && quick->isVisible() && quick->width() > 600) {
                quick->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
                return;
            }
        }
    }

    AppController &m_app;
    PluginManager &m_manager;
    ReadHost &m_reads;
    UiHost &m_panels;
    PluginPanelDriver m_ui;
    QTemporaryDir m_folder;
    QDir m_fixtures;
    // Both kinds of pointer are weak: panels and sessions belong to the host and may be destroyed
    // during a wait, after which these read as null.
    QPointer<UiInstance> m_panel;
    QList<QPointer<PluginSession>> m_workers;
    bool m_passed = false;
};

} // namespace

// Fills in every field so that a caller changes just what its case is about. The generation
// travels as decimal text because a JSON number is a double and holds whole numbers exactly only
// up to 2 to the power 53. It is read at the time of the call, so a request kept across an edit
// goes stale.
QJsonObject buildReadRequest(const ReadHost &host, int op)
{
    return {{QStringLiteral("op"), op},
            {QStringLiteral("generation"), QString::number(host.generation())},
            {QStringLiteral("handle"), QJsonObject()},
            {QStringLiteral("offset"), 0},
            {QStringLiteral("count"), 32},
            {QStringLiteral("flags"), 0},
            {QStringLiteral("schema"), 1},
            {QStringLiteral("id"), QString()},
            {QStringLiteral("text"), QString()},
            {QStringLiteral("channels"), QJsonArray()},
            {QStringLiteral("value"), 0},
            {QStringLiteral("timestamp"), 0}};
}

bool pluginReadSmoke(SmokeContext &context)
{
    // The scenario lives on the stack, so its destructor ends any workers left by a failing run
    // before the caller gets the result.
    ReadScenario scenario(context.app, context.plugins, context.readHost, context.pluginUi);
    return isSet(QStringLiteral("VL_PLUGIN_READ_LOAD")) ? scenario.runLoad() : scenario.run();
}
