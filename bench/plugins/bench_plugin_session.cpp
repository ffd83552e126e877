// The echo test plug-in in a real worker: start until Ready, and one event
// round trip (event sent until its result arrived).

#include "plugins/PluginSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

using vl::plugins::PluginSession;

namespace {

const QString kWorker = QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
const QString kEcho = QStringLiteral(VL_TEST_PLUGIN_DIR "/plugin-echo.json");

// A zero-interval timer tests done() on each pass of the event loop, so a condition that already
// holds ends the wait on the first tick. There is no time limit: done() must also cover the states
// a failure ends in, as the callers' tests for Failed do.
template <typename Done>
void waitUntil(Done done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(0);
    loop.exec();
}

void BM_StartToReady(benchmark::State &state)
{
    for (auto _ : state) {
        PluginSession session;
        session.start(kWorker, kEcho, true, false);
        waitUntil([&] { return session.state() == PluginSession::Ready || session.state() == PluginSession::Failed; });
        // Stopping the session is kept out of the time per start.
        state.PauseTiming();
        session.stop();
        waitUntil([&] { return session.state() == PluginSession::Stopped || session.state() == PluginSession::Failed; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToReady)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_EventRoundTrip(benchmark::State &state)
{
    PluginSession session;
    session.start(kWorker, kEcho, true, false);
    waitUntil([&] { return session.state() == PluginSession::Ready || session.state() == PluginSession::Failed; });
    bool answered = false;
    QObject::connect(&session, &PluginSession::operationFinished, [&](quint32, vl_result) { answered = true; });
    QEventLoop loop;
    QObject::connect(&session, &PluginSession::operationFinished, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        // Cleared before the send, because a result delivered during sendEvent() would otherwise
        // be wiped out and the wait below would not end.
        answered = false;
        if (session.sendEvent(QStringLiteral("tick")) == 0) {
            state.SkipWithError("event refused");
            break;
        }
        // A quit() issued before exec() has no effect, so the flag decides whether there is still
        // a result to wait for.
        if (!answered)
            loop.exec();
    }
    session.stop();
    waitUntil([&] { return session.state() != PluginSession::Stopping; });
}
// Events stay under the session's budget for unsolicited envelopes.
BENCHMARK(BM_EventRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    // The event loops and timers in the benchmarks need an application object, so it is created
    // before any of them runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
