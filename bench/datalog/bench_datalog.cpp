// Datalogs: recording through the recorder into a real file, opening a large
// log to its first graph, loading a log of a header and no blocks, reducing
// a million visible records to a graph's width, and painting live graphs;
// loading a log of a million markers, and reading them back for a view.

#include "datalog/DatalogController.h"
#include "datalog/DatalogRecorder.h"
#include "datalog/LiveGraphPlot.h"

#include "PeakMemory.h"

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniFile.h"
#include "mlg/MlgFile.h"
#include "mlg/MlgWriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr int kChannels = 300;
const char *const kTypes[] = {"U08", "S16", "U16", "float", "int", "U08", "S08", "float", "U16", "uint"};

struct NoHost : vl::expr::ExpressionHost {
    double value(const QString &) const override { return 0; }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return true; }
};

vl::ini::IniFile wideDefinition()
{
    vl::ini::IniFile definition;
    for (int i = 0; i < kChannels; ++i) {
        const QString name = QStringLiteral("ch%1").arg(i);
        vl::ini::IniField field;
        field.Name = name;
        field.Units = QStringLiteral("u");
        definition.OutputChannels.insertOrAssign(name, field);
        vl::ini::IniDatalogEntry entry;
        entry.ChannelName = name;
        entry.Label = QStringLiteral("Channel %1").arg(i);
        entry.Type = QString::fromLatin1(kTypes[i % 10]);
        entry.Format = QStringLiteral("%.1f");
        definition.DatalogEntries.push_back(entry);
    }
    return definition;
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Samples at 100 per second with the caller's stamps, a batch taken every
// 100 ms, into a real file; the file is read back whole.
void BM_Recording(benchmark::State &state)
{
    const qint64 samples = state.range(0);
    const vl::ini::IniFile definition = wideDefinition();
    NoHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    DatalogRecorder::Values values;
    for (int i = 0; i < kChannels; ++i)
        values.insert(QStringLiteral("ch%1").arg(i), i * 1.5);
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hour.mlg"));
        const long rssBefore = bench::statusKilobytes("VmRSS:");
        bench::resetPeak();
        const double cpuBefore = cpuSeconds();
        DatalogRecorder recorder;
        recorder.start(path, definition, evaluator, values, 100, {});
        for (qint64 i = 0; i < samples; ++i) {
            values[QStringLiteral("ch7")] = double(i % 1000);
            recorder.recordSample(values, i * 10000, false);
            if (i % 10 == 9)
                benchmark::DoNotOptimize(recorder.takeBatch());
        }
        recorder.stop();
        const double cpu = cpuSeconds() - cpuBefore;
        state.counters["growth_MiB"] = bench::peakGrowthBytes(rssBefore) / 1048576.0;
        state.counters["cpu_us_per_sample"] = cpu * 1e6 / double(samples);
        state.PauseTiming();
        state.counters["records_read_back"] = double(vl::mlg::MlgFile::load(path).records.size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Recording)->Arg(6000)->Arg(360000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A log in the recorder's layout of about the given size in MB.
QString writeWideLog(const QString &folder, qint64 megabytes)
{
    QList<vl::mlg::MlgField> fields;
    vl::mlg::MlgField time;
    time.dataType = 7;
    time.name = QStringLiteral("Time");
    fields.append(time);
    const quint8 codes[] = {0, 3, 2, 7, 5, 0, 1, 7, 2, 4};
    for (int i = 0; i < kChannels; ++i) {
        vl::mlg::MlgField field;
        field.dataType = codes[i % 10];
        field.name = QStringLiteral("Channel %1").arg(i);
        fields.append(field);
    }
    const QString path = folder + QStringLiteral("/wide.mlg");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(1, QStringLiteral("Velmora Datalog"));
    QList<double> row(fields.size());
    for (qint64 r = 0; file.size() + writer.bytes.size() < megabytes * 1000000; ++r) {
        row[0] = double(r) * 0.01;
        for (int i = 1; i < row.size(); ++i)
            row[i] = double((r * 7 + i) % 100);
        writer.appendRecord(r * 1000, row);
        if (writer.bytes.size() > (1 << 22)) {
            file.write(writer.bytes);
            writer.bytes.clear();
        }
    }
    file.write(writer.bytes);
    return path;
}

void openAndWait(DatalogController &controller, const QString &path)
{
    controller.openLog(path);
    // Sleeps until the loader's result arrives, as the program's event loop
    // does; polling would spend a core beside the loader.
    while (controller.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// From openLog to the first graphData of four traces.
void BM_OpenLog(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeWideLog(dir.path(), state.range(0));
    for (auto _ : state) {
        const long rssBefore = bench::statusKilobytes("VmRSS:");
        bench::resetPeak();
        DatalogController controller;
        const auto started = std::chrono::steady_clock::now();
        openAndWait(controller, path);
        const auto loaded = std::chrono::steady_clock::now();
        for (int slot = 0; slot < 4; ++slot)
            controller.setGraphSlot(0, slot, 1 + slot * 3);
        benchmark::DoNotOptimize(controller.graphData(0, 1920));
        state.counters["load_ms"] = std::chrono::duration<double, std::milli>(loaded - started).count();
        state.counters["graph_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loaded).count();
        const double decoded = 8.0 * (kChannels + 1) * controller.recordCount();
        state.counters["records"] = controller.recordCount();
        state.counters["peak_over_decoded"] = bench::peakGrowthBytes(rssBefore) / decoded;
    }
}
// One iteration: a second would find the first one's freed memory still resident.
BENCHMARK(BM_OpenLog)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

// A log whose header names a hundred one-byte fields and whose data area,
// about the given size in MB, holds no block: what loading it takes before
// it is refused for having no samples.
QString writeHeaderOnlyLog(const QString &folder, qint64 megabytes)
{
    QList<vl::mlg::MlgField> fields;
    for (int i = 0; i < 100; ++i) {
        vl::mlg::MlgField field;
        field.dataType = 0;
        field.name = QStringLiteral("Channel %1").arg(i);
        fields.append(field);
    }
    const QString path = folder + QStringLiteral("/header-only.mlg");
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(1, QString());
    writer.bytes.append(QByteArray(megabytes * 1000000, '\xFF'));
    writer.save(path);
    return path;
}

void BM_LoadHeaderOnlyLog(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeHeaderOnlyLog(dir.path(), state.range(0));
    const double fileBytes = double(QFileInfo(path).size());
    double reserved = 0;
    const double peak = bench::worstPeakGrowth(state, [&] {
        const DatalogController::LoadResult result = DatalogController::loadLog(path);
        state.PauseTiming();
        reserved = double(result.log->times.capacity()) * sizeof(double);
        for (const QList<double> &column : std::as_const(result.log->values))
            reserved += double(column.capacity()) * sizeof(double);
    });
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_x_file"] = peak / fileBytes;
    state.counters["reserved_x_file"] = reserved / fileBytes;
}
BENCHMARK(BM_LoadHeaderOnlyLog)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(2);

// Two records, then the given number of marker blocks of 49-character texts
// (54 bytes each).
QString writeMarkerLog(const QString &folder, int markers)
{
    vl::mlg::MlgField time;
    time.dataType = 7;
    time.name = QStringLiteral("Time");
    const QString path = folder + QStringLiteral("/markers.mlg");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    vl::mlg::MlgWriter writer({time}, 2);
    writer.writeHeader(1, QString());
    writer.appendRecord(1, {0.0});
    writer.appendRecord(2, {1.0});
    for (int i = 0; i < markers; ++i) {
        writer.appendMarker(2, QStringLiteral("marker %1 ").arg(i, 8, 10, QLatin1Char('0')).leftJustified(49, u'm'));
        if (writer.bytes.size() > (1 << 20)) {
            file.write(writer.bytes);
            writer.bytes.clear();
        }
    }
    file.write(writer.bytes);
    return path;
}

// The log as the viewer holds it once loaded; peak_x_file is the largest
// growth of the resident set during the load over the file's size,
// markers_MB what the log holds for its markers.
void BM_LoadMarkerLog(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeMarkerLog(dir.path(), int(state.range(0)));
    const double fileBytes = double(QFileInfo(path).size());
    double held = 0;
    const double peak = bench::worstPeakGrowth(state, [&] {
        const DatalogController::LoadResult result = DatalogController::loadLog(path);
        benchmark::DoNotOptimize(result.log.get());
        state.PauseTiming();
        held = double(result.log->markers.memoryBytes());
        if (!result.log->error.isEmpty())
            state.SkipWithError(qPrintable(result.log->error));
    });
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_x_file"] = peak / fileBytes;
    state.counters["markers_MB"] = held / 1e6;
}
BENCHMARK(BM_LoadMarkerLog)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The markers as a view reads them, each made into its map on the read.
void BM_MarkersForView(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeMarkerLog(dir.path(), int(state.range(0)));
    DatalogController controller;
    openAndWait(controller, path);
    qsizetype count = 0;
    const double peak = bench::worstPeakGrowth(state, [&] {
        const QVariantList markers = controller.markers();
        count = markers.size();
        state.PauseTiming();
    });
    state.counters["markers"] = double(count);
    state.counters["peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_MarkersForView)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// One graph of that many traces over a million visible records, with its
// points as maps (graphData) or compact (graphTraces, what the graph item
// paints from). A caller that lets each result go before the next lends its
// maps to the next; one that holds it has every map built anew.
enum class GraphForm { Maps, MapsHeld, Compact };

void reduceGraph(benchmark::State &state, GraphForm form)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("million.mlg"));
    {
        QList<vl::mlg::MlgField> fields(5);
        for (int i = 0; i < 5; ++i) {
            fields[i].dataType = 7;
            fields[i].name = i == 0 ? QStringLiteral("Time") : QStringLiteral("T%1").arg(i);
        }
        vl::mlg::MlgWriter writer(fields, 2);
        writer.writeHeader(1, QString());
        for (int r = 0; r < 1000000; ++r)
            writer.appendRecord(r, {r * 0.001, std::sin(r * 0.01), double(r % 77), r * 0.5, double(r & 1)});
        writer.save(path);
    }
    DatalogController controller;
    openAndWait(controller, path);
    controller.fit();
    const int traces = int(state.range(0));
    // The graph shows exactly that many traces, whatever the default layout.
    for (int slot = 0; slot < 4; ++slot)
        controller.setGraphSlot(0, slot, slot < traces ? slot + 1 : -1);
    QVariantList held;
    for (auto _ : state) {
        controller.zoom(1.0001, 0.5);
        switch (form) {
        case GraphForm::Maps:
            benchmark::DoNotOptimize(controller.graphData(0, 1920));
            break;
        case GraphForm::MapsHeld:
            held = controller.graphData(0, 1920);
            break;
        case GraphForm::Compact:
            benchmark::DoNotOptimize(controller.graphTraces(0, 1920));
            break;
        }
    }
    state.counters["records_visible"] = controller.recordCount();
}

void BM_GraphData(benchmark::State &state)
{
    reduceGraph(state, GraphForm::Maps);
}
BENCHMARK(BM_GraphData)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_GraphDataHeld(benchmark::State &state)
{
    reduceGraph(state, GraphForm::MapsHeld);
}
BENCHMARK(BM_GraphDataHeld)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_GraphTraces(benchmark::State &state)
{
    reduceGraph(state, GraphForm::Compact);
}
BENCHMARK(BM_GraphTraces)->Arg(4)->Unit(benchmark::kMillisecond);

// One frame of a live graph of four lines at 60 samples per second.
void BM_LivePlotPaint(benchmark::State &state)
{
    const bool fixed = state.range(0) != 0;
    LiveGraphPlot plot;
    plot.setSize(QSizeF(400, 200));
    QVariantList lines;
    for (int i = 0; i < 4; ++i)
        lines.append(QVariantMap{{"available", true}, {"autoMin", !fixed}, {"autoMax", !fixed}, {"min", -2},
                                 {"max", 2}});
    plot.setLines(lines);
    plot.setColors({"#59C3FF", "#FFCB57", "#6BDD93", "#ED8DFC"});
    QImage target(400, 200, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    auto frame = [&] {
        t += 1000.0 / 60;
        plot.appendSample(t, {std::sin(t / 300), std::cos(t / 500), std::sin(t / 70), 0.5});
        plot.setViewEnd(t);
        QPainter painter(&target);
        plot.paint(&painter);
    };
    for (int i = 0; i < 1200; ++i) // ranges settle, history fills
        frame();
    const int redrawsBefore = plot.fullRedraws();
    for (auto _ : state)
        frame();
    state.counters["full_redraws_while_streaming"] = plot.fullRedraws() - redrawsBefore;
}
BENCHMARK(BM_LivePlotPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
