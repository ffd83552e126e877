// Loading a 100 MB MLG log: throughput and peak memory.
//
// The log is generated into a temporary folder when the benchmark starts.
// "wide" has the field mix a recording of a typical definition produces (a
// float time, floats and 32-bit integers); "narrow" has 8- and 16-bit fields,
// whose values take many times their stored size once decoded to doubles.
// peak_x_file is the largest growth of the resident set during one load
// divided by the file size (in the warm runs the heap already holds most of
// it, so only the cold runs give the memory figure). "ManyFieldsShortRecords"
// is a 195 KB file whose header names a thousand one-byte fields for records
// of four bytes: refused, or loaded, in how much memory. "Markers" is a log
// of one record followed by a million marker blocks of 49-character texts.

#include "mlg/MlgFile.h"
#include "mlg/MlgWriter.h"

#include "PeakMemory.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <exception>
#include <memory>

namespace {

constexpr qint64 kLogSize = 100LL * 1000 * 1000;

struct GeneratedLog {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    qint64 size = 0;
};

GeneratedLog generate(const char *name, const QList<vl::mlg::MlgField> &fields)
{
    GeneratedLog log;
    log.dir = std::make_unique<QTemporaryDir>();
    log.path = log.dir->filePath(QString::fromLatin1(name) + ".mlg");
    QFile file(log.path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(log.path));
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(1700000000, QStringLiteral("benchmark log"));
    QList<double> values(fields.size());
    for (qint64 i = 0; log.size < kLogSize; ++i) {
        values[0] = double(i) * 0.01;
        for (qsizetype f = 1; f < values.size(); ++f)
            values[f] = double((i * 7 + f * 13) % 200);
        writer.appendRecord(i * 1000 + 1, values);
        if (writer.bytes.size() > (1 << 20)) {
            log.size += file.write(writer.bytes);
            writer.bytes.clear();
        }
    }
    log.size += file.write(writer.bytes);
    return log;
}

vl::mlg::MlgField field(quint8 type, int index)
{
    vl::mlg::MlgField f;
    f.dataType = type;
    f.name = QStringLiteral("field%1").arg(index);
    return f;
}

const GeneratedLog &wideLog()
{
    static const GeneratedLog log = [] {
        QList<vl::mlg::MlgField> fields{field(7, 0)};
        fields[0].name = QStringLiteral("Time");
        for (int i = 1; i <= 24; ++i)
            fields.append(field(7, i));
        for (int i = 25; i <= 125; ++i)
            fields.append(field(5, i));
        return generate("wide", fields);
    }();
    return log;
}

const GeneratedLog &narrowLog()
{
    static const GeneratedLog log = [] {
        QList<vl::mlg::MlgField> fields{field(7, 0)};
        fields[0].name = QStringLiteral("Time");
        for (int i = 1; i <= 100; ++i)
            fields.append(field(i % 3 == 0 ? 2 : 0, i));
        return generate("narrow", fields);
    }();
    return log;
}

void loadLog(benchmark::State &state, const GeneratedLog &log, bool cold)
{
    double worstPeak = 0;
    qsizetype records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            malloc_trim(0);
        bench::resetPeak();
        const long before = bench::statusKilobytes("VmRSS:");
        state.ResumeTiming();
        {
            const vl::mlg::MlgFile loaded = vl::mlg::MlgFile::load(log.path);
            records = loaded.records.size();
            benchmark::DoNotOptimize(&loaded);
            state.PauseTiming();
            worstPeak = std::max(worstPeak, bench::peakGrowthBytes(before));
        }
        if (cold)
            malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * log.size);
    state.counters["MB_per_s"] = benchmark::Counter(double(log.size) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(log.size) / 1e6;
    state.counters["peak_MB"] = worstPeak / 1e6;
    state.counters["peak_x_file"] = worstPeak / double(log.size);
    state.counters["records"] = double(records);
}

// Cold: every load gets memory fresh from the kernel, as the first load of a
// process does; first-touch page faults are part of the figure.
void BM_LoadMlgWide(benchmark::State &state)
{
    loadLog(state, wideLog(), true);
}

void BM_LoadMlgNarrow(benchmark::State &state)
{
    loadLog(state, narrowLog(), true);
}

// Warm: freed memory stays with the process, so loads after the first reuse
// pages that are already mapped; the figure is the reader's own speed.
void BM_LoadMlgWideWarmHeap(benchmark::State &state)
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    loadLog(state, wideLog(), false);
}

