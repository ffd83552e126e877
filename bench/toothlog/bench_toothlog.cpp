// Decoding and analysis of a full frame history: 1000 composite frames of
// three 36-1 wheel revolutions each (217 records a frame).

#include "toothlog/FrameDecoding.h"
#include "toothlog/LoggerFrameDecoding.h"
#include "toothlog/SyntheticStreams.h"
#include "toothlog/TriggerAnalysis.h"

#include <benchmark/benchmark.h>

using namespace vl::toothlog;

namespace {

constexpr int kFrames = 1000;

QList<QByteArray> capture()
{
    QList<QByteArray> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.append(synthesizeCompositeLog(qint32(quint32(i) * 60000U)));
    return frames;
}

ScaledField flag(const char *name, int bit)
{
    return {QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("Flag"), bit, 1, 1.0, 0.0};
}

// A composite logger with six level bits under a 32-bit reference time in
// ms, whose Time is a calculated field.
LoggerLayout referenceTimeLogger()
{
    LoggerLayout layout;
    layout.type = QStringLiteral("composite");
    layout.dataReadCommand = QStringLiteral("T");
    layout.recordLength = 5;
    layout.recordFields = {{flag("PriLevel", 0)}, {flag("SecLevel", 1)}, {flag("ThirdLevel", 2)},
                           {flag("Trigger", 3)},  {flag("Sync", 4)},     {flag("Cycle", 5)},
                           {{QStringLiteral("refTime"), QStringLiteral("RefTime"), QStringLiteral("ms"), 8, 32, 0.001, 0}}};
    layout.calcFields = {{QStringLiteral("time"), QStringLiteral("Time"), QStringLiteral("ms"), QStringLiteral("refTime"),
                          false}};
    return layout;
}

void decodeAndAnalyseWithLogger(benchmark::State &state)
{
    const QList<QByteArray> frames = capture();
    const LoggerLayout layout = referenceTimeLogger();
    for (auto _ : state) {
        double rpm = 0;
        for (const QByteArray &data : frames) {
            const LoggerFrame frame = decodeLoggerFrame(layout, data);
            rpm += analyzeComposite(frame.entries).rpm;
        }
        benchmark::DoNotOptimize(rpm);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void decodeAndAnalyseWithoutLogger(benchmark::State &state)
{
    const QList<QByteArray> frames = capture();
    for (auto _ : state) {
        double rpm = 0;
        for (const QByteArray &data : frames)
            rpm += analyzeComposite(decodeCompositeLog(data)).rpm;
        benchmark::DoNotOptimize(rpm);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

BENCHMARK(decodeAndAnalyseWithLogger)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAndAnalyseWithoutLogger)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
