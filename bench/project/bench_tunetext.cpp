// The text of the tune document alone, on the projects of BenchProjects.h
// (the rest of their open and save is in bench_projectfiles).

#include "BenchProjects.h"

#include "project/KeptTuneText.h"
#include "project/ProjectManager.h"
#include "project/TuneDocument.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
