// The program's own open and save of a project, through the application
// controller as the window's Open and Save reach it, on the projects of
// BenchProjects.h; the save beside one write, fsync and rename of its bytes
// is in bench_projectfiles.

#include "BenchProjects.h"

#include "appcontroller/AppController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

using namespace bench;

void BM_WindowOpen(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    QTemporaryDir home;
    AppController app(home.filePath(QStringLiteral("Velmora")));
    for (auto _ : state) {
        if (!app.openProject(project.projectPath)) {
            state.SkipWithError("the project did not open");
            return;
        }
        state.PauseTiming();
        app.closeProject();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(kindLabel(int(state.range(0))));
}
BENCHMARK(BM_WindowOpen)->Arg(WideUnchanged)->Arg(WideAllChosen)->Arg(RealDefinition)->Unit(benchmark::kMillisecond);

void BM_WindowSave(benchmark::State &state)
{
    BenchProject &project = projectOf(int(state.range(0)));
    if (!madeOrSkipped(state, project))
        return;
    QTemporaryDir home;
    AppController app(home.filePath(QStringLiteral("Velmora")));
    if (!app.openProject(project.projectPath)) {
        state.SkipWithError("the project did not open");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.projectManager().setValue(project.firstField, 0, double(++step % 2));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        app.saveProject();
    }
    state.SetLabel(kindLabel(int(state.range(0))));
    app.closeProject();
}
BENCHMARK(BM_WindowSave)->Arg(WideUnchanged)->Arg(WideAllChosen)->Arg(RealDefinition)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
