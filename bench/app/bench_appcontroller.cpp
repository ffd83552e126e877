// The application controller against the simulated ECU: how soon an opened
// "Mock" project is connected, how often live ticks reach the views when
// the ECU answers as fast as it can, what one tick costs with 200
// watched live expressions, and what a refresh costs before the ECU sends
// anything with a readout on each of 120 long computed channels, and what
// an edit costs on the thread that edits when 120 computed channels with a
// readout each read the edited constant and 90 elements of an array.

#include "appcontroller/AppController.h"
#include "appcontroller/livevalues/LiveExpression.h"
#include "session/CommsController.h"
#include "WaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// Gives the benchmarks a saved project on the Mock protocol and the data directory it was created
// under. The constructor runs a short-lived AppController that creates the project, notes its path
// and closes it, so a benchmark can open the same project with a controller of its own and the
// creation stays out of the measurement. Benchmarks declare this struct before their controller:
// locals are destroyed in reverse, so the controller is gone before the temporary directories are
// deleted. The two benchmarks with 120 computed channels build a definition and a project
// themselves instead.
struct MockProject {
    QTemporaryDir home;
    QTemporaryDir projects;
    QString projectPath;

    MockProject()
    {
        AppController app(dataDir());
        app.createProject(QStringLiteral("Bench"), projects.path(), {}, QStringLiteral(VL_APP_FIXTURE),
                          {{QStringLiteral("protocol"), QStringLiteral("Mock")}});
        projectPath = app.projectManager().projectPath;
        app.closeProject();
    }
    QString dataDir() const { return home.filePath(QStringLiteral("Velmora")); }
};

// Compares the status text itself, so a changed wording of "Connected" would make the waits below
// run into their timeouts.
bool isConnected(const AppController &app)
{
    return app.connectionStatus() == QLatin1String("Connected");
}

// The index ends up in the formula, as in "rpm * 2 + map + 5" for i = 5, so no two watched
// expressions share a text. The empty slot gives valueChanged a receiver while adding next to
// nothing to the cost of a tick. The connection ends when the receiver is destroyed, so the
// receiver has to outlive the measurement.
void watchExpressions(AppController &app, int count, QObject *receiver)
{
    for (int i = 0; i < count; ++i) {
        auto *live = qobject_cast<LiveExpression *>(app.liveExpression(QStringLiteral("rpm * 2 + map + %1").arg(i)));
        QObject::connect(live, &LiveExpression::valueChanged, receiver, [] {});
    }
}

