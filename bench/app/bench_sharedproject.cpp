// The package for sharing with a 200 MB datalog: export and import each
// under 3 s; the resident memory an export adds stays within 2.5 times the
// largest entry, an import's within 1.5 times (entries stream to disk). The
// datalog is generated here, never checked in.

#include "appcontroller/AppController.h"

#include "PeakMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Decimal megabytes, and also the divisor that turns memory growth into a multiple of the largest
// entry.
constexpr qint64 kLogBytes = 200LL * 1000 * 1000;

// Records of a logger: a time stamp and channels that drift slowly.
void writeDatalog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray block;
    block.reserve(1 << 20);
    // The fixed seed makes every run write the same bytes, so package sizes can be compared
    // between runs.
    quint32 state = 12345;
    quint32 time = 0;
    for (qint64 written = 0; written < kLogBytes;) {
        block.clear();
        // A record is 16 bytes, so 65,536 of them fill the block to exactly 1 MiB.
        while (block.size() < (1 << 20)) {
            // Engine speed ramps, load and temperature drift, a little
            // sensor noise in the lowest bits.
            state = state * 1103515245u + 12345u;
            // Taken from the high bits because the low bits of such a generator repeat after a few
            // steps.
            const quint32 noise = (state >> 29) & 3;
            // At time 64000 the second field is 800 + 1000 plus noise of 0 to 3, and the third is
            // 90 + 15 = 105.
            const quint32 record[4] = {time, 800 + (time / 64) % 6000 + noise, 90 + (time / 4096) % 40, 14};
            ++time;
            block.append(reinterpret_cast<const char *>(record), sizeof record);
        }
        // After 190 full blocks 770,560 bytes remain, so the last block is cut to end the file at
        // exactly kLogBytes.
        const qint64 take = qMin<qint64>(block.size(), kLogBytes - written);
        file.write(block.constData(), take);
        written += take;
    }
}

// Members are destroyed in reverse order, so the controller goes before the directories it works
// in are removed.
struct SharingSetup {
    QTemporaryDir home;
    QTemporaryDir projects;
    std::unique_ptr<AppController> app;
    QString log;

    SharingSetup()
    {
        app = std::make_unique<AppController>(home.filePath(QStringLiteral("Velmora")));
        app->createProject(QStringLiteral("Track car"), projects.path(), QString(), QStringLiteral(VL_APP_FIXTURE),
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}, {QStringLiteral("workOffline"), true}});
        log = QFileInfo(app->projectManager().projectPath).absoluteDir().filePath(QStringLiteral("logs/big.mlg"));
        QDir().mkpath(QFileInfo(log).absolutePath());
        writeDatalog(log);
    }
};

SharingSetup &setup()
{
    // Built on the first call, which both benchmarks make ahead of their timed loops, so writing
    // the datalog is not measured.
    static SharingSetup instance;
    return instance;
}

// Set by exportPackage and read by importPackage, which therefore needs an export earlier in the
// same process.
QString g_package;

void exportPackage(benchmark::State &state)
{
    SharingSetup &s = setup();
    double growth = 0;
    for (auto _ : state) {
        const long before = bench::statusKilobytes("VmRSS:");
        bench::resetPeak();
        const QVariantMap result = s.app->exportForDiscord(QStringLiteral("notes"), {s.log});
        // Keeps the worst iteration, not the mean, since the goal is a ceiling.
        growth = std::max(growth, bench::peakGrowthBytes(before));
        if (!result.value(QStringLiteral("ok")).toBool())
            state.SkipWithError(result.value(QStringLiteral("error")).toString().toUtf8().constData());
        g_package = result.value(QStringLiteral("path")).toString();
    }
    state.counters["packageMB"] = double(QFileInfo(g_package).size()) / 1e6;
    // A growth of 500,000,000 bytes gives 2.5, the export limit.
    state.counters["peakGrowthPerEntry"] = growth / double(kLogBytes);
}

void importPackage(benchmark::State &state)
{
    SharingSetup &s = setup();
    QTemporaryDir target;
    double growth = 0;
    for (auto _ : state) {
        const long before = bench::statusKilobytes("VmRSS:");
        bench::resetPeak();
        const bool ok = s.app->importSharedProject(g_package, target.path());
        growth = std::max(growth, bench::peakGrowthBytes(before));
        if (!ok)
            state.SkipWithError("import failed");
    }
    state.counters["peakGrowthPerEntry"] = growth / double(kLogBytes);
}

} // namespace

// Benchmarks run in the order registered, so the export has to stay above the import.
BENCHMARK(exportPackage)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(importPackage)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
