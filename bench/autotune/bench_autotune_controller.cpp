// AutoTuneController on a 32 x 32 VE table over the simulated ECU: the CPU
// that 60 s of live samples at 100 Hz take (with the 4 Hz write steps into
// the ECU's write queue), building the grid map, and replaying a one-hour
// 50 Hz log (wall time, longest slice, memory beyond the loaded log).

#include "AutoTuneBenchProject.h"

#include "appcontroller/AppController.h"
#include "autotune/AutoTuneController.h"
#include "mlg/MlgWriter.h"
#include "project/ProjectManager.h"
#include "project/SettingsWriter.h"
#include "session/CommsController.h"
#include "WaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <memory>

namespace {

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long maxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double rpmAt(double t) { return 700 + std::fmod(t * 150, 7000); }
double mapAt(double t) { return 20 + 100 * (1 + std::sin(t / 40)); }

QHash<QString, double> channels(double t)
{
    return {{"RPMValue", rpmAt(t)}, {"MAPValue", mapAt(t)}, {"TPS", 30},          {"coolant", 90},
            {"AFRValue", 14.7 + 0.8 * std::sin(t / 3)}, {"AFRTarget", 14.7}, {"battery", 13.8}};
}

struct Bench {
    QTemporaryDir home;
    QTemporaryDir projects;
    std::unique_ptr<AppController> app;
    bool connected = false;

    explicit Bench(bool online)
    {
        app = std::make_unique<AppController>(home.filePath(QStringLiteral("Velmora")));
        bench::openAutoTuneProject(*app, projects);
        if (online) {
            app->setWorkOffline(false);
            bench::waitFor([&] { return app->connectionStatus() == QLatin1String("Connected") || app->syncPending(); },
                           15000);
            if (app->syncPending())
                app->resolveSync(1); // the project's tune goes to the ECU
            connected = bench::waitFor([&] { return app->connectionStatus() == QLatin1String("Connected"); }, 15000);
            QObject::disconnect(app->commsController(), &CommsController::autoTuneSample, app.get(), nullptr);
        }
        app->autoTune()->loadProject();
    }
};

void BM_LiveLoop60s(benchmark::State &state)
{
    Bench bench(true);
    AutoTuneController &tune = *bench.app->autoTune();
    double now = 1.0e9;
    tune.clock = [&now] { return now; };
    double cpu = 0;
    for (auto _ : state) {
        if (!tune.startSession(false, now)) {
            state.SkipWithError(qPrintable(tune.status()));
            return;
        }
        const double start = threadCpuSeconds();
        for (int k = 0; k < 6000; ++k) {
            now += 0.01;
            tune.liveSample(channels(now - 1.0e9), now);
        }
        cpu += threadCpuSeconds() - start;
        tune.stop();
        QCoreApplication::processEvents();
    }
    state.counters["core_percent"] = cpu / double(state.iterations()) / 60 * 100;
    state.counters["connected"] = bench.connected ? 1 : 0;
    state.counters["corrections"] = tune.engine().totalCorrections;
}
BENCHMARK(BM_LiveLoop60s)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Grid32(benchmark::State &state)
{
    Bench bench(false);
    AutoTuneController &tune = *bench.app->autoTune();
    tune.setMode(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(tune.grid());
}
BENCHMARK(BM_Grid32)->Unit(benchmark::kMillisecond);

// The session save a run's stop makes, on the GUI thread: serialising the
// learnt session and handing the project settings to their writer. The
// writes themselves run in the background; the last one is waited for
// outside the timing.
// durable: each save also waits for its write, as every save did when the
// settings were written on the caller's thread.
void BM_SessionSave(benchmark::State &state)
{
    const bool durable = state.range(0) != 0;
    Bench bench(false);
    AutoTuneController &tune = *bench.app->autoTune();
    tune.startSession(true, 0);
    for (int i = 0; i < 180000; ++i) {
        const double t = i * 0.02;
        tune.applySample(channels(t), t);
    }
    tune.stop();
    for (auto _ : state) {
        tune.save();
        if (durable)
            vl::project::SettingsWriter::shared().flush();
    }
    vl::project::SettingsWriter::shared().flush();
    state.counters["session_KiB"] =
        double(bench.app->projectManager().setting(QStringLiteral("AutoTuneSession")).size()) / 1024.0;
}
BENCHMARK(BM_SessionSave)->ArgName("durable")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReplayOneHour(benchmark::State &state)
{
    Bench bench(false);
    AutoTuneController &tune = *bench.app->autoTune();
    const QStringList names{"Time", "RPMValue", "MAPValue", "TPS", "coolant", "AFRValue", "AFRTarget", "battery"};
    QList<vl::mlg::MlgField> fields;
    for (const QString &name : names) {
        vl::mlg::MlgField field;
        field.dataType = 7;
        field.name = name;
        fields.append(field);
    }
    const int records = 180000;
    {
        vl::mlg::MlgWriter writer(fields, 2);
        writer.writeHeader(0, {});
        for (int i = 0; i < records; ++i) {
            const double t = i * 0.02;
            const QHash<QString, double> c = channels(t);
            writer.appendRecord(i, {t, c["RPMValue"], c["MAPValue"], 30, 90, c["AFRValue"], 14.7, 13.8});
        }
        writer.save(bench.projects.filePath(QStringLiteral("hour.mlg")));
    }
    const QString path = bench.projects.filePath(QStringLiteral("hour.mlg"));
    qint64 longestMs = 0;
    const long rssBefore = maxRssKiB();
    for (auto _ : state) {
        if (!tune.replayLog(path)) {
            state.SkipWithError(qPrintable(tune.status()));
            return;
        }
        QElapsedTimer turn;
        while (tune.active()) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longestMs = std::max(longestMs, turn.elapsed());
        }
        if (!tune.status().startsWith(QLatin1String("Datalog applied"))) {
            state.SkipWithError(qPrintable(tune.status()));
            return;
        }
        tune.undo();
    }
    // The loaded log: per record its 32 stored value bytes, 4 bytes of
    // counter, timestamp and checksum, and its 8-byte time.
    const double logMiB = double(records) * (8 * 4 + 4 + 8) / (1024.0 * 1024.0);
    state.counters["longest_turn_ms"] = double(longestMs);
    state.counters["rss_growth_MiB"] = double(maxRssKiB() - rssBefore) / 1024.0;
    state.counters["log_estimate_MiB"] = logMiB;
}
BENCHMARK(BM_ReplayOneHour)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
