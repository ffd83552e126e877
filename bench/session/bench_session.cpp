// The ECU session on its "comms" thread against the simulated ECU:
//  - BM_TableWriteReachesEcuRam: a 256-byte table write, posted as the
//    application posts it (two 128-byte chunk writes), until the last byte
//    is in the simulated ECU's RAM. Goal: below 20 ms.
//  - BM_MockConnectedTime: from handing the project to the session until
//    it reports "Connected" (the first connection attempt comes with the
//    monitor's first tick, 1000 ms after the hand-over). Goal: below 1.3 s.
//  - BM_LiveTicks: "Mock" polled as fast as it answers; counters: live
//    ticks reaching the GUI thread per second and the shortest interval
//    between two of them (goal: at least 16 ms).

#include "session/CommsController.h"

#include "comms/SimEcuConnection.h"
#include "comms/TuneCommsService.h"
#include "ini/IniParser.h"
#include "tune/TuneCodec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

constexpr int kTableBytes = 256;
constexpr int kChunkBytes = 128;

class BenchSession
{
public:
    BenchSession() : definition(vl::ini::IniParser().parse(QStringLiteral(VL_SESSION_FIXTURE)))
    {
        vl::comms::PageImages pages;
        for (int i = 0; i < definition.NPages; ++i)
            pages.insert(i + 1, QByteArray(definition.PageSizes[size_t(i)], '\x01'));
        tune = vl::tune::TuneCodec().decodePages(pages, definition);
        controller = new CommsController;
        thread.setObjectName(QStringLiteral("comms"));
        controller->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, controller, &QObject::deleteLater);
        thread.start();
    }

    ~BenchSession()
    {
        stop();
        thread.quit();
        thread.wait();
    }

    void stop() { QMetaObject::invokeMethod(controller, "shutdown", Qt::BlockingQueuedConnection); }

    // Hands the project over and waits until the session reports "Connected".
    bool connect(quint64 generation)
    {
        QEventLoop loop;
        bool connected = false;
        const auto watch = QObject::connect(controller, &CommsController::statusChanged, &loop,
                                            [&](const QString &status) {
                                                if (status == QLatin1String("Connected")) {
                                                    connected = true;
                                                    loop.quit();
                                                }
                                            });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        vl::project::ConnectionSettings settings;
        settings.protocol = QStringLiteral("Mock");
        auto snapshot = std::make_shared<vl::tune::Tune>(tune);
        const vl::ini::IniFile *ini = &definition;
        QMetaObject::invokeMethod(controller, [=, c = controller] {
            c->configureProject(ini, snapshot, settings, false, generation);
        });
        loop.exec();
        QObject::disconnect(watch);
        return connected;
    }

    QByteArray tablePage()
    {
        QByteArray page;
        QMetaObject::invokeMethod(
            controller,
            [&] {
                if (vl::comms::SimEcuConnection *sim = controller->simulatedEcu())
                    page = sim->pages.value(2);
            },
            Qt::BlockingQueuedConnection);
        return page;
    }

    vl::ini::IniFile definition;
    vl::tune::Tune tune;
    QThread thread;
    CommsController *controller = nullptr;
};

void BM_TableWriteReachesEcuRam(benchmark::State &state)
{
    BenchSession session;
    if (!session.connect(1)) {
        state.SkipWithError("the simulated ECU did not connect");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const QByteArray table(kTableBytes, char(0x10 + (++round % 0x60)));
        for (int k = 0; k < kTableBytes; k += kChunkBytes) {
            const QByteArray piece = table.mid(k, kChunkBytes);
            const QByteArray command =
                vl::comms::TuneCommsService::buildChunkWriteCommand(session.definition, 1, k, piece).value();
            QMetaObject::invokeMethod(session.controller, [c = session.controller, command, k, piece] {
                c->queueChunkWrite(command, 1, k, piece);
            });
        }
        while (session.tablePage().left(kTableBytes) != table) {
        }
    }
}
BENCHMARK(BM_TableWriteReachesEcuRam)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MockConnectedTime(benchmark::State &state)
{
    BenchSession session;
    quint64 generation = 0;
    for (auto _ : state) {
        if (!session.connect(++generation)) {
            state.SkipWithError("the simulated ECU did not connect");
            return;
        }
        state.PauseTiming();
        session.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MockConnectedTime)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LiveTicks(benchmark::State &state)
{
    BenchSession session;
    if (!session.connect(1)) {
        state.SkipWithError("the simulated ECU did not connect");
        return;
    }
    // Measured where the ticks are emitted; the GUI thread receives them
    // through its event queue.
    std::atomic<qint64> ticks{0};
    std::atomic<double> shortestMs{1e9};
    auto last = std::chrono::steady_clock::now();
    bool haveLast = false;
    const auto watch = QObject::connect(
        session.controller, &CommsController::dataTick, session.controller,
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (haveLast)
                shortestMs.store(std::min(shortestMs.load(),
                                          std::chrono::duration<double, std::milli>(now - last).count()));
            last = now;
            haveLast = true;
            ++ticks;
        },
        Qt::DirectConnection);
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QMetaObject::invokeMethod(session.controller, [&] { QObject::disconnect(watch); }, Qt::BlockingQueuedConnection);
    state.counters["ticks_per_s"] = benchmark::Counter(double(ticks.load()), benchmark::Counter::kIsRate);
    state.counters["shortest_ms"] = shortestMs.load();
}
BENCHMARK(BM_LiveTicks)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