void BM_LoadMlgNarrowWarmHeap(benchmark::State &state)
{
    loadLog(state, narrowLog(), false);
}

// A header of 1000 one-byte fields and records of 4 bytes, filled with
// blocks to 195 KB.
const GeneratedLog &manyFieldsLog()
{
    static const GeneratedLog log = [] {
        QList<vl::mlg::MlgField> fields;
        for (int i = 0; i < 1000; ++i)
            fields.append(field(0, i));
        GeneratedLog result;
        result.dir = std::make_unique<QTemporaryDir>();
        result.path = result.dir->filePath(QStringLiteral("many-fields.mlg"));
        vl::mlg::MlgWriter writer(fields, 2);
        writer.writeHeader(1700000000, QString());
        writer.bytes[20] = 0;
        writer.bytes[21] = 4; // the record length
        for (int i = 1; writer.bytes.size() + 9 <= 195 * 1000; ++i)
            writer.bytes.append(QByteArray("\0", 1) + char(i % 255) + char(i >> 8) + char(i) + QByteArray(5, '\x01'));
        writer.save(result.path);
        result.size = writer.bytes.size();
        return result;
    }();
    return log;
}

void BM_LoadManyFieldsShortRecords(benchmark::State &state)
{
    const GeneratedLog &log = manyFieldsLog();
    bool refused = false;
    const double peak = bench::worstPeakGrowth(state, [&] {
        try {
            const vl::mlg::MlgFile loaded = vl::mlg::MlgFile::load(log.path);
            benchmark::DoNotOptimize(&loaded);
            state.PauseTiming();
        } catch (const std::exception &) {
            refused = true;
            state.PauseTiming();
        }
    });
    state.counters["file_KB"] = double(log.size) / 1e3;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["refused"] = refused ? 1 : 0;
}

// One record, then markers of 49-character texts up to about 54 MB.
const GeneratedLog &markerLog()
{
    static const GeneratedLog log = [] {
        QList<vl::mlg::MlgField> fields{field(7, 0)};
        fields[0].name = QStringLiteral("Time");
        GeneratedLog result;
        result.dir = std::make_unique<QTemporaryDir>();
        result.path = result.dir->filePath(QStringLiteral("markers.mlg"));
        QFile file(result.path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(result.path));
        vl::mlg::MlgWriter writer(fields, 2);
        writer.writeHeader(1700000000, QString());
        writer.appendRecord(1, {0.0});
        for (int i = 0; i < 1000000; ++i) {
            writer.appendMarker(i, QStringLiteral("marker %1 ").arg(i, 8, 10, QLatin1Char('0')).leftJustified(49, u'm'));
            if (writer.bytes.size() > (1 << 20)) {
                result.size += file.write(writer.bytes);
                writer.bytes.clear();
            }
        }
        result.size += file.write(writer.bytes);
        return result;
    }();
    return log;
}

void BM_LoadMarkers(benchmark::State &state)
{
    const GeneratedLog &log = markerLog();
    qsizetype markers = 0;
    const double peak = bench::worstPeakGrowth(state, [&] {
        const vl::mlg::MlgFile loaded = vl::mlg::MlgFile::load(log.path);
        markers = loaded.markers.size();
        benchmark::DoNotOptimize(&loaded);
        state.PauseTiming();
    });
    state.counters["file_MB"] = double(log.size) / 1e6;
    state.counters["markers"] = double(markers);
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_x_file"] = peak / double(log.size);
}

} // namespace

BENCHMARK(BM_LoadMarkers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadManyFieldsShortRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadMlgWide)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadMlgNarrow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadMlgWideWarmHeap)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_LoadMlgNarrowWarmHeap)->Unit(benchmark::kMillisecond)->Iterations(6);

BENCHMARK_MAIN();
