// Opening a 32 MiB trigger-logger capture of one-value rows (the demo
// definition's tooth logger, one ToothTime in us a row, in frames of the
// given number of rows, 0 for one frame of the whole file) into the
// high-speed loggers page's history: time and the peak growth of the
// resident set during the open, also as a multiple of the file's size; and
// a capture added to such a file at or near the size a capture file may
// have. A row
// of one digit takes 2 bytes of the file and 8 in memory; a frame of one row
// takes 11 bytes of the file, and the history keeps the last 1000 frames.
//
//   build/bench/bench_toothlogcapture

#include "toothlogger/ToothLoggerController.h"

#include "PeakMemory.h"

#include "ini/IniParser.h"
#include "toothlog/SyntheticStreams.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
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

// A capture added to a file of the same logger's short rows (one frame of
// 20,000 rows each), written to the 32 MiB a capture file may have (arg 0),
// to 1 KiB below it (arg 1, the control, room for the logger's frame) or to
// 100 bytes below it (arg 2: room for the smallest frame there is, not for
// the frame the logger writes): time and the peak growth of the resident
// set from the capture's start until its first frame is written or refused.
// Only where the frame fits is the file read whole (its frames are read
// one by one, so the read shows in the time, not the peak);
// "frames_written" tells whether the frame was added. The file is cut back
// to its size after each run.
void addToToothCapture(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.csv"));
    const vl::ini::IniFile definition = vl::ini::IniParser().parse(QStringLiteral(VL_DEMO_DEFINITION));
    ToothLoggerController writer;
    writer.setDefinition(&definition);
    writer.selectMode(1);
    const qint64 size = kCaptureBytes - (state.range(0) == 1 ? 1024 : state.range(0) == 2 ? 100 : 0);
    QByteArray text = writer.captureHeader();
    const int columns = int(text.split('\n').at(1).count(',')) + 1;
    QByteArray row;
    for (int c = 0; c < columns; ++c)
        row += c == 0 ? "1" : ",1";
    row += '\n';
    qint64 frame = 0;
    for (qint64 rows = 0;; ++rows) {
        const QByteArray mark = "MARK " + QByteArray::number(frame).rightJustified(3, '0') + '\n';
        if (text.size() + row.size() + mark.size() > size) {
            text += QByteArray(size - text.size() - mark.size(), '\n'); // blank lines, which a reader skips
            text += mark;
            break;
        }
        text += row;
        if (rows % 20000 == 19999)
            text += "MARK " + QByteArray::number(frame++).rightJustified(3, '0') + '\n';
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            state.SkipWithError("cannot write the capture");
            return;
        }
    }
    text = {};
    const QByteArray toothFrame = vl::toothlog::synthesizeToothLog(0);
    double peak = 0;
    int written = 0;
    QString status;
    for (auto _ : state) {
        state.PauseTiming();
        {
            ToothLoggerController logger;
            logger.setDefinition(&definition);
            logger.selectMode(1);
            logger.setCaptureToFile(true);
            logger.setCaptureFile(path);
            malloc_trim(0);
            bench::resetPeak();
            const long before = bench::statusKilobytes("VmRSS:");
            state.ResumeTiming();
            logger.captureState(true, QStringLiteral("Capturing"));
            status = logger.status();
            logger.receiveFrame(toothFrame);
            state.PauseTiming();
            peak = std::max(peak, bench::peakGrowthBytes(before));
            logger.captureState(false, QStringLiteral("Stopped"));
            written = QFileInfo(path).size() > size ? 1 : 0;
            if (!QFile::resize(path, size))
                state.SkipWithError("cannot cut the capture back");
        }
        malloc_trim(0);
        state.ResumeTiming();
    }
    // 1 where the capture went on to write the file, 0 where it refused it
    // at its start.
    state.counters["adding"] = status.contains(QLatin1String("adding to capture.csv")) ? 1 : 0;
    state.counters["frames_written"] = written;
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
}

} // namespace

BENCHMARK(addToToothCapture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(openToothCapture)->Arg(20000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
