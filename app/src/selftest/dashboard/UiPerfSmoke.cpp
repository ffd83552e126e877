/*
 * Drives the running main window through a series of screens and turns each one into a
 * UiPhaseSample. uiPerfSmoke finds the window and hands it to UiPerfProbe, whose run() opens the
 * project, measures idle screens, connects and then follows one of two sequences. measureUiPhase
 * does the measuring: window signals fill a shared WindowFigures, while a timer and a notification
 * counter write the sample directly. The uiperf functions format and judge the sample, and
 * failCheck gathers the verdicts in m_pass. Idle screens must come before the connection, and live
 * graphs must be collected before they are filled and measured.
 */
#include "selftest/dashboard/UiPerfSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "editors/TableEditorController.h"
#include "selftest/SmokeProjectCopy.h"
#include "selftest/UiDriver.h"
#include "selftest/dashboard/UiPerfVerdicts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJSValue>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Progress = std::function<void(double)>;

constexpr int kIdleWaitMs = 300;
constexpr int kNavigateWaitMs = 800;
constexpr int kSettleMs = 1500;
constexpr qint64 kUiPerfConnectBoundMs = 30000;
// The cost loop ends at whichever comes first, this many notifications or kCostBoundMs. At 10 ms
// each all 30 run in 300 ms; at 500 ms each the loop stops after four.
constexpr int kCostEmissions = 30;
constexpr qint64 kCostBoundMs = 2000;
// Holds for the graphs and for their trace plots alike, one plot to a graph. The failure text in
// liveGraphs spells the number out, so change both together.
constexpr int kExpectedGraphs = 6;
constexpr int kPrefillSpacingMs = 16;
// How many samples a prefilled history may fall short of its limit: with a limit of 2000, 1900
// entries pass and 1899 fail.
constexpr int kPrefillSlack = 100;
// frameCapacity divides its frame count by a literal 3.0 seconds, so a new length here needs a new
// divisor there.
constexpr int kCapacityMs = 3000;

void printLine(const QString &line)
{
    // The text goes through "%s" because labels and project paths may contain percent signs, which
    // must not be read as a format.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void runEventLoopFor(int ms)
{
    // A nested event loop rather than a sleep: telemetry, timers and rendering have to go on while
    // the probe waits. The wait can run past ms when a handler is busy at the moment the quit is
    // due.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QQuickWindow *findMainWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // The object name tells the main window from other top-level windows, and a hidden one is
        // passed over because it would present no frames to measure.
        if (quick && quick->isVisible() && quick->objectName() == QLatin1String("velmoraMainWindow"))
            return quick;
    }
    return nullptr;
}

// What the window's handlers touch. They may run on the render thread, so
// they hold the state by a shared pointer and do nothing once the
// measurement has ended (the flag, read and cleared under the mutex).
struct WindowFigures {
    QElapsedTimer clock;       // ms since the measurement began
    QElapsedTimer renderClock; // ns
    QMutex mutex;
    bool active = true;
    // Start stamps in ns from renderClock, left by the "before" handlers for the matching "after"
    // handlers. They live here because each handler is a closure of its own.
    qint64 syncStart = 0;
    qint64 renderStart = 0;
    // -1 means no frame yet. The first frame then just sets the starting point, so the wait before
    // it does not count as a frame interval.
    qint64 lastFrame = -1;
    int frames = 0;
    qint64 maxFrameMs = 0;
    double syncTotalMs = 0;
    double renderTotalMs = 0;
    double maxRenderMs = 0;
    int rendered = 0;
};

