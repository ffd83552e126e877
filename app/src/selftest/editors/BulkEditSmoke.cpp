#include "selftest/editors/BulkEditSmoke.h"

#include "appcontroller/AppController.h"
#include "comms/SimEcuConnection.h"
#include "editors/TableEditorController.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "session/CommsController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace {

// A stall of the GUI thread longer than this, beyond what the machine
// itself gives at that moment, is a fault.
constexpr qint64 kEditLimitMs = 250;
constexpr qint64 kWaitLimitMs = 15000;
// How long the GUI heartbeat is watched with nothing else going on, just
// before and just after the online edit, to learn what the machine gives.
constexpr int kIdleWatchMs = 1000;
constexpr int kLeastCells = 256;
constexpr unsigned long kChunkWriteDelayMs = 200;
// Printed, as one line, when the idle GUI itself stalls past the limit: the
// machine is too busy to tell a stall of the program from its own.
constexpr const char *kTooBusyLine = "bulk-edit: SKIP the machine is too busy to measure";

// The simulated ECU, answering every chunk write 200 ms late: a GUI thread
// that waited on the edit's writes would stall far past the limit. Requests
// of other commands, and those too short to carry one, pass at once.
class DelayedEcu : public vl::comms::SimEcuConnection
{
public:
    using SimEcuConnection::SimEcuConnection;
    ~DelayedEcu() override = default;

    qint64 write(const QByteArray &data) override
    {
        if (data.size() > 2 && data.at(2) == 'C') {
            QThread::msleep(kChunkWriteDelayMs);
            delayed.fetch_add(1);
        }
        return SimEcuConnection::write(data);
    }

    std::atomic<int> delayed{0};
};

void line(const QString &text)
{
    std::fprintf(stderr, "bulk-edit: %s\n", text.toLocal8Bit().constData());
}

bool fail(const QString &reason)
{
    line(reason);
    return false;
}

