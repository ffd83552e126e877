// The datalog graph offscreen: one graph of four traces over a million
// visible records at 1920 pixel columns, from a zoom or pan step to the
// frame that shows it (the traces reduced by the controller, handed to the
// view and painted). The graph's 25 ms reload debounce is not counted: each
// step calls the graph's reload itself, and the debounced reload that the
// step also schedules runs outside the timed part.
//
//   build/bench/bench_datalog_graph

#include "appcontroller/AppController.h"
#include "appcontroller/ProgramServices.h"
#include "ViewBench.h"
#include "datalog/DatalogController.h"
#include "mlg/MlgWriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

constexpr int kRecords = 1200000;
// A plot of 1920 pixel columns: the graph's 8 px margins and the plot's own
// 8 px on each side.
constexpr int kGraphWidth = 1920 + 32;

const QByteArray kScene = R"(
import QtQuick
import Velmora.App

DatalogGraph {
    graphIndex: 0
    width: )" + QByteArray::number(kGraphWidth) + R"(
    height: 320
}
)";

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Four traces of different shapes, 1 ms apart.
QString writeLog(const QString &folder)
{
    QList<vl::mlg::MlgField> fields(5);
    for (int i = 0; i < 5; ++i) {
        fields[i].dataType = 7;
        fields[i].digits = 1;
        fields[i].name = i == 0 ? QStringLiteral("Time") : QStringLiteral("T%1").arg(i);
    }
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(1, QString());
    for (int r = 0; r < kRecords; ++r)
        writer.appendRecord(r, {r * 0.001, std::sin(r * 0.01), double(r % 77), r * 0.5, double(r & 1)});
    const QString path = folder + QStringLiteral("/million.mlg");
    writer.save(path);
    return path;
}

struct Scene {
    QTemporaryDir home;
    ProgramServices services{bench::viewOptions(home)};
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow window;
    QQuickItem *graph = nullptr;

    DatalogController &datalog() { return *services.app.datalog(); }

    bool show()
    {
        const QString path = writeLog(home.path());
        datalog().openLog(path);
        while (datalog().busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (datalog().recordCount() != kRecords)
            return false;
        for (int slot = 0; slot < 4; ++slot)
            datalog().setGraphSlot(0, slot, slot + 1);
        // A million records in the window, room to pan either way.
        datalog().setRange(100, 1100);

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        services.exposeTo(engine.rootContext());
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/GraphScene.qml")));
        root.reset(component.create());
        graph = qobject_cast<QQuickItem *>(root.get());
        if (!graph)
            return false;
        window.resize(kGraphWidth, 320);
        graph->setParentItem(window.contentItem());
        window.show();
        settle(100);
        return bench::waitForUpdatedFrame(&window);
    }

    // One step: the controller call, then the graph's reload and the frame.
    template <typename Step>
    double timedStep(Step &&step)
    {
        const auto started = std::chrono::steady_clock::now();
        step();
        QMetaObject::invokeMethod(graph, "reload");
        const bool framed = bench::waitForUpdatedFrame(&window);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        settle(40);
        return framed ? seconds : -1;
    }
};

Scene *scene = nullptr;

void BM_DatalogGraphZoomPan(benchmark::State &state)
{
    if (!scene) {
        state.SkipWithError("the datalog graph did not show");
        return;
    }
    const bool zoom = state.range(0) == 0;
    int i = 0;
    for (auto _ : state) {
        const bool forth = (i++ % 2) == 0;
        const double seconds = scene->timedStep([&] {
            if (zoom)
                scene->datalog().zoom(forth ? 1.0001 : 1 / 1.0001, 0.5);
            else
                scene->datalog().pan(forth ? 5 : -5);
        });
        if (seconds < 0) {
            state.SkipWithError("no frame after the step");
            break;
        }
        state.SetIterationTime(seconds);
    }
    const double visible = (scene->datalog().viewEnd() - scene->datalog().viewStart()) * 1000;
    state.counters["records_visible"] = visible;
}
BENCHMARK(BM_DatalogGraphZoomPan)
    ->ArgName("pan")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    auto shown = std::make_unique<Scene>();
    if (shown->show())
        scene = shown.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene = nullptr;
    return 0;
}