// Hooks the timing handlers to the window's render signals and returns the connections, which the
// caller must disconnect. A null window gives an empty list, and the phase then reports zero
// frames and renders.
QList<QMetaObject::Connection> connectWindow(QQuickWindow *window, const std::shared_ptr<WindowFigures> &figures)
{
    QList<QMetaObject::Connection> connections;
    if (!window)
        return connections;
    // Takes the shared pointer by value, so that each handler keeps the figures alive by itself.
    // The flag is tested inside the lock; testing it before would let a late handler write after
    // the totals were read.
    const auto locked = [figures](const std::function<void(WindowFigures &)> &body) {
        const QMutexLocker lock(&figures->mutex);
        if (figures->active)
            body(*figures);
    };
    // The frame handler first, so that it goes first too.
    connections.append(QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [locked] {
            locked([](WindowFigures &f) {
                const qint64 now = f.clock.elapsed();
                // Frames at 10, 26 and 60 ms give intervals of 16 and 34, so the maximum is 34.
                if (f.lastFrame >= 0)
                    f.maxFrameMs = std::max(f.maxFrameMs, now - f.lastFrame);
                f.lastFrame = now;
                ++f.frames;
            });
        },
        Qt::DirectConnection));
    connections.append(QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [locked] { locked([](WindowFigures &f) { f.syncStart = f.renderClock.nsecsElapsed(); }); },
        Qt::DirectConnection));
    connections.append(QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [locked] {
            locked([](WindowFigures &f) { f.syncTotalMs += (f.renderClock.nsecsElapsed() - f.syncStart) / 1e6; });
        },
        Qt::DirectConnection));
    connections.append(QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [locked] { locked([](WindowFigures &f) { f.renderStart = f.renderClock.nsecsElapsed(); }); },
        Qt::DirectConnection));
    connections.append(QObject::connect(
        window, &QQuickWindow::afterRendering, window,
        [locked] {
            locked([](WindowFigures &f) {
                const double d = (f.renderClock.nsecsElapsed() - f.renderStart) / 1e6;
                ++f.rendered;
                f.renderTotalMs += d;
                f.maxRenderMs = std::max(f.maxRenderMs, d);
            });
        },
        Qt::DirectConnection));
    return connections;
}

// One measured phase: live-data notifications, GUI-thread stalls, frames and
// render times over length ms, then the cost of one notification.
void measureUiPhase(UiPhaseSample &sample, AppController &app, int length, const Progress &progress)
{
    // Clears what an earlier use left, since the handlers below only add to the sample or raise
    // its maxima.
    sample = UiPhaseSample();
    auto figures = std::make_shared<WindowFigures>();
    figures->clock.start();
    qint64 lastStall = 0;
    QTimer stall;
    stall.setTimerType(Qt::PreciseTimer);
    // The timer asks to fire every 5 ms, but its handler has to wait while the GUI thread is busy.
    // The gap between two calls therefore shows how long the thread was blocked: a 40 ms handler
    // elsewhere appears as a gap of at least 40 ms and counts as a hitch.
    stall.setInterval(5);
    // The lambda refers to locals of this function. That holds because the timer is a local too,
    // and is stopped before the function goes on to the cost loop.
    QObject::connect(&stall, &QTimer::timeout, [&] {
        const qint64 now = figures->clock.elapsed();
        const qint64 gap = now - lastStall;
        sample.maxStallMs = std::max(sample.maxStallMs, gap);
        if (uiperf::isHitch(gap))
            ++sample.hitches;
        lastStall = now;
        // The fraction can pass 1.0 when the last tick comes late, so a progress callback has to
        // clamp it itself.
        if (progress)
            progress(double(now) / length);
    });
    figures->renderClock.start();
    const QList<QMetaObject::Connection> window = connectWindow(findMainWindow(), figures);
    const QMetaObject::Connection ticks = QObject::connect(
        &app, &AppController::liveDataChanged, &app, [&sample] { ++sample.ticks; }, Qt::DirectConnection);

    stall.start();
    runEventLoopFor(length);
    stall.stop();
    // Must come before the cost loop below, whose own notifications would otherwise be counted as
    // telemetry and raise the tick rate.
    QObject::disconnect(ticks);
    for (const QMetaObject::Connection &connection : window)
        QObject::disconnect(connection);
    {
        // Disconnecting does not wait for a handler already running on the render thread. Clearing
        // the flag and copying the totals under one lock shuts such a handler out.
        const QMutexLocker lock(&figures->mutex);
        figures->active = false;
        sample.frames = figures->frames;
        sample.maxFrameMs = figures->maxFrameMs;
        sample.syncTotalMs = figures->syncTotalMs;
        sample.renderTotalMs = figures->renderTotalMs;
        sample.maxRenderMs = figures->maxRenderMs;
        sample.rendered = figures->rendered;
    }

    // Bounded in time too: where one notification costs seconds, the phase
    // still reports.
    QElapsedTimer cost;
    cost.start();
    int emitted = 0;
    // The first notification is sent whatever the clock says, so emitted is at least 1 and the
    // division below is defined. The bound is tested between notifications and does not cut one
    // short.
    while (emitted < kCostEmissions && (emitted == 0 || cost.elapsed() < kCostBoundMs)) {
        emit app.liveDataChanged();
        ++emitted;
    }
    // The emit returns after the directly connected receivers have run, so this average covers
    // their work but not what they queue for later.
    sample.tickCostMs = cost.nsecsElapsed() / 1e6 / emitted;
}

