// The AutoTune page offscreen at 1280 x 800 on a 32 x 32 VE table after a
// run: the time from a new grid (the view switching between two learning
// figures) to the next frame drawn, with the one grid item kept and the new
// grid read once. Beside the time to the frame, the process CPU time per new
// grid, which a loaded machine does not inflate as much.
//
//   build/bench/bench_autotune_view

#include "AutoTuneBenchProject.h"
#include "ViewBench.h"

#include "autotune/AutoTuneController.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// A replayed sweep over the table, lean and rich in turn, so that every
// learning figure the grid shows has values to draw.
void learn(AutoTuneController &tune)
{
    tune.startSession(true, 0);
    for (int k = 0; k < 60000; ++k) {
        const double t = k * 0.01;
        const double rpm = 700 + std::fmod(t * 150, 7000);
        const double map = 20 + 100 * (1 + std::sin(t / 40));
        tune.applySample({{"RPMValue", rpm}, {"MAPValue", map}, {"TPS", 30}, {"coolant", 90},
                          {"AFRValue", 14.7 + 0.8 * std::sin(t / 3)}, {"AFRTarget", 14.7}, {"battery", 13.8}},
                         t);
    }
    tune.stop();
}

void BM_AutoTuneViewNewGrid(benchmark::State &state)
{
    const QTemporaryDir home;
    const QTemporaryDir projects;
    ProgramServices services(bench::viewOptions(home));
    if (!bench::openAutoTuneProject(services.app, projects)) {
        state.SkipWithError("the project did not open");
        return;
    }
    AutoTuneController &tune = *services.app.autoTune();
    tune.loadProject();
    learn(tune);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    services.exposeTo(engine.rootContext());
    QQuickWindow window;
    window.resize(1280, 800);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Velmora.App\nAutoTuneView { width: 1280; height: 800 }",
                      QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/BenchView.qml")));
    auto *view = qobject_cast<QQuickItem *>(component.create(engine.rootContext()));
    if (!view) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    view->setParentItem(window.contentItem());
    window.show();
    tune.setMode(5);
    if (!bench::waitForUpdatedFrame(&window)) {
        state.SkipWithError("no frame");
        return;
    }
    QQuickItem *grid = findItem(view, QStringLiteral("autoTuneGrid"));
    if (!grid || grid->property("rowCount").toInt() != 32 || grid->property("columnCount").toInt() != 32) {
        state.SkipWithError("the learning grid has no 32 x 32 cells");
        return;
    }
    const int reads = grid->property("gridReads").toInt();

    int mode = 5;
    double cpu = 0;
    for (auto _ : state) {
        mode = mode == 5 ? 3 : 5; // change in percent, then the weights
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = processCpuSeconds();
        tune.setMode(mode);
        if (!bench::waitForFrame(&window)) {
            state.SkipWithError("no frame after a new grid");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        cpu += processCpuSeconds() - cpuStarted;
    }
    if (findItem(view, QStringLiteral("autoTuneGrid")) != grid
        || grid->property("gridReads").toInt() < reads + int(state.iterations()))
        state.SkipWithError("the grid was made again or not read once per new grid");
    state.counters["cpuMsPerGrid"] = 1000 * cpu / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["corrections"] = tune.engine().totalCorrections;
    delete view;
}
BENCHMARK(BM_AutoTuneViewNewGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