// Manual time covers the opening up to the moment the wait sees the connection. Constructing and
// destroying the controller, which happens afresh in each iteration, is left out.
void BM_MockProjectConnectedAfterOpening(benchmark::State &state)
{
    MockProject project;
    for (auto _ : state) {
        AppController app(project.dataDir());
        QElapsedTimer clock;
        clock.start();
        app.openProject(project.projectPath);
        if (!bench::waitFor([&] { return isConnected(app); }, 10000)) {
            state.SkipWithError("the project did not connect");
            // Returning leaves the loop at once, as the library requires after an error, and no
            // time is reported for this iteration.
            return;
        }
        // The library expects seconds, hence nanoseconds over 1e9.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_MockProjectConnectedAfterOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The results are the counters: an iteration is just a wait of one second, so the reported time
// per iteration says nothing about the controller.
void BM_LiveTicksReachTheViews(benchmark::State &state)
{
    MockProject project;
    AppController app(project.dataDir());
    QObject receiver;
    watchExpressions(app, 200, &receiver);
    app.openProject(project.projectPath);
    if (!bench::waitFor([&] { return isConnected(app); }, 10000)) {
        state.SkipWithError("the project did not connect");
        return;
    }
    QElapsedTimer clock;
    // -1 marks that no tick has been seen. The first tick sets the mark and yields no gap, so n
    // ticks give n - 1 gaps.
    qint64 lastTick = -1;
    qint64 shortestGapNs = std::numeric_limits<qint64>::max();
    qint64 ticks = 0;
    QObject::connect(&app, &AppController::liveDataChanged, &receiver, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            shortestGapNs = std::min(shortestGapNs, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    // Counts projectChanged and connectionChanged together, to show whether anything besides the
    // live ticks makes the views refresh during the measurement.
    qint64 otherRefreshes = 0;
    QObject::connect(&app, &AppController::projectChanged, &receiver, [&] { ++otherRefreshes; });
    QObject::connect(&app, &AppController::connectionChanged, &receiver, [&] { ++otherRefreshes; });
    // Started after the connections and before the first wait runs the events: the tick handler
    // reads this clock, which has no valid time until it is started.
    clock.start();
    // A condition that stays false makes the wait last its full second, while the ticks arrive and
    // the handlers above count them.
    for (auto _ : state)
        bench::waitFor([] { return false; }, 1000);
    state.counters["other_refreshes"] = double(otherRefreshes);
    // Spans all iterations, about 3 seconds for the three registered below, because the clock and
    // the tick count run on from one to the next.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    state.counters["ticks_per_s"] = double(ticks) / seconds;
    // Measured after the controller's own refresh of each tick, so a
    // refresh delayed by a busy machine shortens the gap that follows it.
    state.counters["shortest_gap_ms"] = double(shortestGapNs) / 1e6;
    // The whole span over the ticks, so the lead-in before the first tick counts too: 60 ticks in
    // 3 seconds give 50 ms.
    state.counters["mean_gap_ms"] = ticks > 1 ? seconds * 1000.0 / double(ticks) : 0.0;
    state.counters["ecu_messages_per_s"] = app.messagesPerSecond();
}
BENCHMARK(BM_LiveTicksReachTheViews)->Unit(benchmark::kMillisecond)->Iterations(3);

// Emits the tick by hand instead of waiting for one from the ECU, so the time is that of the
// directly connected slots, which run inside the emit.
void BM_OneLiveTickWith200WatchedExpressions(benchmark::State &state)
{
    MockProject project;
    AppController app(project.dataDir());
    app.openProject(project.projectPath);
    QObject receiver;
    watchExpressions(app, 200, &receiver);
    double rpm = 800;
    for (auto _ : state) {
        state.PauseTiming();
        // Both inputs change before each tick, so no expression can keep its last value: rpm rises
        // by 1 and map by 0.1, which moves every watched result by 2.1. The first tick has rpm 801
        // and map 80.1, and expression 0 comes to 1682.1.
        rpm += 1;
        app.commsController()->liveData().setValueOverrides(
            {{QStringLiteral("rpm"), rpm}, {QStringLiteral("map"), rpm / 10}});
        state.ResumeTiming();
        emit app.liveDataChanged();
    }
}
BENCHMARK(BM_OneLiveTickWith200WatchedExpressions)->Unit(benchmark::kMicrosecond);

// 120 computed channels, one readout each, before the ECU sends anything:
// of 4,096 characters each calling min() on every term (0), of the same
// length without calls (1), or short (2, the control).
QByteArray computedChannel(int index, int kind)
{
    // The limit for the formula with its braces; the channel's name and indentation come on top.
    constexpr qsizetype kLength = 4096;
    if (kind == 2)
        return QStringLiteral("   heavy%1 = { %1 + rpm * 0.1 }\n").arg(index).toLatin1();
    // Starting with the index keeps the 120 formulas different from one another.
    QString text = QStringLiteral("{ %1").arg(index);
    // Has no end condition of its own; the length check below ends it. Terms without a call are
    // shorter, so kind 1 needs more of them to fill the same length.
    for (int k = 0;; ++k) {
        const QString name = k % 2 == 0 ? QStringLiteral("rpm") : QStringLiteral("map");
        // For kind 0 the terms run " + min(rpm, 8000) * 0.1", " + min(map, 8001) * 0.2" and so on.
        // The last digit cycles through 1 to 9, so no factor becomes 0.0.
        const QString term = kind == 0 ? QStringLiteral(" + min(%1, %2) * 0.%3").arg(name).arg(8000 + k).arg(k % 9 + 1)
                                       : QStringLiteral(" + %1 * 0.%2").arg(name).arg(k % 9 + 1);
        // The 2 reserves room for the closing " }" added after the loop, which keeps the finished
        // formula within 4,096 characters.
        if (text.size() + term.size() + 2 > kLength)
            break;
        text += term;
    }
    return QStringLiteral("   heavy%1 = %2 }\n").arg(index).arg(text).toLatin1();
}

// Measures a refresh without new data: the project works offline, and the loop emits the signal
// without setting a value.
void BM_RestingRefreshOf120ComputedReadouts(benchmark::State &state)
{
    const int kind = int(state.range(0));
    QTemporaryDir home;
    QTemporaryDir projects;
    QFile source(QStringLiteral(VL_APP_FIXTURE));
    source.open(QIODevice::ReadOnly);
    QByteArray text = source.readAll();
    QByteArray channels;
    for (int i = 0; i < 120; ++i)
        channels += computedChannel(i, kind);
    // The channels go directly behind the section's header line, so they are read as part of that
    // section. The fixture must contain this line exactly, with a plain newline.
    const QByteArray anchor("[OutputChannels]\n");
    text.insert(text.indexOf(anchor) + anchor.size(), channels);
    const QString definition = projects.filePath(QStringLiteral("heavy.ini"));
    QFile written(definition);
    written.open(QIODevice::WriteOnly);
    written.write(text);
    // Closing flushes the definition to disk before createProject reads it.
    written.close();

    AppController app(home.filePath(QStringLiteral("Velmora")));
    if (!app.createProject(QStringLiteral("Heavy"), projects.path(), {}, definition,
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                            {QStringLiteral("workOffline"), true}})) {
        state.SkipWithError("no project");
        return;
    }
    QObject receiver;
    for (int i = 0; i < 120; ++i) {
        auto *live = qobject_cast<LiveExpression *>(app.liveExpression(QStringLiteral("heavy%1").arg(i)));
        QObject::connect(live, &LiveExpression::valueChanged, &receiver, [] {});
    }
    for (auto _ : state)
        emit app.liveDataChanged();
}
BENCHMARK(BM_RestingRefreshOf120ComputedReadouts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// 120 computed channels, one readout each, each reading one constant and
// 90 elements of the 256 of a table: an edit of that constant (0), of a
// constant none reads (1), or of one the even channels read instead (2),
// offline, on the thread that edits, until the readouts show it.
void BM_EditReadBy120ComputedChannels(benchmark::State &state)
{
    // Both directories are declared before the controller and so outlive it.
    QTemporaryDir home;
    QTemporaryDir projects;
    QFile source(QStringLiteral(VL_APP_FIXTURE));
    source.open(QIODevice::ReadOnly);
    QByteArray text = source.readAll();
    QByteArray channels;
    for (int i = 0; i < 120; ++i) {
        // With argument 2 the 60 even channels read rpmLimit and the 60 odd ones idleTarget; with
        // 0 and 1 all 120 read idleTarget.
        QString formula = state.range(0) == 2 && i % 2 == 0 ? QStringLiteral("rpmLimit") : QStringLiteral("idleTarget");
        // Channel i reads the elements from i to i + 89, so neighbours share 89 of their 90. The
        // highest index is 119 + 89 = 208, within the table's 256.
        for (int k = 0; k < 90; ++k)
            formula += QStringLiteral(" + arrayValue(array.veTable, %1)").arg((i + k) % 256);
        channels += QStringLiteral("   reader%1 = { %2 }\n").arg(i).arg(formula).toLatin1();
    }
    const QByteArray anchor("[OutputChannels]\n");
    text.insert(text.indexOf(anchor) + anchor.size(), channels);
    const QString definition = projects.filePath(QStringLiteral("readers.ini"));
    QFile written(definition);
    written.open(QIODevice::WriteOnly);
    written.write(text);
    written.close();

    AppController app(home.filePath(QStringLiteral("Velmora")));
    if (!app.createProject(QStringLiteral("Readers"), projects.path(), {}, definition,
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                            {QStringLiteral("workOffline"), true}})) {
        state.SkipWithError("no project");
        return;
    }
    QObject receiver;
    QList<LiveExpression *> readouts;
    for (int i = 0; i < 120; ++i) {
        auto *live = qobject_cast<LiveExpression *>(app.liveExpression(QStringLiteral("reader%1").arg(i)));
        QObject::connect(live, &LiveExpression::valueChanged, &receiver, [] {});
        readouts << live;
    }
    // Together with the formulas above, the edit concerns all 120 channels for argument 0, none
    // for 1 and the 60 odd ones for 2.
    const QString edited = state.range(0) == 1 ? QStringLiteral("rpmLimit") : QStringLiteral("idleTarget");
    int step = 0;
    double worst = 0;
    for (auto _ : state) {
        // Alternates between 801 and 800, so an edit differs from the one before it and cannot
        // pass as unchanged.
        const double value = 800 + (++step % 2);
        QElapsedTimer clock;
        clock.start();
        app.setTuneFieldValue(edited, value);
        // Taken as soon as the call returns, without running events, so work the controller queues
        // for later is not included.
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
    }
    // Reader 0 is idleTarget plus 90 table elements. With elements that sum to zero or more, a
    // readout below the constant has missed the edit. The check is limited to argument 0, because
    // reader 0 reads rpmLimit for argument 2 and the edited constant is another one for 1.
    const double base = app.projectManager().value(QStringLiteral("idleTarget"), 0);
    if (state.range(0) == 0 && readouts.first()->value() < base)
        state.SkipWithError("the readouts do not follow the edit");
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_EditReadBy120ComputedChannels)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The timed part begins with closeProject and includes the controller's destruction at the end of
// the loop body.
void BM_CloseWhileConnectingToASilentEcu(benchmark::State &state)
{
    // A TCP bridge that accepts the connection and never answers.
    QTcpServer silent;
    // Port 0 lets the system choose a free port, which the connection settings below take from
    // serverPort.
    silent.listen(QHostAddress::LocalHost, 0);
    QList<QTcpSocket *> clients;
    // Accepted sockets are kept and left unanswered, so the bridge stays connected but silent.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *client = silent.nextPendingConnection())
            clients << client;
    });
    MockProject project;
    for (auto _ : state) {
        state.PauseTiming();
        AppController app(project.dataDir());
        app.openProject(project.projectPath);
        // A copy of the project's settings, pointed at the silent bridge, then stored in the
        // project and pushed to the controller.
        vl::project::ConnectionSettings settings = app.projectManager().project->connection;
        settings.protocol = QStringLiteral("TcpBridge");
        settings.host = QStringLiteral("127.0.0.1");
        settings.tcpPort = silent.serverPort();
        app.projectManager().setConnectionSettings(settings);
        app.pushConnectionSettings();
        bench::waitFor([&] { return app.connectProgress() > 0 || !clients.isEmpty(); }, 5000);
        // Lets events run for another 300 ms, so the close comes while the controller waits for an
        // answer.
        bench::waitFor([] { return false; }, 300);
        state.ResumeTiming();
        app.closeProject();
    }
    // Runs before the server, which is the sockets' parent, is destroyed; a deleted child leaves
    // its parent, so none is deleted twice.
    qDeleteAll(clients);
}
BENCHMARK(BM_CloseWhileConnectingToASilentEcu)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before the benchmarks run, as their timers, sockets and event processing depend
    // on it.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