void printUiPhase(const QString &label, const UiPhaseSample &sample, int length)
{
    const QString render = uiperf::renderLine(label, sample);
    if (!render.isEmpty())
        printLine(render);
    printLine(uiperf::tickLine(label, sample, length));
    std::fflush(stderr);
}

// Calls a function of a QML item that takes no arguments. If the call fails, the result stays an
// invalid QVariant, which listLength counts as an empty list.
QVariant callView(QObject *item, const char *function)
{
    QVariant result;
    QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result));
    return result;
}

int listLength(const QVariant &value)
{
    // A JavaScript array can arrive wrapped in a QJSValue, which has to be unpacked to a QVariant
    // before it can be read as a list.
    if (value.canConvert<QJSValue>())
        return int(value.value<QJSValue>().toVariant().toList().size());
    return int(value.toList().size());
}

class UiPerfProbe
{
public:
    UiPerfProbe(AppController &app, QQuickWindow &window) : m_app(app), m_window(&window) {}

    // A copied project closes before its folder goes.
    ~UiPerfProbe()
    {
        // The destructor body runs before the members are destroyed, so m_copyFolder still exists
        // while the project closes.
        if (m_namedProject && m_app.hasProject())
            m_app.closeProject();
    }

    UiPerfProbe(const UiPerfProbe &) = delete;
    UiPerfProbe &operator=(const UiPerfProbe &) = delete;

    bool run()
    {
        // Without a project or a connection there is nothing to measure, so these two steps end
        // the run. Later failures just clear m_pass, and the remaining phases still report.
        if (!openNamedProject())
            return false;
        runEventLoopFor(kSettleMs);
        // These come before connect() because live data would give the window a reason to render
        // and hide a screen that repaints by itself.
        idlePhase(QStringLiteral("generatedPinout"));
        idlePhase(QStringLiteral("trigger_primary"));
        m_app.clearTextView();
        if (!connect())
            return false;
        runEventLoopFor(kSettleMs);
        m_length = uiperf::phaseLength(qEnvironmentVariableIsSet("VL_UI_PERF_MS"),
                                       qEnvironmentVariable("VL_UI_PERF_MS"));
        runUiPhase(QStringLiteral("dashboard"), QString());
        const QString dashPage = qEnvironmentVariable("VL_UI_PERF_DASH_PAGE");
        if (!dashPage.isEmpty())
            dashPageVariant(dashPage);
        else
            mainSequence();
        saveShot();
        return m_pass;
    }

private:
    void failCheck(const QString &label, const char *reason)
    {
        printLine(QStringLiteral("uiperf: FAIL %1: %2").arg(label, QLatin1String(reason)));
        m_pass = false;
    }

    QQuickItem *find(const QString &name) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    // A named project is opened as a copy in a folder of the probe, so
    // that its own files are never written; the copy keeps its connection
    // settings and is let online, since the probe measures live data.
    bool openNamedProject()
    {
        const QString named = qEnvironmentVariable("VL_UI_PERF_PROJECT");
        if (named.isEmpty())
            return true;
        // Set before the copy is tried; the destructor and connect() both go by it.
        m_namedProject = true;
        // An invalid temporary folder and a failed copy both leave the path empty, so one test
        // covers them and openProject is not called.
        const QString copy = m_copyFolder.isValid() ? offlineProjectCopy(named, m_copyFolder.path()) : QString();
        if (copy.isEmpty() || !m_app.openProject(copy)) {
            printLine(QStringLiteral("uiperf: FAIL open project %1").arg(named));
            return false;
        }
        return true;
    }

    void idlePhase(const QString &target)
    {
        m_app.navigate(target);
        runEventLoopFor(kIdleWaitMs);
        UiPhaseSample sample;
        measureUiPhase(sample, m_app, uiperf::kIdlePhaseMs, {});
        printUiPhase(QStringLiteral("idle ") + target, sample, uiperf::kIdlePhaseMs);
        // The idle screens are judged by their frame count alone. The telemetry rules would fail
        // them, since no notifications are expected before the connection.
        if (uiperf::rendersContinuously(sample.frames))
            failCheck(target, "renders continuously without telemetry");
    }

