// The close of the program waits for the plug-in manager's shutdown: the
// echo test plug-in in a real worker is stopped, and the time until the
// manager tells that the shutdown is over is set against its control, the
// moment the manager is idle (the worker gone, its session stopped), seen
// from the session's own signals. Past a small allowance beyond the control
// the label says PAST.

#include "plugins/PluginManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;

namespace {

const QString kWorker = QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
const QString kEcho = QStringLiteral(VL_TEST_PLUGIN_DIR "/plugin-echo.json");
const QString kEchoId = QStringLiteral("dev.velmora.echo");
// Beyond the moment the manager is idle.
constexpr double kAllowanceMs = 5;
// A bound only a hang reaches.
constexpr int kBoundMs = 30000;

// Runs the event loop until done() holds or the bound has passed.
template <typename Done>
bool waitUntil(Done done)
{
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < kBoundMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ShutdownAgainstWorkerEnd(benchmark::State &state)
{
    std::vector<double> told;
    std::vector<double> idle;
    for (auto _ : state) {
        QTemporaryDir data;
        PluginManager manager(kWorker, true, false, nullptr, data.path());
        if (!manager.loadDevelopment(kEcho)) {
            state.SkipWithError("the echo plug-in did not load");
            return;
        }
        PluginSession *session = manager.session(kEchoId);
        if (!session || !waitUntil([session] { return session->state() == PluginSession::Ready; })) {
            state.SkipWithError("the echo plug-in did not start");
            return;
        }
        QElapsedTimer clock;
        double idleAt = -1;
        double toldAt = -1;
        const auto noteIdle = [&] {
            if (idleAt < 0 && manager.isIdle())
                idleAt = double(clock.nsecsElapsed()) / 1e6;
        };
        QObject::connect(session, &PluginSession::stateChanged, &manager, noteIdle);
        QObject::connect(session, &PluginSession::workerExited, &manager, noteIdle);
        QObject::connect(&manager, &PluginManager::shutdownFinished, &manager,
                         [&] { toldAt = double(clock.nsecsElapsed()) / 1e6; });
        clock.start();
        if (manager.requestShutdown()) {
            state.SkipWithError("the worker ended at once");
            return;
        }
        if (!waitUntil([&] { return toldAt >= 0 && idleAt >= 0; })) {
            state.SkipWithError("the shutdown was not told");
            return;
        }
        state.SetIterationTime(toldAt / 1000);
        told.push_back(toldAt);
        idle.push_back(idleAt);
    }
    const double toldMedian = median(told);
    const double idleMedian = median(idle);
    state.counters["told_median_ms"] = toldMedian;
    state.counters["idle_median_ms"] = idleMedian;
    state.counters["told_min_ms"] = *std::min_element(told.begin(), told.end());
    state.counters["told_max_ms"] = *std::max_element(told.begin(), told.end());
    state.SetLabel(toldMedian > idleMedian + kAllowanceMs
                       ? QStringLiteral("PAST: told after %1 ms, idle after %2 ms")
                             .arg(toldMedian, 0, 'f', 1)
                             .arg(idleMedian, 0, 'f', 1)
                             .toStdString()
                       : std::string("told as the worker ends"));
}
BENCHMARK(BM_ShutdownAgainstWorkerEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
