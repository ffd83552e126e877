// The data services a dashboard and a dialog call often: one live tick of
// 20 channel-list rows that are lookups or expressions on the real
// definition (goal: under 0.5 ms), and the port editor's records of all 64
// ports, one call each (goal: under 10 ms in total).

#include "appcontroller/AppController.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct BenchProject {
    QTemporaryDir home;
    std::unique_ptr<AppController> app;

    explicit BenchProject(const QString &definition)
    {
        app = std::make_unique<AppController>(QDir(home.path()).filePath(QStringLiteral("Velmora")));
        const QString folder = QDir(home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!app->createProject(QStringLiteral("Bench"), folder, QString(), definition,
                                {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                 {QStringLiteral("workOffline"), true}}))
            qFatal("cannot create the benchmark project on %s", qPrintable(definition));
    }
};

void widgetListTick(benchmark::State &state)
{
    BenchProject project(QStringLiteral(VL_REAL_DEFINITION));
    // Ten table and curve lookups and ten expressions, as a channel list
    // that shows lookups and computed rows holds them.
    QVariantList rows;
    int lookups = 0;
    for (const QVariant &source : project.app->widgetListSources(false)) {
        const QVariantMap row = source.toMap();
        if (lookups < 10 && !row.value(QStringLiteral("tableOrCurveId")).toString().isEmpty()
            && !row.value(QStringLiteral("channelName")).toString().isEmpty()) {
            rows.append(row);
            ++lookups;
        }
    }
    const QStringList channels = project.app->outputChannelNames();
    for (int i = 0; rows.size() < 20 && i < channels.size(); ++i)
        rows.append(QVariantMap{{QStringLiteral("channelName"), channels.at(i) + QStringLiteral(" * 2 + 1")}});
    if (rows.size() != 20)
        qFatal("the definition gives fewer than 20 rows");
    int revision = 0;
    for (auto _ : state) {
        ++revision;
        for (const QVariant &row : rows)
            benchmark::DoNotOptimize(project.app->widgetListValue(row.toMap(), revision));
    }
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(widgetListTick)->Unit(benchmark::kMillisecond);

void portEditorAllPorts(benchmark::State &state)
{
    BenchProject project(QStringLiteral(VL_PORTS_DEFINITION));
    for (auto _ : state) {
        for (int port = 0; port < 64; ++port)
            benchmark::DoNotOptimize(project.app->portEditorData(port));
    }
    state.counters["ports"] = 64;
}
BENCHMARK(portEditorAllPorts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