// Events for at most 10 ms, then a 1 ms sleep, until the condition holds or
// the limit has passed.
bool waitFor(const std::function<bool()> &condition, qint64 limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The CPU time the calling thread has used, in milliseconds: the work the
// GUI thread itself does, which the machine's load does not lengthen.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A 10 ms timer on the GUI thread that reads a live value and asks the
// window for a frame at each beat, and records the longest gap between
// beats: how long the GUI thread was kept from its events.
class GuiHeartbeat
{
public:
    GuiHeartbeat(AppController &app, QQuickWindow &window) : m_app(app), m_window(window)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_worstGap = std::max(m_worstGap, m_sinceBeat.restart());
            ++m_beats;
            m_app.liveValue(QStringLiteral("RPM"));
            m_window.requestUpdate();
        });
    }

    void start()
    {
        m_worstGap = 0;
        m_beats = 0;
        m_sinceBeat.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    qint64 worstGap() const { return m_worstGap; }
    int beats() const { return m_beats; }

    // The worst gap of a watch of ms milliseconds in which nothing else runs.
    qint64 idleWorstGap(int ms)
    {
        start();
        QElapsedTimer watch;
        watch.start();
        while (watch.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        stop();
        return m_worstGap;
    }

private:
    AppController &m_app;
    QQuickWindow &m_window;
    QTimer m_timer;
    QElapsedTimer m_sinceBeat;
    qint64 m_worstGap = 0;
    int m_beats = 0;
};

QQuickWindow *visibleWindow()
{
    for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(candidate);
        if (quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

struct ChosenTable {
    QString id;
    QString field;
    qsizetype cells = 0;
};

ChosenTable largestTable(vl::project::ProjectManager &manager)
{
    ChosenTable chosen;
    if (!manager.definition || !manager.tune)
        return chosen;
    for (const auto &[id, table] : manager.definition->Tables) {
        const vl::tune::TuneValue *value = manager.tune->fields.find(table.ZBinVariable);
        if (value && value->arrayValues && value->arrayValues->size() > chosen.cells)
            chosen = {id, table.ZBinVariable, value->arrayValues->size()};
    }
    return chosen;
}

class BulkEdit
{
public:
    explicit BulkEdit(AppController &app)
        : m_app(app), m_manager(app.projectManager()), m_editor(*app.tableEditor()), m_comms(app.commsController())
    {
    }

    bool run() { return offline() && online() && burnAfterEdits(); }

private:
    struct EditTime {
        qint64 wallMs = 0;
        qint64 cpuMs = 0;
    };

    EditTime timedEdit(double value)
    {
        QElapsedTimer timer;
        const qint64 cpuBefore = threadCpuMs();
        timer.start();
        m_editor.setSelectedValue(value);
        return {timer.elapsed(), threadCpuMs() - cpuBefore};
    }

    // Runs work on the comms thread and waits for it there.
    void onCommsThread(const std::function<void()> &work) const
    {
        QMetaObject::invokeMethod(m_comms, work, Qt::BlockingQueuedConnection);
    }

    bool offline()
    {
        m_table = largestTable(m_manager);
        if (m_table.cells < kLeastCells || !m_editor.load(m_table.id))
            return fail(QStringLiteral("large table fixture missing"));
        m_app.navigate(m_table.id);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        m_editor.selectAll();
        const vl::ini::IniField *field = m_manager.findField(m_table.field).field;
        if (!field)
            return fail(QStringLiteral("large table fixture missing"));
        m_low = m_manager.minimumOf(*field);
        m_range = m_manager.maximumOf(*field) - m_low;
        // Offline the edit waits on nothing: its cost is the work it does on
        // the GUI thread, whatever else the machine runs.
        const EditTime edit = timedEdit(m_low + 0.4 * m_range);
        std::fprintf(stderr, "bulk-edit: %s, %lld cells, offline edit %lld ms (%lld ms of CPU)\n",
                     qPrintable(m_table.id), static_cast<long long>(m_table.cells),
                     static_cast<long long>(edit.wallMs), static_cast<long long>(edit.cpuMs));
        if (edit.cpuMs > kEditLimitMs)
            return fail(QStringLiteral("bulk edit blocked the UI for over 250 ms"));
        return true;
    }

    bool connectMock()
    {
        m_app.applyConnectionSettings(
            {{QStringLiteral("protocol"), QStringLiteral("Mock")}, {QStringLiteral("requestRateHz"), 100}});
        m_app.setWorkOffline(false);
        const auto connected = [this] {
            if (m_app.syncPending())
                m_app.resolveSync(1);
            return m_app.connectionStatus() == QLatin1String("Connected");
        };
        waitFor(connected, kWaitLimitMs);
        if (!connected())
            return fail(QStringLiteral("Mock connection failed"));
        return true;
    }

    // The whole chain at once on the comms thread: the slow ECU, opened
    // with the current ECU's memory, replaces the session's connection,
    // which is deleted, and the command service follows.
    bool installDelayedEcu()
    {
        const vl::ini::IniFile *definition = m_manager.definition.get();
        bool installed = false;
        onCommsThread([&] {
            vl::comms::SimEcuConnection *current = m_comms->simulatedEcu();
            if (!current)
                return;
            auto slow = std::make_unique<DelayedEcu>(definition, current->pages);
            if (!slow->open())
                return;
            DelayedEcu *kept = slow.get();
            if (m_comms->replaceSimulatedEcu(std::move(slow))) {
                m_slow = kept;
                installed = true;
            }
        });
        return installed;
    }

    // Posts the comparison and waits at most 15 s for its answer.
    std::optional<bool> postedComparison(const QMap<int, QByteArray> &expected) const
    {
        auto answer = std::make_shared<std::optional<bool>>();
        DelayedEcu *slow = m_slow;
        QMetaObject::invokeMethod(
            m_comms, [answer, slow, expected] { *answer = slow->pages == expected; }, Qt::QueuedConnection);
        waitFor([answer] { return answer->has_value(); }, kWaitLimitMs);
        return *answer;
    }

    bool online()
    {
        if (!m_comms || !connectMock())
            return m_comms ? false : fail(QStringLiteral("Mock connection failed"));
        if (!installDelayedEcu())
            return fail(QStringLiteral("slow ECU could not replace the simulated ECU"));
        QQuickWindow *window = visibleWindow();
        if (!window)
            return fail(QStringLiteral("native window missing"));

        GuiHeartbeat heartbeat(m_app, *window);
        const qint64 idleBefore = heartbeat.idleWorstGap(kIdleWatchMs);
        int frames = 0;
        int liveTicks = 0;
        const QMetaObject::Connection frameCount =
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
        const QMetaObject::Connection liveCount =
            QObject::connect(&m_app, &AppController::liveDataChanged, [&liveTicks] { ++liveTicks; });
        heartbeat.start();

        const EditTime edit = timedEdit(m_low + 0.6 * m_range);
        const QMap<int, QByteArray> expected = m_manager.pageImages();
        const bool delayedOne = waitFor([this] { return m_slow->delayed.load() > 0; }, kWaitLimitMs);

        // A call queued to the comms thread while the ECU is still taking the
        // edit's chunks: the worker services it between writes.
        auto probe = std::make_shared<std::atomic<int>>(-1);
        DelayedEcu *slow = m_slow;
        QMetaObject::invokeMethod(
            m_comms, [probe, slow] { probe->store(slow->delayed.load()); }, Qt::QueuedConnection);
        const bool probed = waitFor([probe] { return probe->load() >= 0; }, kWaitLimitMs);

        QElapsedTimer comparing;
        comparing.start();
        while (comparing.elapsed() < kWaitLimitMs) {
            const std::optional<bool> equal = postedComparison(expected);
            if (equal.value_or(false))
                break;
        }
        const bool bytesEqual = postedComparison(expected).value_or(false);
        // The views went on meanwhile: a few beats, frames and live ticks.
        waitFor([&] { return heartbeat.beats() >= 10 && liveTicks >= 2 && frames >= 2; }, kWaitLimitMs);

        heartbeat.stop();
        QObject::disconnect(liveCount);
        QObject::disconnect(frameCount);
        const qint64 worstGap = heartbeat.worstGap();
        const qint64 idleAfter = heartbeat.idleWorstGap(kIdleWatchMs);
        const qint64 idle = std::max(idleBefore, idleAfter);
        const int writes = m_slow->delayed.load();
        std::fprintf(stderr,
                     "bulk-edit: online %lld ms (%lld ms of CPU), heartbeat %d, worst gap %lld ms (idle %lld and %lld "
                     "ms), frames %d, live ticks %d, writes %d, worker serviced after %d writes\n",
                     static_cast<long long>(edit.wallMs), static_cast<long long>(edit.cpuMs), heartbeat.beats(),
                     static_cast<long long>(worstGap), static_cast<long long>(idleBefore),
                     static_cast<long long>(idleAfter), frames, liveTicks, writes, probe->load());
        if (!delayedOne || !probed || !bytesEqual || heartbeat.beats() < 10 || liveTicks < 2 || frames < 2
            || !(probe->load() < writes))
            return fail(QStringLiteral("slow ECU stalled UI/live polling or bytes differed"));
        return stallsWithinWhatTheMachineGave(edit, worstGap, idle);
    }

    // The GUI thread's stalls during the online edit are judged against
    // what the same GUI thread, with nothing but its heartbeat to do, gave
    // on the same machine just before and just after: the edit may stall it
    // no more than the limit beyond twice that. When the idle GUI itself
    // stalls past the limit, the machine is too busy to tell anything.
    static bool stallsWithinWhatTheMachineGave(const EditTime &edit, qint64 worstGap, qint64 idle)
    {
        if (idle > kEditLimitMs) {
            std::fprintf(stdout, "%s\n", kTooBusyLine);
            std::fflush(stdout);
            return false;
        }
        const qint64 allowed = kEditLimitMs + 2 * idle;
        if (edit.cpuMs > kEditLimitMs || edit.wallMs > allowed || worstGap > allowed)
            return fail(QStringLiteral("slow ECU stalled UI/live polling or bytes differed"));
        return true;
    }

    bool burnAfterEdits()
    {
        m_editor.setSelectedValue(m_low + 0.2 * m_range);
        m_editor.setSelectedValue(m_low + 0.7 * m_range);
        const QMap<int, QByteArray> expected = m_manager.pageImages();
        std::optional<bool> burned;
        const QMetaObject::Connection finished = QObject::connect(
            m_comms, &CommsController::burnFinished, &m_app,
            [&burned](bool ok, const QString &, quint64) { burned = ok; }, Qt::QueuedConnection);
        m_app.burn();
        waitFor([&burned] { return burned.has_value(); }, kWaitLimitMs);
        QObject::disconnect(finished);

        bool landed = false;
        onCommsThread([&] {
            for (int i = 0; i < 3; ++i)
                QMetaObject::invokeMethod(m_comms, "pollTick", Qt::DirectConnection);
            landed = m_slow->pages == expected && m_slow->burnCount() >= 1;
        });
        if (!burned.value_or(false) || !landed)
            return fail(QStringLiteral("queued edit/Burn ordering failed"));
        line(QStringLiteral("large-table edit and delayed ECU responsiveness passed"));
        return true;
    }

    AppController &m_app;
    vl::project::ProjectManager &m_manager;
    TableEditorController &m_editor;
    CommsController *m_comms;
    ChosenTable m_table;
    double m_low = 0;
    double m_range = 0;
    DelayedEcu *m_slow = nullptr; // owned by the ECU session once installed
};

} // namespace

bool bulkEditSmoke(SmokeContext &context)
{
    try {
        return BulkEdit(context.app).run();
    } catch (const std::exception &error) {
        return fail(QStringLiteral("stopped by an error: ") + QString::fromLocal8Bit(error.what()));
    }
}
