// The text of the tune document alone, on the projects of BenchProjects.h
// (the rest of their open and save is in bench_projectfiles).

#include "BenchProjects.h"

#include "project/KeptTuneText.h"
#include "project/ProjectManager.h"
#include "project/TuneDocument.h"

#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <optional>

namespace {

using namespace bench;

// The text of the tune document alone, as a save that follows a step
// makes it, with the orders kept from the save before.
void BM_TuneText(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    vl::project::ProjectManager manager;
    manager.openProject(project.projectPath);
    vl::project::KeptTuneText orders;
    benchmark::DoNotOptimize(vl::project::tuneToJson(*manager.tune, &orders));
    int step = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.setValue(project.firstField, 0, double(++step % 2));
        state.ResumeTiming();
        bytes = vl::project::tuneToJson(*manager.tune, &orders).size();
    }
    state.counters["tune_bytes"] = double(bytes);
    state.SetLabel(kindLabel(int(state.range(0))));
}
BENCHMARK(BM_TuneText)->Arg(WideUnchanged)->Arg(WideAllChosen)->Arg(RealDefinition)->Unit(benchmark::kMillisecond);

// The tune document read as an open reads it, by the reader of the record
// of choices at the end of the text (the file as a save wrote it) and by
// the JSON reader alone (the same text with one member after the record,
// which the record's own reader leaves to the JSON reader). held_bytes is
// what the tune read holds of the allocator's memory.
enum Reader { RecordReader = 0, JsonReader = 1 };

void BM_ReadTuneText(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    QFile file(QFileInfo(project.projectPath).path() + QLatin1Char('/')
               + QFileInfo(project.projectPath).completeBaseName() + QStringLiteral(".vltune"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the tune file could not be read");
        return;
    }
    QByteArray text = file.readAll();
    if (state.range(1) == JsonReader) {
        const qsizetype end = text.lastIndexOf('}');
        text.insert(end, ",\n  \"benchAfterTheRecord\": 0\n");
    }
    double held = 0;
    qsizetype chosen = 0;
    std::optional<vl::tune::Tune> tune;
    for (auto _ : state) {
        state.PauseTiming();
        tune.reset();
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        tune.emplace(vl::project::tuneFromJson(text));
        state.PauseTiming();
        held = double(mallinfo2().uordblks) - double(before);
        chosen = tune->chosen.size();
        state.ResumeTiming();
    }
    state.counters["held_bytes"] = held;
    state.counters["chosen"] = double(chosen);
    state.counters["tune_bytes"] = double(text.size());
    state.SetLabel(std::string(kindLabel(int(state.range(0))))
                   + (state.range(1) == JsonReader ? ", JSON reader" : ", record reader"));
}
BENCHMARK(BM_ReadTuneText)
    ->ArgsProduct({{WideUnchanged, WideAllChosen, RealDefinition}, {RecordReader, JsonReader}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
