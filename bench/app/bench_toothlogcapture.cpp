// Opening a 32 MiB trigger-logger capture of one-value rows (the demo
// definition's tooth logger, one ToothTime in us a row, in frames of the
// given number of rows, 0 for one frame of the whole file) into the
// high-speed loggers page's history: time and the peak growth of the
// resident set during the open, also as a multiple of the file's size; and
// a capture added to such a file at or near the size a capture file may
// have; and one frame added to capture files of growing size beside a plain
// write of its bytes. A row
// of one digit takes 2 bytes of the file and 8 in memory; a frame of one row
// takes 11 bytes of the file, and the history keeps the last 1000 frames.
//
//   build/bench/bench_toothlogcapture

#include "toothlogger/ToothLoggerController.h"

#include "PeakMemory.h"

#include "ini/IniParser.h"
#include "toothlog/CaptureFile.h"
#include "toothlog/SyntheticStreams.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <vector>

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
// Only where the frame fits is the file's end read (its header and last
// frame); "frames_written" tells whether the frame was added. The file is cut back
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

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The file a capture of the logger writes when it has taken frames of the
// given bytes until the file is at least `size` bytes long.
QByteArray captureOfSize(const ToothLoggerController &logger, const vl::toothlog::RowTable &rows, qint64 size)
{
    QByteArray text = logger.captureHeader();
    for (qint64 mark = 0; text.size() < size; ++mark)
        text += vl::toothlog::captureFrame(logger.layout(), rows, mark);
    return text;
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One frame added to a capture file of the tooth logger's own frames, of
// the given size in KiB: the capture starts on the file, takes one frame
// and stops (the iteration time, as CPU time of the process), beside the
// control, one plain write of the same frame's bytes at the end of a copy
// of the file (opened to append, written, closed). "ratio" is the add's
// CPU time over the control's; "new_file_ms" the same capture's onto a new
// file, which reads nothing. The files are cut back after each run.
void addFrameBesideWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.csv"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.csv"));
    const QString freshPath = dir.filePath(QStringLiteral("fresh.csv"));
    const vl::ini::IniFile definition = vl::ini::IniParser().parse(QStringLiteral(VL_DEMO_DEFINITION));
    ToothLoggerController writer;
    writer.setDefinition(&definition);
    writer.selectMode(1);
    const QByteArray toothFrame = vl::toothlog::synthesizeToothLog(0);
    writer.captureState(true, QStringLiteral("Capturing"));
    writer.receiveFrame(toothFrame);
    writer.captureState(false, QStringLiteral("Stopped"));
    if (writer.frameCount() != 1) {
        state.SkipWithError("the logger takes no frame");
        return;
    }
    const vl::toothlog::RowTable rows = writer.frames().first().rows;
    const QByteArray text = captureOfSize(writer, rows, state.range(0) * 1024);
    const qint64 size = text.size();
    const QByteArray frame = vl::toothlog::captureFrame(writer.layout(), rows, 0);
    if (!writeWhole(path, text) || !writeWhole(plainPath, text)) {
        state.SkipWithError("cannot write the capture");
        return;
    }
    double addCpu = 0;
    double plainCpu = 0;
    double freshCpu = 0;
    bool added = true;
    for (auto _ : state) {
        ToothLoggerController logger;
        logger.setDefinition(&definition);
        logger.selectMode(1);
        logger.setCaptureToFile(true);
        logger.setCaptureFile(path);
        const double start = processCpuSeconds();
        logger.captureState(true, QStringLiteral("Capturing"));
        logger.receiveFrame(toothFrame);
        logger.captureState(false, QStringLiteral("Stopped"));
        const double add = processCpuSeconds() - start;
        const double plainStart = processCpuSeconds();
        {
            QFile plain(plainPath);
            if (!plain.open(QIODevice::WriteOnly | QIODevice::Append) || plain.write(frame) != frame.size())
                state.SkipWithError("cannot write the control");
        }
        const double plain = processCpuSeconds() - plainStart;
        const double freshStart = processCpuSeconds();
        {
            ToothLoggerController fresh;
            fresh.setDefinition(&definition);
            fresh.selectMode(1);
            fresh.setCaptureToFile(true);
            fresh.setCaptureFile(freshPath);
            fresh.captureState(true, QStringLiteral("Capturing"));
            fresh.receiveFrame(toothFrame);
            fresh.captureState(false, QStringLiteral("Stopped"));
        }
        freshCpu += processCpuSeconds() - freshStart;
        QFile::remove(freshPath);
        state.SetIterationTime(add);
        addCpu += add;
        plainCpu += plain;
        added = added && QFileInfo(path).size() > size;
        if (!QFile::resize(path, size) || !QFile::resize(plainPath, size))
            state.SkipWithError("cannot cut the files back");
    }
    const double runs = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["frame_bytes"] = double(frame.size());
    state.counters["plain_ms"] = 1e3 * plainCpu / runs;
    state.counters["ratio"] = addCpu / std::max(1e-12, plainCpu);
    state.counters["new_file_ms"] = 1e3 * freshCpu / runs;
    state.counters["added"] = added ? 1 : 0;
}

double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

} // namespace

BENCHMARK(addFrameBesideWrite)
    ->ArgName("file_KiB")
    ->Arg(64)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(32700)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(addToToothCapture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(openToothCapture)->Arg(20000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
