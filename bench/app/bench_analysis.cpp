// The analysis controllers: a tooth logger frame decoded, stored and turned
// into what the page shows (its analysis, and the traces of its eight lanes
// at 1100 pixels, as the lane items build them); the memory a full frame
// history takes; a dyno setting change that recomputes the runs of a log of
// 360,000 samples until the maps the views read are ready, and a read of
// those maps.

#include "dyno/DynoController.h"
#include "toothlogger/LaneTrace.h"
#include "toothlogger/ToothLoggerController.h"

#include "CompositeFrames.h"
#include "DynoPulls.h"

#include "ini/IniParser.h"
#include "toothlog/SyntheticStreams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <unistd.h>

namespace {

vl::ini::IniFile demoDefinition()
{
    return vl::ini::IniParser().parse(QStringLiteral(VL_DEMO_DEFINITION));
}

void decodeStoreAndShow(benchmark::State &state, const QByteArray &frame)
{
    const vl::ini::IniFile definition = demoDefinition();
    ToothLoggerController logger;
    logger.setDefinition(&definition);
    logger.captureState(true, QStringLiteral("bench"));
    for (auto _ : state) {
        logger.receiveFrame(frame);
        benchmark::DoNotOptimize(logger.analysis());
        const LaneGeometry lane{0, std::max(1.0, logger.spanUs()), 1100, 12, 60};
        for (unsigned bit = 0; bit < 8; ++bit)
            benchmark::DoNotOptimize(buildLaneTrace(logger.currentEntries(), bit, lane));
    }
}

void simulatedCompositeFrame(benchmark::State &state)
{
    decodeStoreAndShow(state, vl::toothlog::synthesizeCompositeLog(0));
}

void largeCompositeFrame(benchmark::State &state)
{
    decodeStoreAndShow(state, compositeFrame(50000));
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// 1000 frames of 500 records of 27 fields.
void fullHistoryMemory(benchmark::State &state)
{
    vl::ini::IniFile definition;
    vl::ini::IniLoggerDefinition csv;
    csv.Name = QStringLiteral("wide");
    csv.DisplayName = QStringLiteral("Wide");
    csv.DataReadCommand = QStringLiteral("x");
    csv.RecordLength = 8;
    for (int f = 0; f < 27; ++f) {
        vl::ini::IniLoggerField field;
        field.Name = QStringLiteral("f%1").arg(f);
        field.StartBit = f * 2;
        field.BitCount = 2;
        csv.RecordFields.push_back(field);
    }
    definition.LoggerDefinitions.insertOrAssign(csv.Name, csv);
    QByteArray frame(500 * 8, '\x5a');
    for (auto _ : state) {
        ToothLoggerController logger;
        logger.setDefinition(&definition);
        logger.captureState(true, QStringLiteral("bench"));
        const qint64 before = residentBytes();
        for (int i = 0; i < 1000; ++i)
            logger.receiveFrame(frame);
        state.counters["MiB"] = double(residentBytes() - before) / (1024.0 * 1024.0);
    }
}

// A log of 360,000 samples of pulls at 150, 200 and 250 hp, one sample
// every step milliseconds: 10 is a one-hour log at 100 Hz, 30 three hours at
// about 33 Hz.
bool openPullLog(DynoController &dyno, const QTemporaryDir &dir, int stepMs)
{
    const QString path = dir.filePath(QStringLiteral("pulls-%1.mlg").arg(stepMs));
    QList<vl::dyno::Sample> samples;
    while (samples.size() < 360000)
        samples.append(pulls({150, 200, 250}, samples.isEmpty() ? 0 : samples.constLast().time + 20, stepMs / 1000.0));
    samples.resize(360000);
    writeStandardLog(path, samples);
    return dyno.openLogSync(path);
}

// Processes events until the dyno announces its runs; true when it did.
bool waitForRuns(const bool &announced)
{
    QElapsedTimer waited;
    waited.start();
    while (!announced && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return announced;
}

// A setting change: every run recomputed from the samples. The time is
// what the change takes on the GUI thread; "until_published_ms" is the
// mean time until runsChanged says the maps the views read are ready.
void dynoSettingChange(benchmark::State &state)
{
    QTemporaryDir dir;
    DynoController dyno;
    bool announced = false;
    QObject::connect(&dyno, &DynoController::runsChanged, [&announced] { announced = true; });
    if (!openPullLog(dyno, dir, int(state.range(0))) || !waitForRuns(announced))
        state.SkipWithError("the log has no pulls");
    int step = 40;
    double published = 0;
    for (auto _ : state) {
        step = step == 40 ? 41 : 40;
        announced = false;
        QElapsedTimer timer;
        timer.start();
        dyno.setSetting(QStringLiteral("rpmStep"), step);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!waitForRuns(announced)) {
            state.SkipWithError("the runs were not announced");
            break;
        }
        published += double(timer.nsecsElapsed()) / 1e6;
    }
    qsizetype runs = 0;
    for (const DynoController::RunSource &source : dyno.sources())
        runs += source.runs.size();
    state.counters["runs"] = double(runs);
    state.counters["until_published_ms"] = published / double(std::max<qint64>(1, state.iterations()));
}

// The run and point maps the views read once a change announced them.
void dynoRunMaps(benchmark::State &state)
{
    QTemporaryDir dir;
    DynoController dyno;
    bool announced = false;
    QObject::connect(&dyno, &DynoController::runsChanged, [&announced] { announced = true; });
    if (!openPullLog(dyno, dir, int(state.range(0))) || !waitForRuns(announced))
        state.SkipWithError("the log has no pulls");
    qsizetype points = 0;
    for (auto _ : state) {
        const QVariantList runs = dyno.runs();
        points = 0;
        for (const QVariant &run : runs)
            points += run.toMap().value(QStringLiteral("points")).toList().size();
    }
    state.counters["points"] = double(points);
}

} // namespace

BENCHMARK(simulatedCompositeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(largeCompositeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(fullHistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(dynoSettingChange)->Arg(10)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(dynoRunMaps)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
