// The MSQ import preview, the import and Compare Tunes through the program's
// own controller, on an offline project, with every field of the file
// differing from the project's tune. The definitions are generated when the
// benchmark starts:
//
// - "shaped": 15 pages of the sizes a current controller definition
//   declares, with 16 x 16 and 8 x 8 tables, curves, bits fields packed four
//   to a byte, temperatures declared per display option, load bins whose
//   units follow the load algorithm, a lambda table scaled by arithmetic on
//   the stoichiometric ratio, fields over shared bytes, menus and dialogs.
//   Its temperatures come in the other unit, so the preview converts them.
// - 50,000 fields: one-byte scalars each on its own byte ("own_bytes"),
//   one-byte scalars over 256 bytes ("shared_bytes"), arrays of no elements
//   ("empty_arrays"); every hundredth field's units follow an option.
//
// Preview is previewMsqImport; PreviewUnchanged the same of a file of the
// tune as it is; Import is applyMsqImport of every field the
// preview offers, back and forth between the two files; Compare is
// compareTuneSources of the two files. On the shaped definition each of
// them does its work once before it is timed: the first preview of a
// project reads the project's definition once for each other choice of its
// setting groups (the units of a file are converted through them), which
// FirstPreview times, a new project for each preview. The generated
// definitions of 50,000 fields have no setting groups. Each is linear in
// the fields and bytes: the counters give the fields the file changes and
// the time per field of the tune. The arrays of no elements hold no bytes, so that file
// changes one field of 50,000.
//
// PreviewPeak gives the resident set a steady preview grows by at its peak
// ("peak_bytes"); OptionSwitch switches the first setting group that offers
// a choice to another option and back, as the configuration settings do.
//
//   build/bench/bench_msqpreview     (VL_DEFINITION=<absolute .ini> for "shaped" to use that definition)

#include "PeakMemory.h"

#include "appcontroller/AppController.h"
#include "tune/MsqWriter.h"
#include "tune/TuneCodec.h"
#include "project/TuneCompareModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