    bool connect()
    {
        const QString host = qEnvironmentVariable("VL_UI_PERF_HOST");
        QVariantMap settings{{QStringLiteral("protocol"), host.isEmpty() ? QStringLiteral("Mock") : QStringLiteral("TcpBridge")},
                             {QStringLiteral("requestRateHz"), 0}};
        if (!host.isEmpty()) {
            settings.insert(QStringLiteral("host"), host);
            settings.insert(QStringLiteral("tcpPort"), qEnvironmentVariable("VL_UI_PERF_PORT").toInt());
        }
        // Settings are replaced when a host is given or no project was named. A named project
        // without a host keeps those of its copy, so it may connect to something other than the
        // simulated ECU.
        if (!host.isEmpty() || !m_namedProject)
            m_app.applyConnectionSettings(settings);
        m_app.setWorkOffline(false);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kUiPerfConnectBoundMs) {
            if (m_app.connectionStatus() == QLatin1String("Connected"))
                break;
            // A pending sync question is answered here with choice 0, as nobody is there to answer
            // it. It is tested in every round because it may come up at any time while connecting.
            if (m_app.syncPending())
                m_app.resolveSync(0);
            // Events have to be handled here for the connection to make progress. The short sleep
            // keeps the loop from spinning when none are waiting.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        if (m_app.connectionStatus() == QLatin1String("Connected"))
            return true;
        printLine(QStringLiteral("uiperf: FAIL never connected (%1: %2)").arg(m_app.statusMessage(), m_app.connectionStatus()));
        return false;
    }

    // An empty target measures the screen already shown, without navigating or waiting. This lets
    // a caller prepare the screen first, as pinoutScroll and liveGraphs do.
    void runUiPhase(const QString &label, const QString &target, const Progress &progress = {})
    {
        if (!target.isEmpty()) {
            m_app.navigate(target);
            runEventLoopFor(kNavigateWaitMs);
        }
        UiPhaseSample sample;
        measureUiPhase(sample, m_app, m_length, progress);
        printUiPhase(label, sample, m_length);
        const QStringList reasons = uiperf::phaseFailures(sample, m_length);
        for (const QString &reason : reasons)
            failCheck(label, reason.toLatin1().constData());
    }

    void mainSequence()
    {
        runUiPhase(QStringLiteral("pinout report"), QStringLiteral("generatedPinout"));
        pinoutScroll();
        runUiPhase(QStringLiteral("trigger"), QStringLiteral("trigger_primary"));
        runUiPhase(QStringLiteral("trigger settings"), QStringLiteral("trigger_settings"));
        liveGraphs();
    }

    void pinoutScroll()
    {
        const QPointer<QQuickItem> report = find(QStringLiteral("dialogRegion:generatedPinout"));
        if (!report) {
            failCheck(QStringLiteral("pinout scroll"), "report list missing");
            return;
        }
        // The furthest scroll position. With content of 3000 and a height of 800 it is 2200, so a
        // quarter of the way through the phase contentY is 550. Content shorter than the view
        // gives 0 rather than a negative position.
        const double range = std::max(0.0, report->property("contentHeight").toDouble() - report->height());
        // The callback runs from the stall timer, so the scroll advances on the GUI thread during
        // the phase. The QPointer turns null if the list is destroyed meanwhile.
        runUiPhase(QStringLiteral("pinout scroll"), QString(), [report, range](double fraction) {
            if (report)
                report->setProperty("contentY", std::min(fraction, 1.0) * range);
        });
    }

    // Every visible live graph below the item, an item before its children.
    void collectGraphs(QQuickItem *item)
    {
        if (!item)
            return;
        if (item->isVisible() && item->objectName() == QLatin1String("dialogLiveGraph"))
            m_graphs.append(item);
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            collectGraphs(child);
    }

    // Sums the plots' redraw counts. Callers compare two sums, so what was drawn before the phase
    // drops out. A plot that is gone or lacks the method adds nothing.
    int fullRedraws() const
    {
        int sum = 0;
        for (const QPointer<QQuickItem> &plot : m_plots) {
            int redraws = 0;
            if (plot && QMetaObject::invokeMethod(plot, "fullRedraws", Q_RETURN_ARG(int, redraws)))
                sum += redraws;
        }
        return sum;
    }

