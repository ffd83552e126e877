// A plug-in's 64-write commit on a "Mock" project: how soon its chunk
// writes are in the ECU session's write queue, and how soon the RAM
// read-back shows 512 in the status flags.

#include "DetachedSession.h"

#include "appcontroller/AppController.h"
#include "plugins/PluginSession.h"
#include "plugins/PluginTuneAdapter.h"
#include "plugins/ReadHost.h"
#include "session/CommsController.h"
#include "WaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kWrites = 64;

// A connected "Mock" project, its read host, tune service and one Ready
// plug-in session with every tune capability.
class TuneBench
{
public:
    TuneBench()
        : app(std::make_unique<AppController>(home.filePath(QStringLiteral("Velmora")))),
          host(nullptr, home.filePath(QStringLiteral("plugin-settings.ini")), nullptr),
          tune(std::make_unique<PluginTuneAdapter>(app->controllerHost(), host)),
          plugin(QStringLiteral("dev.bench.tune"), VL_CAP_TUNE_READ | VL_CAP_TUNE_PROPOSE | VL_CAP_TUNE_APPLY)
    {
        app->createProject(QStringLiteral("Bench"), projects.path(), {}, QStringLiteral(VL_PLUGIN_FIXTURE),
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}});
        host.attachSession(&plugin.session);
    }
    ~TuneBench() { tune.reset(); }

    bool connect()
    {
        return bench::waitFor(
            [&] {
                if (app->syncPending())
                    app->resolveSync(0);
                return app->connectionStatus() == QLatin1String("Connected") && tune->editable();
            },
            15000, 1);
    }

    QJsonObject request(int op, const QJsonObject &members) const
    {
        QJsonObject body{{QStringLiteral("op"), op},
                         {QStringLiteral("generation"), QString::number(host.generation())},
                         {QStringLiteral("schema"), double(tune->schema())},
                         {QStringLiteral("id"), tune->definitionDigest()}};
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            body[it.key()] = it.value();
        return body;
    }

    // A proposal of 64 table elements, each to a value it does not hold.
    QJsonObject propose(int round)
    {
        QStringList lines{QStringLiteral("Bench")};
        for (int i = 0; i < kWrites; ++i) {
            const double now = app->projectManager().value(QStringLiteral("veTable"), i);
            const double wanted = (round * 7 + i) % 200 + 1;
            lines << QStringLiteral("veTable\t%1\t%2\t%3").arg(i).arg(now).arg(wanted == now ? wanted + 1 : wanted);
        }
        const QJsonObject reply =
            tune->handleRequest(&plugin.session, request(22, {{QStringLiteral("text"), lines.join(QLatin1Char('\n'))}}));
        return reply.value(QLatin1String("handle")).toObject();
    }

    QJsonObject commit(const QJsonObject &handle)
    {
        return tune->handleRequest(&plugin.session, request(23, {{QStringLiteral("handle"), handle}}));
    }

    quint32 verifyFlags()
    {
        return quint32(tune->handleRequest(&plugin.session, request(26, {})).value(QLatin1String("flags")).toDouble())
               & (PluginTuneAdapter::VerifyPending | PluginTuneAdapter::VerifyMatches | PluginTuneAdapter::VerifyDiffers);
    }

    // Returns once every call queued to the comms thread before it has run.
    void drainCommsQueue()
    {
        QMetaObject::invokeMethod(app->commsController(), [] {}, Qt::BlockingQueuedConnection);
    }

    QTemporaryDir home;
    QTemporaryDir projects;
    std::unique_ptr<AppController> app;
    vl::plugins::ReadHost host;
    std::unique_ptr<PluginTuneAdapter> tune;
    DetachedSession plugin;
};

// From the commit request until its chunk writes are queued on the comms
// thread.
void BM_SixtyFourWriteCommitQueued(benchmark::State &state)
{
    TuneBench bench;
    if (!bench.connect()) {
        state.SkipWithError("the Mock project did not connect");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonObject handle = bench.propose(++round);
        state.ResumeTiming();
        const QJsonObject reply = bench.commit(handle);
        bench.drainCommsQueue();
        state.PauseTiming();
        if (reply.value(QLatin1String("code")).toInt() != VL_OK) {
            state.SkipWithError("the commit was refused");
            break;
        }
        // Let the writes and the read-back finish before the next round.
        bench::waitFor([&] { return bench.verifyFlags() != PluginTuneAdapter::VerifyPending; }, 5000, 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SixtyFourWriteCommitQueued)->Unit(benchmark::kMillisecond)->Iterations(20);

// From the commit request until the status flags show the read-back's 512.
void BM_SixtyFourWriteCommitVerified(benchmark::State &state)
{
    TuneBench bench;
    if (!bench.connect()) {
        state.SkipWithError("the Mock project did not connect");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const QJsonObject handle = bench.propose(++round);
        QElapsedTimer clock;
        clock.start();
        bench.commit(handle);
        if (!bench::waitFor([&] { return bench.verifyFlags() == PluginTuneAdapter::VerifyMatches; }, 5000, 1)) {
            state.SkipWithError("the read-back did not match");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SixtyFourWriteCommitVerified)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
