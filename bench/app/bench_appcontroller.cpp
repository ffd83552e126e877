// The application controller against the simulated ECU: how soon an opened
// "Mock" project is connected, how often live ticks reach the views when
// the ECU answers as fast as it can, and what one tick costs with 200
// watched live expressions.

#include "appcontroller/AppController.h"
#include "appcontroller/livevalues/LiveExpression.h"
#include "session/CommsController.h"
#include "WaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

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

bool isConnected(const AppController &app)
{
    return app.connectionStatus() == QLatin1String("Connected");
}

void watchExpressions(AppController &app, int count, QObject *receiver)
{
    for (int i = 0; i < count; ++i) {
        auto *live = qobject_cast<LiveExpression *>(app.liveExpression(QStringLiteral("rpm * 2 + map + %1").arg(i)));
        QObject::connect(live, &LiveExpression::valueChanged, receiver, [] {});
    }
}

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
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_MockProjectConnectedAfterOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
    qint64 otherRefreshes = 0;
    QObject::connect(&app, &AppController::projectChanged, &receiver, [&] { ++otherRefreshes; });
    QObject::connect(&app, &AppController::connectionChanged, &receiver, [&] { ++otherRefreshes; });
    clock.start();
    for (auto _ : state)
        bench::waitFor([] { return false; }, 1000);
    state.counters["other_refreshes"] = double(otherRefreshes);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    state.counters["ticks_per_s"] = double(ticks) / seconds;
    // Measured after the controller's own refresh of each tick, so a
    // refresh delayed by a busy machine shortens the gap that follows it.
    state.counters["shortest_gap_ms"] = double(shortestGapNs) / 1e6;
    state.counters["mean_gap_ms"] = ticks > 1 ? seconds * 1000.0 / double(ticks) : 0.0;
    state.counters["ecu_messages_per_s"] = app.messagesPerSecond();
}
BENCHMARK(BM_LiveTicksReachTheViews)->Unit(benchmark::kMillisecond)->Iterations(3);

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
        rpm += 1;
        app.commsController()->liveData().setValueOverrides(
            {{QStringLiteral("rpm"), rpm}, {QStringLiteral("map"), rpm / 10}});
        state.ResumeTiming();
        emit app.liveDataChanged();
    }
}
BENCHMARK(BM_OneLiveTickWith200WatchedExpressions)->Unit(benchmark::kMicrosecond);

void BM_CloseWhileConnectingToASilentEcu(benchmark::State &state)
{
    // A TCP bridge that accepts the connection and never answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    QList<QTcpSocket *> clients;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *client = silent.nextPendingConnection())
            clients << client;
    });
    MockProject project;
    for (auto _ : state) {
        state.PauseTiming();
        AppController app(project.dataDir());
        app.openProject(project.projectPath);
        vl::project::ConnectionSettings settings = app.projectManager().project->connection;
        settings.protocol = QStringLiteral("TcpBridge");
        settings.host = QStringLiteral("127.0.0.1");
        settings.tcpPort = silent.serverPort();
        app.projectManager().setConnectionSettings(settings);
        app.pushConnectionSettings();
        bench::waitFor([&] { return app.connectProgress() > 0 || !clients.isEmpty(); }, 5000);
        bench::waitFor([] { return false; }, 300);
        state.ResumeTiming();
        app.closeProject();
    }
    qDeleteAll(clients);
}
BENCHMARK(BM_CloseWhileConnectingToASilentEcu)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
