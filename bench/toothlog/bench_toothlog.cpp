// Decoding and analysis of a full frame history: 1000 composite frames of
// three 36-1 wheel revolutions each (217 records a frame); and reading a
// capture file of such frames, 4 MB from disk (goal: under one second).

#include "toothlog/CaptureFile.h"
#include "toothlog/FrameDecoding.h"
#include "toothlog/LoggerFrameDecoding.h"
#include "toothlog/SyntheticStreams.h"
#include "toothlog/TriggerAnalysis.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vl::toothlog;

namespace {

constexpr int kFrames = 1000;

QList<QByteArray> capture()
{
    QList<QByteArray> frames;
    // Start times lie 60000 apart, so frame 2 starts at 120000. The product is taken unsigned
    // because a signed one would overflow from frame 35792 on, should kFrames grow that far.
    for (int i = 0; i < kFrames; ++i)
        frames.append(synthesizeCompositeLog(qint32(quint32(i) * 60000U)));
    return frames;
}

ScaledField flag(const char *name, int bit)
{
    // A one-bit field at the given bit position, unscaled (factor 1, offset 0); the one name fills
    // both text slots.
    return {QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("Flag"), bit, 1, 1.0, 0.0};
}

// A composite logger with six level bits under a 32-bit reference time in
// ms, whose Time is a calculated field.
LoggerLayout referenceTimeLogger()
{
    LoggerLayout layout;
    layout.type = QStringLiteral("composite");
    layout.dataReadCommand = QStringLiteral("T");
    // Five bytes are 40 bits: the flags take bits 0 to 5, bits 6 and 7 stay unassigned, and the
    // time fills bits 8 to 39. A wider field needs a longer record.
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
            // Decoding through the layout is timed together with the analysis;
            // decodeAndAnalyseWithoutLogger runs the same frames without a layout, so the two
            // results can be compared.
            const LoggerFrame frame = decodeLoggerFrame(layout, data);
            rpm += analyzeComposite(frame.entries).rpm;
        }
        // The summed rpm has no meaning of its own; it gives the loop a result that the compiler
        // must keep.
        benchmark::DoNotOptimize(rpm);
    }
    // One item is one frame, so the reported rate is frames per second.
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

// A capture file of whole frames of the history, at least bytes long.
QByteArray captureText(const LoggerLayout &layout, qint64 bytes)
{
    const QList<QByteArray> frames = capture();
    QByteArray text = captureHeader(QStringLiteral("bench"), layout);
    // The size is tested before each frame is added, so the text ends on a whole frame and may run
    // past the requested bytes. Past the history the frames repeat while the index goes on: i =
    // 1000 takes frame 0 again but is written as 1000.
    for (int i = 0; text.size() < bytes; ++i)
        text += captureFrame(layout, decodeLoggerFrame(layout, frames.at(i % kFrames)).rows, i);
    return text;
}

void readCaptureFile(benchmark::State &state)
{
    const LoggerLayout layout = referenceTimeLogger();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.csv"));
    const QByteArray text = captureText(layout, state.range(0));
    {
        // The inner scope closes the file before the timed loop, which flushes buffered data;
        // otherwise the reads could find a shortened capture.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            state.SkipWithError("cannot write the capture");
            return;
        }
    }
    qsizetype rows = 0;
    for (auto _ : state) {
        // Opened anew each round so that reading starts at the first byte; opening the file counts
        // towards the time.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QString error;
        const QList<RowTable> read = readCaptureFrames(file, layout, &error);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        // Reset each round, so the counter gives the rows of one read and not a sum over the
        // iterations.
        rows = 0;
        for (const RowTable &frame : read)
            rows += frame.size();
    }
    // Uses the real text length, which can exceed the requested size by part of a frame.
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["rows"] = double(rows);
}

} // namespace

// The argument is the least capture size in bytes: 4,000,000, then 67,108,864 to show how reading
// scales.
BENCHMARK(readCaptureFile)->Arg(4'000'000)->Arg(64LL * 1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAndAnalyseWithLogger)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAndAnalyseWithoutLogger)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