    // Fills a graph's history up to its sample limit with made-up curves, so that the phase
    // measures a full graph without waiting for real data, then notes its trace plots for
    // fullRedraws().
    void prefill(QQuickItem *graph)
    {
        const int limit = graph->property("sampleLimit").toInt();
        const int lines = listLength(graph->property("lines"));
        QMetaObject::invokeMethod(graph, "resetHistory");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int k = 0; k < limit; ++k) {
            QVariantList values;
            // Each line is a sine between 0 and 100, shifted by one radian from the line before,
            // so the curves do not lie on top of each other.
            for (int j = 0; j < lines; ++j)
                values.append(std::sin(j + 0.05 * k) * 50 + 50);
            // Oldest first and all in the past: with a limit of 1000 the samples run from 16000 ms
            // ago to 16 ms ago, so live samples that follow carry later times.
            const double time = double(now - qint64(limit - k) * kPrefillSpacingMs);
            QMetaObject::invokeMethod(graph, "appendSample", Q_ARG(QVariant, time), Q_ARG(QVariant, values));
        }
        const QList<QQuickItem *> plots = graph->findChildren<QQuickItem *>(QStringLiteral("liveGraphTraces"));
        for (QQuickItem *plot : plots)
            m_plots.append(plot);
    }

    void liveGraphs()
    {
        const QString label = QStringLiteral("live graphs");
        m_app.navigate(QStringLiteral("fuel_computerDialog"));
        runEventLoopFor(kNavigateWaitMs);
        collectGraphs(m_window ? m_window->contentItem() : nullptr);
        if (m_graphs.size() != kExpectedGraphs)
            failCheck(label, "expected six live graphs");
        for (const QPointer<QQuickItem> &graph : std::as_const(m_graphs)) {
            if (graph)
                prefill(graph);
        }
        runEventLoopFor(300);
        for (const QPointer<QQuickItem> &graph : std::as_const(m_graphs)) {
            // Reads the history back, because appendSample is called without looking at whether it
            // worked. One short history is enough to fail the check, hence the break.
            if (graph
                && listLength(callView(graph, "history")) < graph->property("sampleLimit").toInt() - kPrefillSlack) {
                failCheck(label, "history prefill rejected");
                break;
            }
        }
        // Taken after the prefill and its wait, so that the redraws they caused are not charged to
        // the measured phase.
        const int before = fullRedraws();
        runUiPhase(QStringLiteral("live graphs (full)"), QString());
        printLine(QStringLiteral("uiperf: live graph full redraws during run: %1").arg(fullRedraws() - before));
        if (m_plots.size() != kExpectedGraphs)
            failCheck(label, "trace plots missing");
        if (uiperf::tooManyFullRedraws(fullRedraws() - before))
            failCheck(label, "graph redraws whole plot per tick");
        // The second run keeps the filled histories and changes just the time window. The redraw
        // count was judged above and does not cover this run.
        for (const QPointer<QQuickItem> &graph : std::as_const(m_graphs)) {
            if (graph)
                graph->setProperty("windowMs", 30000);
        }
        runUiPhase(QStringLiteral("live graphs (30 s)"), QString());
    }

    void dashPageVariant(const QString &title)
    {
        DashboardController &dashboard = *m_app.dashboard();
        int index = -1;
        // The loop does not stop at a match, so of several pages with the same title the last one
        // is taken.
        for (int i = 0; i < dashboard.pages().size(); ++i) {
            if (dashboard.pageProperties(i).value(QStringLiteral("title")).toString() == title)
                index = i;
        }
        if (index < 0)
            failCheck(QStringLiteral("dash page"), "page missing");
        dashboard.setActivePageIndex(index);
        runEventLoopFor(kSettleMs);
        runUiPhase(QStringLiteral("dash page"), QString());
        editVeTable();
        runEventLoopFor(kSettleMs);
        runUiPhase(QStringLiteral("dash page edited"), QString());
        frameCapacity();
    }

    // The edit writes the ECU: only the simulated one is edited.
    void editVeTable()
    {
        if (m_app.connectionSettings().value(QStringLiteral("protocol")).toString() != QLatin1String("Mock")) {
            printLine(QStringLiteral("uiperf: dash page VE edit skipped (not the simulated ECU)"));
            return;
        }
        auto *editor = qobject_cast<TableEditorController *>(m_app.createTableEditor(QStringLiteral("veTableTbl")));
        if (!editor) {
            failCheck(QStringLiteral("dash page"), "VE table missing");
            return;
        }
        const int rows = editor->gridRowCount();
        const int columns = editor->gridColumnCount();
        // Row 0 holds the column axis from column 1 on. The highest value goes in first, so each
        // new one is lower than its right neighbour: with 17 columns, 7350 in column 16 down to
        // 600 in column 1.
        for (int c = columns - 1; c >= 1; --c)
            editor->commitCellText(0, c, QString::number(600 + 450 * (c - 1)));
        // Column 0 holds the row axis, largest at the top: with 17 rows, row 1 gets 200 and row 16
        // gets 20. The last row gets 20 whatever the row count.
        for (int r = 1; r < rows; ++r)
            editor->commitCellText(r, 0, QString::number(12 * (rows - r) + 8));
        editor->selectAll();
        editor->addToSelected(1.0);
        runEventLoopFor(500);
        printLine(QStringLiteral("uiperf: VE axes %1..%2 x %3..%4, trace %5,%6")
                      .arg(editor->displayText(0, 1), editor->displayText(0, columns - 1),
                           editor->displayText(rows - 1, 0), editor->displayText(1, 0))
                      .arg(editor->traceRow())
                      .arg(editor->traceCol()));
        // The editor came from the controller and goes back to it. The returns above happen before
        // there is an editor to release.
        m_app.releaseEditor(editor);
    }

    // Finds how many frames the window can present when it is kept busy: every presented frame
    // asks for the next one, so drawing goes on without waiting for a change on the page.
    void frameCapacity()
    {
        if (!m_window)
            return;
        auto figures = std::make_shared<WindowFigures>();
        figures->clock.start();
        qint64 worst = 0;
        const QPointer<QQuickWindow> window = m_window;
        const QMetaObject::Connection connection = QObject::connect(
            m_window, &QQuickWindow::frameSwapped, m_window,
            [figures, window] {
                const QMutexLocker lock(&figures->mutex);
                if (!figures->active)
                    return;
                const qint64 now = figures->clock.elapsed();
                if (figures->lastFrame >= 0)
                    figures->maxFrameMs = std::max(figures->maxFrameMs, now - figures->lastFrame);
                figures->lastFrame = now;
                ++figures->frames;
                if (window)
                    window->update();
            },
            Qt::DirectConnection);
        // Starts the chain. On a still page no frame might come otherwise, and the handler would
        // have nothing to continue from.
        m_window->update();
        runEventLoopFor(kCapacityMs);
        QObject::disconnect(connection);
        int frames = 0;
        {
            const QMutexLocker lock(&figures->mutex);
            figures->active = false;
            frames = figures->frames;
            worst = figures->maxFrameMs;
        }
        printLine(QString::asprintf("uiperf: dash page capacity  frames/s %5.1f  worst frame %lld ms", frames / 3.0,
                                    static_cast<long long>(worst)));
        std::fflush(stderr);
    }

    void saveShot() const
    {
        if (qEnvironmentVariableIsSet("VL_UI_PERF_SHOT") && m_window)
            m_window->grabWindow().save(qEnvironmentVariable("VL_UI_PERF_SHOT"));
    }

    AppController &m_app;
    // Guarded pointers here and in the lists below, since the event loop runs between steps and
    // may destroy the window or its items.
    QPointer<QQuickWindow> m_window;
    UiDriver m_driver{mainHelpers(true, "uiperf: ")};
    QTemporaryDir m_copyFolder;
    bool m_namedProject = false;
    bool m_pass = true;
    int m_length = uiperf::kDefaultPhaseMs;
    QList<QPointer<QQuickItem>> m_graphs;
    QList<QPointer<QQuickItem>> m_plots;
};

} // namespace

bool uiPerfSmoke(SmokeContext &context)
{
    QQuickWindow *window = findMainWindow();
    if (!window) {
        printLine(QStringLiteral("uiperf: FAIL main window missing"));
        return false;
    }
    // The probe is a temporary, destroyed at the end of this statement, so a copied project is
    // closed before the caller gets the result.
    return UiPerfProbe(context.app, *window).run();
}
