// The primecal plug-in's data path: loading a data folder with a 5 MB
// parts.json and 50 engine tables files (goal: under 200 ms), loading a
// catalogue whose engines are all zeros, 2 MB and 8 MB (goal: 2 MB under
// 300 ms, with its issues bounded to 101 entries), and building
// the plan of every mapped generic key against a tune with 24 x 24 tables
// (goal: under 5 ms).

#include "catalog/BuiltinFiles.h"
#include "catalog/CatalogWriters.h"
#include "catalog/DataFiles.h"
#include "json/JsonWriter.h"
#include "mappings/GenericKeys.h"
#include "mappings/GenericValues.h"
#include "mappings/Mapping.h"
#include "plugin/KeyTitles.h"
#include "plugin/Plan.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace vl::primecal;
namespace fs = std::filesystem;

namespace {

// Each value is computed from its index rather than by adding the step again and again, so
// rounding errors do not build up along the ramp. ramp(8, 6, 2) gives 6, 8 and so on up to 20; a
// count of 0 gives an empty vector. The bins of table(), both sides of curve() and the axis fields
// of tuneFields() come from here.
std::vector<double> ramp(std::size_t count, double start, double step)
{
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(start + step * double(i));
    return values;
}

// The step divides the span by the count, not by the count less one, so the last bin stops one
// step short of the span's end: 24 columns step by 312.5 from 500 to 7687.5, not to 8000. Every
// cell holds the same value.
Table table(std::size_t columns, std::size_t rows, double value)
{
    return Table{ramp(columns, 500, 7500.0 / double(columns)), ramp(rows, 20, 200.0 / double(rows)),
                 std::vector<double>(columns * rows, value)};
}

// Eight points have seven gaps, hence the division by 7, which makes the last point land on the
// high end. curve(6, 20, 1.8, 0.4) runs over 6, 8 to 20 while its values fall by 0.2 a point.
Curve curve(double low, double high, double y0, double y1)
{
    return Curve{ramp(8, low, (high - low) / 7), ramp(8, y0, (y1 - y0) / 7)};
}

// A template, because it relies only on the members the part types share by name. The index keeps
// ids and part numbers distinct within a category, while makers repeat after 40 parts; the long
// name and the 120-character description supply much of the file's bulk.
template<typename Part>
void describe(Part &part, std::string const &id, int i)
{
    part.id = id + "-" + std::to_string(i);
    part.name = "Part " + std::to_string(i) + " of a long and descriptive catalogue name";
    part.description = std::string(120, 'd');
    part.manufacturer = "Maker " + std::to_string(i % 40);
    part.partNumbers = {"PN-" + std::to_string(i), "ALT-" + std::to_string(i)};
}

// About 5 MB of parts in every category.
Parts bigCatalogue()
{
    Parts parts;
    // Each pass adds one part to each of the seven categories, 11,200 parts in all.
    for (int i = 0; i < 1600; ++i) {
        Engine engine;
        describe(engine, "engine", i);
        engine.make = "Make";
        engine.displacementCc = 1998;
        engine.cylinders = 4;
        engine.compressionRatio = 10.5;
        engine.firingOrder = "1-3-4-2";
        // Must stay within the 50 tables files DataFolder writes, engine-0 to engine-49. Engine 57
        // refers to engine-7, so 32 engines share each file.
        engine.tables = "engine-" + std::to_string(i % 50);
        parts.engines.push_back(engine);
        Injector injector;
        describe(injector, "injector", i);
        injector.flowCcMin = 440;
        injector.ratedPressureKpa = 300;
        injector.deadTime = curve(6, 20, 1.8, 0.4);
        parts.injectors.push_back(injector);
        Coil coil;
        describe(coil, "coil", i);
        coil.type = "cop";
        coil.dwell = curve(6, 20, 6, 2);
        parts.coils.push_back(coil);
        Throttle throttle;
        describe(throttle, "throttle", i);
        throttle.type = "dbw";
        throttle.boreMm = 60;
        throttle.etbP = 1;
        parts.throttles.push_back(throttle);
        MapSensor sensor;
        describe(sensor, "map", i);
        sensor.inputType = "analog";
        sensor.lowV = 0.5;
        sensor.highV = 4.5;
        sensor.lowKpa = 10;
        sensor.highKpa = 250;
        parts.mapSensors.push_back(sensor);
        Trigger trigger;
        describe(trigger, "trigger", i);
        trigger.pattern = "toothed";
        trigger.totalTeeth = 60;
        trigger.missingTeeth = 2;
        parts.triggers.push_back(trigger);
        TempSensor temp;
        describe(temp, "temp", i);
        temp.points = {{{-20, 28680}, {20, 3520}, {80, 332}}};
        parts.tempSensors.push_back(temp);
    }
    return parts;
}

EngineTables engineTables(std::string const &id)
{
    EngineTables tables;
    tables.id = id;
    tables.tables["ve"] = table(24, 24, 85.5);
    tables.tables["ignition"] = table(24, 24, 22.25);
    tables.tables["lambda"] = table(24, 24, 0.95);
    tables.curves["idleRpm"] = curve(-20, 100, 1400, 800);
    return tables;
}

// Creates the parent folders first, since the stream would not; folders that exist already are
// left as they are. The stream is a temporary, so the file is flushed and closed when the
// statement ends, before anything reads it.
void writeText(fs::path const &path, std::string const &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Owns a folder on disk for as long as the object lives: the constructor writes all the files and
// the destructor deletes the whole tree. The random number in the name keeps runs at the same time
// out of each other's folder.
class DataFolder
{
public:
    DataFolder()
    {
        std::random_device random;
        m_root = fs::temp_directory_path() / ("bench-primecal-" + std::to_string(random()));
        writeText(m_root / "parts.json", json::serialize(partsToJson(bigCatalogue())));
        for (int i = 0; i < 50; ++i) {
            std::string const id = "engine-" + std::to_string(i);
            writeText(m_root / "tables" / (id + ".json"), json::serialize(tablesToJson(engineTables(id))));
        }
    }
    ~DataFolder() { fs::remove_all(m_root); }
    fs::path const &root() const { return m_root; }

private:
    fs::path m_root;
};

void BM_LoadDataFolder(benchmark::State &state)
{
    // Made before the loop, so generating and writing the files is not timed.
    DataFolder const folder;
    state.counters["partsBytes"] = double(fs::file_size(folder.root() / "parts.json"));
    for (auto _ : state) {
        // Fresh for each pass, so issues of one load cannot add to the next. Both objects are also
        // destroyed inside the pass, which puts their release in the measured time.
        std::vector<Issue> issues;
        DataSet data = loadDataSet(folder.root(), issues);
        // A load that gave up early would look fast, so one with issues or without all 50 tables
        // is reported as an error instead.
        if (!issues.empty() || data.tables.size() != 50)
            state.SkipWithError("the data folder did not load cleanly");
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_LoadDataFolder)->Unit(benchmark::kMillisecond);

void BM_LoadCatalogueOfZeros(benchmark::State &state)
{
    std::string text = "{\"schema\": 1, \"throttles\": [], \"mapSensors\": [], \"injectors\": [], \"coils\": [],"
                       " \"triggers\": [], \"tempSensors\": [], \"engines\": [0";
    // The list opens with one 0, so each added ",0" keeps the JSON valid. The argument counts
    // millions of bytes: 2 stops at 2,000,000 or one byte more, close to a million entries.
    while (text.size() < std::size_t(state.range(0)) * 1000 * 1000)
        text += ",0";
    text += "]}";
    // Held in memory, so this case measures no disk reads, unlike BM_LoadDataFolder.
    FileMap const files{{"parts.json", text}};
    std::size_t entries = 0;
    for (auto _ : state) {
        std::vector<Issue> issues;
        DataSet data = loadDataSet(files, issues);
        entries = issues.size();
        benchmark::DoNotOptimize(data);
    }
    state.counters["file_MB"] = double(text.size()) / 1e6;
    state.counters["issues"] = double(entries);
}
BENCHMARK(BM_LoadCatalogueOfZeros)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

// Shapes a tune field to suit the kind of key mapped to it. The values must number columns times
// rows: 576 for a table, and for a curve 16, or 128 when the entry names an axis to run along. A
// plain number keeps the default info and gets one value.
FieldState fieldState(MapEntry const &entry, GenericKey::Kind kind)
{
    FieldState state;
    if (kind == GenericKey::Kind::Table) {
        state.info.kind = 2;
        state.info.columns = 24;
        state.info.rows = 24;
        state.values.assign(576, 1);
    } else if (kind == GenericKey::Kind::Curve) {
        state.info.kind = 2;
        state.info.columns = 16;
        state.info.rows = entry.along.empty() ? 1 : 8;
        state.values.assign(std::size_t(state.info.columns * state.info.rows), 1);
    } else if (kind == GenericKey::Kind::Label) {
        state.info.kind = 1;
        for (auto const &[word, text] : entry.labels)
            state.info.options.push_back(text);
        // The text everyValue() gives label keys, added so that the field offers it even where the
        // entry's own labels do not.
        state.info.options.push_back("1-3-4-2");
        state.values = {0};
    } else {
        state.values = {0};
    }
    return state;
}

// The tune side of the rusEFI mapping: every field it names, tables of
// 24 x 24 on bins that differ from the engine's, 1-D axis fields of the
// sizes their fields need.
std::map<std::string, FieldState> tuneFields(Mapping const &mapping)
{
    std::map<std::string, FieldState> fields;
    for (auto const &constant : mapping.constants) {
        FieldState state;
        state.info.kind = 1;
        // Every constant of the mapping must hold text, as std::get throws for another type.
        state.info.options = {std::get<std::string>(constant.value)};
        state.values = {1};
        fields[constant.field] = state;
    }
    for (auto const &[key, entry] : mapping.values) {
        // A key may be listed without an entry; it has no field to make.
        if (!entry)
            continue;
        // The result is used directly, so every key in the mapping must be a known generic key.
        GenericKey::Kind const kind = findGenericKey(key)->kind;
        FieldState const state = fieldState(*entry, kind);
        fields[entry->field] = state;
        // A curve that runs along y has its points on the rows, so its x field needs 8 values, not
        // 16: 600 to 6725 in steps of 875.
        std::int32_t const xCount = entry->along == "y" ? state.info.rows : state.info.columns;
        if (!entry->x.empty())
            fields[entry->x] = FieldState{{2, xCount, 1}, ramp(std::size_t(xCount), 600, 7000.0 / xCount), false, 0};
        if (!entry->y.empty())
            fields[entry->y] = FieldState{{2, state.info.rows, 1}, ramp(std::size_t(state.info.rows), 25, 8), false, 0};
    }
    return fields;
}

// Gives every generic key a value of its kind. Tables are 16 x 16 and curves have 8 points,
// against 24 x 24 and 16 columns in tuneFields(), so the two sides differ in size as well as in
// bins.
GenericValues everyValue()
{
    GenericValues values;
    for (auto const &key : genericKeys()) {
        switch (key.kind) {
        case GenericKey::Kind::Number: values[key.key] = 1.0; break;
        case GenericKey::Kind::Label: values[key.key] = std::string("1-3-4-2"); break;
        case GenericKey::Kind::Curve: values[key.key] = curve(-20, 100, 3, 1); break;
        case GenericKey::Kind::Table: values[key.key] = table(16, 16, 5.0); break;
        }
    }
    // These four must follow the loop, whose values they replace.
    values["air.aspiration"] = std::string("turbo");
    values["fuel.regulator"] = std::string("returnless");
    values["coil.type"] = std::string("cop");
    values["trigger.pattern"] = std::string("toothed");
    return values;
}

void BM_BuildPlanEveryKey(benchmark::State &state)
{
    std::vector<Issue> issues;
    std::vector<Mapping> const mappings = loadMappings(builtinFiles(), issues);
    // The built-in files must hold a mapping that matches this signature, since the result is
    // dereferenced at once.
    Mapping const &rusefi = *findMapping(mappings, "rusEFI master");
    GenericValues const values = everyValue();
    std::map<std::string, FieldState> const fields = tuneFields(rusefi);
    // An extra plan built outside the loop only for the counters; the inputs are const, so the
    // timed plans start from the same data.
    Plan const check = buildPlan(values, rusefi, fields);
    state.counters["cells"] = double(check.cells.size());
    state.counters["issues"] = double(check.issues.size());
    for (auto _ : state) {
        Plan plan = buildPlan(values, rusefi, fields);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_BuildPlanEveryKey)->Unit(benchmark::kMillisecond);

} // namespace

// Stands outside the unnamed namespace because it defines main(), which must be global to be the
// program's entry point.
BENCHMARK_MAIN();