namespace {

enum class Shape { Shaped, OwnBytes, SharedBytes, EmptyArrays };

constexpr int kWideFields = 50000;

QByteArray n(qint64 value)
{
    return QByteArray::number(value);
}

// ---------------------------------------------------------------------------
// The shaped definition

// Eight bytes of settings: four bits fields on one byte, a percentage, an
// engine speed, a temperature per display option and three spare bytes.
QByteArray settingsBlock(const QByteArray &prefix, int offset, bool loadUnits)
{
    QByteArray text;
    for (int i = 0; i < 4; ++i)
        text += "   " + prefix + "mode" + n(i) + " = bits, U08, " + n(offset) + ", [" + n(2 * i) + ":" + n(2 * i + 1)
                + "], \"Off\", \"On\", \"Auto\", \"INVALID\"\n";
    text += "   " + prefix + "pct = scalar, U08, " + n(offset + 1) + ", \"%\", 0.5, 0, 0, 100, 1\n";
    text += "   " + prefix + "rpm = scalar, U16, " + n(offset + 2) + ", \"rpm\", 1, 0, 0, 20000, 0\n";
    text += "#if CELSIUS\n   " + prefix + "temp = scalar, U08, " + n(offset + 4)
            + ", \"C\", 1.0, -40, -40, 215, 0\n#else\n   " + prefix + "temp = scalar, U08, " + n(offset + 4)
            + ", \"F\", 1.8, -22.23, -40, 419, 0\n#endif\n";
    if (loadUnits)
        text += "   " + prefix + "load = array, U08, " + n(offset + 5)
                + ", [3], { bitStringValue(algorithmUnits, algorithm) }, { 100 / 50 }, 0, 0, 511, 0\n";
    else
        text += "   " + prefix + "spare = array, U08, " + n(offset + 5) + ", [3], \"ms\", 0.1, 0, 0, 25.5, 1\n";
    return text;
}

struct ShapedParts {
    QByteArray constants;
    QByteArray menu;
    QByteArray dialogs;
    QByteArray tables;
    QByteArray curves;
};

void addTable(ShapedParts &parts, const QByteArray &id, int page, int offset, int side, const QByteArray &units,
              const QByteArray &scale, bool alias)
{
    const QByteArray z = id + "Table";
    const QByteArray x = id + "RpmBins";
    const QByteArray y = id + "LoadBins";
    const int cells = side * side;
    parts.constants += "   " + z + " = array, U08, " + n(offset) + ", [" + n(side) + "x" + n(side) + "], \"" + units
                       + "\", " + scale + ", 0, 0, 255, 2\n";
    parts.constants += "   " + x + " = array, U08, " + n(offset + cells) + ", [" + n(side)
                       + "], \"rpm\", 100, 0, 100, 25500, 0\n";
    parts.constants += "   " + y + " = array, U08, " + n(offset + cells + side) + ", [" + n(side)
                       + "], { bitStringValue(algorithmUnits, algorithm) }, 2.0, 0, 0, 511, 0\n";
    if (alias) // the same bins in kilopascals only, over the same bytes
        parts.constants += "   " + id + "MapBins = array, U08, " + n(offset + cells + side) + ", [" + n(side)
                           + "], \"kPa\", 2.0, 0, 0, 511, 0\n";
    parts.tables += "   table = " + id + "Tbl, " + id + "Map, \"" + id + " table\", " + n(page) + "\n      xBins = " + x
                    + ", rpm\n      yBins = " + y + ", map\n      zBins = " + z + "\n";
    parts.menu += "      subMenu = " + id + "Tbl, \"" + id + " table\"\n";
}

void addCurve(ShapedParts &parts, const QByteArray &id, int offset)
{
    parts.constants += "   " + id + "Bins = array, U08, " + n(offset) + ", [6], \"C\", 1, -40, -40, 215, 0\n";
    parts.constants += "   " + id + "Values = array, U08, " + n(offset + 6) + ", [6], \"%\", 1, 0, 0, 255, 0\n";
    parts.curves += "   curve = " + id + "Curve, \"" + id + " curve\"\n      columnLabel = \"Coolant\", \"Value\"\n"
                    + "      xBins = " + id + "Bins, coolant\n      yBins = " + id + "Values\n";
    parts.menu += "      subMenu = " + id + "Curve, \"" + id + " curve\"\n";
}

void addSettings(ShapedParts &parts, int page, int from, int to)
{
    const QByteArray dialog = "page" + n(page) + "Settings";
    parts.dialogs += "   dialog = " + dialog + ", \"Page " + n(page) + " settings\"\n";
    for (int offset = from, block = 0; offset + 8 <= to; offset += 8, ++block) {
        const QByteArray prefix = "p" + n(page) + "b" + n(block);
        parts.constants += settingsBlock(prefix, offset, block % 4 == 3);
        for (const char *name : {"mode0", "mode1", "mode2", "mode3", "pct", "rpm", "temp"})
            parts.dialogs += "      field = \"" + prefix + name + "\", " + prefix + name + "\n";
    }
    parts.menu += "      subMenu = " + dialog + ", \"Page " + n(page) + " settings\"\n";
}

QByteArray shapedDefinition()
{
    const QList<int> sizes{128, 288, 288, 128, 288, 128, 240, 384, 192, 192, 288, 192, 128, 288, 256};
    ShapedParts parts;
    for (int page = 1; page <= int(sizes.size()); ++page) {
        const int size = sizes[page - 1];
        parts.constants += "page = " + n(page) + "\n";
        int used = 0;
        if (page == 1) {
            parts.constants += "   stoich = scalar, U08, 0, \":1\", 0.1, 0, 0, 25.5, 1\n"
                               "   algorithm = bits, U08, 1, [0:2], \"Speed Density\", \"Alpha-N\", \"IMAP/EMAP\", "
                               "\"INVALID\", \"INVALID\", \"INVALID\", \"INVALID\", \"INVALID\"\n"
                               "   algorithmByte = scalar, U08, 1, \"\", 1, 0, 0, 255, 0\n";
            used = 8;
        }
        if (size == 288) {
            const bool lambda = page == 5;
            addTable(parts, "t" + n(page), page, 0, 16, lambda ? "Lambda" : "%",
                     lambda ? "{ 0.1 / stoich }" : "1.0", page == 2);
            used = 288;
        } else if (size == 384) {
            for (int i = 0; i < 4; ++i)
                addTable(parts, "s" + n(page) + "x" + n(i), page, i * 80, 8, "deg", "0.5", false);
            used = 320;
        } else if (size == 240) {
            for (int i = 0; i < 2; ++i)
                addTable(parts, "s" + n(page) + "x" + n(i), page, i * 80, 8, "%", "1.0", false);
            used = 160;
        } else if (size == 192) {
            for (int i = 0; i < 8; ++i)
                addCurve(parts, "c" + n(page) + "x" + n(i), i * 12);
            used = 96;
        }
        addSettings(parts, page, used, size);
    }

    QByteArray pageSizes;
    for (int size : sizes)
        pageSizes += (pageSizes.isEmpty() ? "" : ", ") + n(size);
    return "[MegaTune]\n   signature = \"shaped 2025\"\n"
           "[PcVariables]\n"
           "   algorithmUnits = bits, U08, [0:2], \"kPa\", \"% TPS\", \"kPa\", \"INVALID\", \"INVALID\", "
           "\"INVALID\", \"INVALID\", \"INVALID\"\n"
           "#if LAMBDA\n   wueAFR = array, S16, [10], \"Lambda\", { 0.1 / stoich }, 0.000, -0.300, 0.300, 3\n"
           "#else\n   wueAFR = array, S16, [10], \"AFR\", 0.1, 0.0, -4.0, 4.0, 1\n#endif\n"
           "[Constants]\n   endianness = little\n   nPages = "
           + n(sizes.size()) + "\n   pageSize = " + pageSizes + "\n" + parts.constants + "\n[Menu]\n   menu = \"&Tuning\"\n"
           + parts.menu + "\n[UserDefined]\n" + parts.dialogs + "\n[TableEditor]\n" + parts.tables
           + "\n[CurveEditor]\n" + parts.curves;
}

// ---------------------------------------------------------------------------
// 50,000 fields on one page

QByteArray wideDefinition(Shape shape)
{
    const int pageSize = shape == Shape::OwnBytes ? kWideFields : 256;
    QByteArray text = "[MegaTune]\n   signature = \"wide 2025\"\n"
                      "[PcVariables]\n"
                      "   algorithmUnits = bits, U08, [0:1], \"kPa\", \"% TPS\"\n"
                      "[Constants]\n   endianness = little\n   nPages = 1\n   pageSize = "
                      + n(pageSize + 1) + "\npage = 1\n   algorithm = bits, U08, " + n(pageSize)
                      + ", [0:0], \"Speed Density\", \"Alpha-N\"\n";
    text.reserve(kWideFields * 80);
    for (int i = 0; i < kWideFields; ++i) {
        const QByteArray units = i % 100 == 0 ? "{ bitStringValue(algorithmUnits, algorithm) }" : "\"ms\"";
        if (shape == Shape::EmptyArrays)
            text += "   f" + n(i) + " = array, U08, " + n(i % pageSize) + ", [0], " + units + ", 0.1, 0, 0, 25.5, 1\n";
        else
            text += "   f" + n(i) + " = scalar, U08, " + n(i % pageSize) + ", " + units + ", 0.1, 0, 0, 25.5, 1\n";
    }
    return text;
}

// ---------------------------------------------------------------------------

// Every bit of every page flipped: each field stores other bytes.
vl::tune::Tune everyFieldChanged(const vl::tune::Tune &tune, const vl::ini::IniFile &definition)
{
    const vl::tune::TuneCodec codec;
    vl::tune::PageImages images = codec.encodePages(tune, definition);
    for (QByteArray &image : images) {
        for (char &byte : image)
            byte = char(~byte);
    }
    vl::tune::Tune changed = tune;
    const vl::tune::Tune decoded = codec.decodePages(images, definition);
    for (const auto &[name, value] : decoded.fields) {
        if (vl::tune::TuneValue *held = changed.fields.find(name)) {
            vl::tune::TuneValue next = value;
            next.units = held->units;
            next.digits = held->digits;
            *held = next;
        }
    }
    // Arrays of no elements hold no bytes: their one number is changed.
    for (auto &[name, value] : changed.fields) {
        if (value.arrayValues && value.arrayValues->isEmpty())
            value.arrayValues = QList<double>{1.0};
    }
    return changed;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An offline project on the generated definition and two MSQ files of its
// tune: "changed.msq" with every field differing, "original.msq" as it is.
struct ImportProject {
    QTemporaryDir home;
    std::unique_ptr<AppController> app;
    QString changed;
    QString original;
    QString error;

    explicit ImportProject(Shape shape)
    {
        const QString given = qEnvironmentVariable("VL_DEFINITION");
        const QString ini = shape == Shape::Shaped && !given.isEmpty() ? given : home.filePath(QStringLiteral("bench.ini"));
        if (ini != given && !writeFile(ini, shape == Shape::Shaped ? shapedDefinition() : wideDefinition(shape))) {
            error = QStringLiteral("the definition was not written");
            return;
        }
        app = std::make_unique<AppController>(home.filePath(QStringLiteral("Velmora")));
        const QString projects = home.filePath(QStringLiteral("projects"));
        QDir().mkpath(projects);
        if (!app->createProject(QStringLiteral("Bench"), projects, QString(), ini,
                                {{QStringLiteral("workOffline"), true}})) {
            error = QStringLiteral("the project was not created");
            return;
        }
        const vl::ini::IniFile &definition = *app->projectManager().definition;
        const vl::tune::Tune &tune = *app->projectManager().tune;
        const vl::tune::MsqBibliography bibliography{QStringLiteral("Bench"), QString(), QString()};
        QByteArray changedText = vl::tune::writeMsq(definition, everyFieldChanged(tune, definition), bibliography);
        // The temperatures of the changed file in the other display unit.
        if (shape == Shape::Shaped)
            changedText.replace("units=\"F\"", "units=\"C\"");
        changed = QDir(projects).filePath(QStringLiteral("changed.msq"));
        original = QDir(projects).filePath(QStringLiteral("original.msq"));
        if (!writeFile(changed, changedText) || !writeFile(original, vl::tune::writeMsq(definition, tune, bibliography)))
            error = QStringLiteral("the tune files were not written");
    }
};

// fields: those the file changes; per_tune_field: the time over every
// field of the tune, which the work grows with.
void setCounters(benchmark::State &state, const ImportProject &project, qsizetype fields)
{
    const qsizetype tuneFields = project.app->projectManager().tune->fields.size();
    state.counters["fields"] = double(fields);
    state.counters["per_tune_field"] = benchmark::Counter(double(tuneFields) * double(state.iterations()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The file previewed: "changed.msq", or with `unchanged` a file of the
// tune as it is, where nothing changes, as when a tuner opens the tune the
// project already holds.
void previewOf(benchmark::State &state, Shape shape, bool unchanged)
{
    ImportProject project(shape);
    if (!project.error.isEmpty()) {
        state.SkipWithError(qPrintable(project.error));
        return;
    }
    qsizetype fields = 0;
    if (shape == Shape::Shaped)
        project.app->previewMsqImport(project.changed);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QVariantMap preview = project.app->previewMsqImport(unchanged ? project.original : project.changed);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!preview.value(QStringLiteral("ok")).toBool()) {
            state.SkipWithError(qPrintable(preview.value(QStringLiteral("error")).toString()));
            return;
        }
        fields = preview.value(QStringLiteral("fields")).toStringList().size();
    }
    setCounters(state, project, fields);
}

void BM_Preview(benchmark::State &state, Shape shape)
{
    previewOf(state, shape, false);
}

void BM_PreviewUnchanged(benchmark::State &state, Shape shape)
{
    previewOf(state, shape, true);
}

// The first preview of a project just opened.
void BM_FirstPreview(benchmark::State &state, Shape shape)
{
    qsizetype fields = 0;
    std::unique_ptr<ImportProject> project;
    for (auto _ : state) {
        state.PauseTiming();
        project.reset();
        project = std::make_unique<ImportProject>(shape);
        if (!project->error.isEmpty()) {
            state.SkipWithError(qPrintable(project->error));
            return;
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const QVariantMap preview = project->app->previewMsqImport(project->changed);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!preview.value(QStringLiteral("ok")).toBool()) {
            state.SkipWithError(qPrintable(preview.value(QStringLiteral("error")).toString()));
            return;
        }
        fields = preview.value(QStringLiteral("fields")).toStringList().size();
    }
    if (project)
        setCounters(state, *project, fields);
}

// The peak growth of the resident set during one steady preview.
void BM_PreviewPeak(benchmark::State &state, Shape shape)
{
    ImportProject project(shape);
    if (!project.error.isEmpty()) {
        state.SkipWithError(qPrintable(project.error));
        return;
    }
    project.app->previewMsqImport(project.changed);
    state.counters["peak_bytes"] = bench::worstPeakGrowth(state, [&] {
        const QVariantMap preview = project.app->previewMsqImport(project.changed);
        state.PauseTiming();
        benchmark::DoNotOptimize(preview);
    });
}

// A setting group switched to another option and back; each switch reads
// the definition under the new choice and carries the page bytes over.
void BM_OptionSwitch(benchmark::State &state, Shape shape)
{
    ImportProject project(shape);
    if (!project.error.isEmpty()) {
        state.SkipWithError(qPrintable(project.error));
        return;
    }
    QString group;
    QStringList options; // the selected one first
    for (const QVariant &entry : project.app->configurationSettings()) {
        const QVariantMap record = entry.toMap();
        const QVariantList offered = record.value(QStringLiteral("options")).toList();
        if (offered.size() < 2)
            continue;
        group = record.value(QStringLiteral("name")).toString();
        const QString selected = record.value(QStringLiteral("selected")).toString();
        options = {selected};
        for (const QVariant &option : offered) {
            const QString name = option.toMap().value(QStringLiteral("name")).toString();
            if (name != selected) {
                options.append(name);
                break;
            }
        }
        break;
    }
    if (options.size() < 2) {
        state.SkipWithError("the definition offers no setting group with a choice");
        return;
    }
    int next = 1;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QString error = project.app->applyConfigurationSettings({{group, options[next]}});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        next = 1 - next;
    }
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_Import(benchmark::State &state, Shape shape)
{
    ImportProject project(shape);
    if (!project.error.isEmpty()) {
        state.SkipWithError(qPrintable(project.error));
        return;
    }
    bool forward = true;
    qsizetype fields = 0;
    double cpu = 0;
    for (auto _ : state) {
        const QString path = forward ? project.changed : project.original;
        state.PauseTiming();
        const QStringList names = project.app->previewMsqImport(path).value(QStringLiteral("fields")).toStringList();
        state.ResumeTiming();
        QElapsedTimer clock;
        const double cpuBefore = processCpuSeconds();
        clock.start();
        const bool ok = project.app->applyMsqImport(path, names, false);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        cpu += processCpuSeconds() - cpuBefore;
        if (!ok) {
            state.SkipWithError(qPrintable(project.app->statusMessage()));
            return;
        }
        fields = names.size();
        forward = !forward;
    }
    setCounters(state, project, fields);
    // The processor time of every thread, beside the time the user waits.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / double(state.iterations()));
}

void BM_Compare(benchmark::State &state, Shape shape)
{
    ImportProject project(shape);
    if (!project.error.isEmpty()) {
        state.SkipWithError(qPrintable(project.error));
        return;
    }
    if (shape == Shape::Shaped)
        project.app->compareTuneSources(project.original, project.changed);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QString error = project.app->compareTuneSources(project.original, project.changed);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    setCounters(state, project, project.app->tuneCompare()->fieldCount());
}

BENCHMARK_CAPTURE(BM_Preview, shaped, Shape::Shaped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PreviewUnchanged, shaped, Shape::Shaped)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FirstPreview, shaped, Shape::Shaped)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_PreviewPeak, shaped, Shape::Shaped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_OptionSwitch, shaped, Shape::Shaped)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Import, shaped, Shape::Shaped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_Compare, shaped, Shape::Shaped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_Preview, own_bytes, Shape::OwnBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Import, own_bytes, Shape::OwnBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Compare, own_bytes, Shape::OwnBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Preview, shared_bytes, Shape::SharedBytes)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Import, shared_bytes, Shape::SharedBytes)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Compare, shared_bytes, Shape::SharedBytes)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Preview, empty_arrays, Shape::EmptyArrays)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Import, empty_arrays, Shape::EmptyArrays)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Compare, empty_arrays, Shape::EmptyArrays)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
