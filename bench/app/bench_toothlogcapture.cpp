// Opening a 32 MiB trigger-logger capture of one-value rows (the demo
// definition's tooth logger, one ToothTime in us a row, in frames of the
// given number of rows, 0 for one frame of the whole file) into the
// high-speed loggers page's history: time and the peak growth of the
// resident set during the open, also as a multiple of the file's size. A row
// of one digit takes 2 bytes of the file and 8 in memory; a frame of one row
// takes 11 bytes of the file, and the history keeps the last 1000 frames.
//
//   build/bench/bench_toothlogcapture

#include "toothlogger/ToothLoggerController.h"

#include "PeakMemory.h"

#include "ini/IniParser.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>

namespace {

constexpr qint64 kCaptureBytes = 32LL * 1024 * 1024;

void openToothCapture(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.csv"));
    const qint64 frameRows = state.range(0);
    QByteArray text = "#Firmware: bench\nToothTime\nus\n";
    for (qint64 row = 0; text.size() < kCaptureBytes - 16; ++row) {
        text += char('1' + row % 9);
        text += '\n';
        if (frameRows > 0 && row % frameRows == frameRows - 1)
            text += "MARK " + QByteArray::number(row / frameRows).rightJustified(3, '0') + '\n';
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            state.SkipWithError("cannot write the capture");
            return;
        }
    }
    const vl::ini::IniFile definition = vl::ini::IniParser().parse(QStringLiteral(VL_DEMO_DEFINITION));
    int frames = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            ToothLoggerController logger;
            logger.setDefinition(&definition);
            logger.selectMode(1);
            malloc_trim(0);
            bench::resetPeak();
            const long before = bench::statusKilobytes("VmRSS:");
            state.ResumeTiming();
            const QString error = logger.openCapture(path);
            state.PauseTiming();
            peak = std::max(peak, bench::peakGrowthBytes(before));
            if (!error.isEmpty())
                state.SkipWithError(qPrintable(error));
            frames = logger.frameCount();
        }
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(text.size()) / 1e6;
    state.counters["frames"] = frames;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_x_file"] = peak / double(text.size());
}

} // namespace

BENCHMARK(openToothCapture)->Arg(20000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
