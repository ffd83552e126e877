// The 3-D surface view of a 32 x 32 table offscreen: from an edit to the
// frame that shows it (the record re-read and the surface repainted), and
// from a move of the live point to the frame with the crosshair moved. The
// view is given an editor object of its own that answers the surface record
// of a smooth 32 x 32 table, so the figures are the view's alone.
//
//   build/bench/bench_surfaceview

#include "appcontroller/ProgramServices.h"
#include "ViewBench.h"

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
#include <memory>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {


const QByteArray kScene = R"(
import QtQuick
import Velmora.App

Item {
    width: 1000
    height: 700

    QtObject {
        id: table
        property int revision: 0
        property real traceRowPosition: 8.25
        property real traceColPosition: 12.5
        property var model: null
        signal tableChanged()
        signal undoChanged()
        signal selectionChanged()
        signal colormapChanged()
        signal traceChanged()
        signal trailChanged()

        function surfaceData() {
            const n = 32
            const z = [], labels = [], x = [], y = [], legend = []
            for (let i = 0; i < n; ++i) {
                x.push(500 + 250 * i)
                y.push(10 + 8 * i)
            }
            let lo = Infinity, hi = -Infinity
            for (let r = 0; r < n; ++r) {
                for (let c = 0; c < n; ++c) {
                    const v = 40 + 30 * Math.sin(r / 6) * Math.cos(c / 7) + r + c + (r === 10 && c === 10 ? revision : 0)
                    z.push(v)
                    labels.push(v.toFixed(1))
                    lo = Math.min(lo, v)
                    hi = Math.max(hi, v)
                }
            }
            for (let i = 0; i < 64; ++i)
                legend.push(Qt.hsla(0.66 * (1 - i / 63), 0.9, 0.5, 1).toString())
            return { rows: n, cols: n, z: z, x: x, y: y, labels: labels, zMin: lo, zMax: hi,
                     xDigits: 0, yDigits: 0, zDigits: 1, legend: legend, selected: [33, 34, 65],
                     cursor: 330, edited: [330], raised: [330], xLabel: "RPM", yLabel: "Load" }
        }
        function isSelected(row, col) { return false }
        function traceTrail() {
            return [{ row: 6, col: 9, age: 0.8 }, { row: 7, col: 11, age: 0.4 }, { row: 8.25, col: 12.5, age: 0 }]
        }
    }

    Surface3DView {
        objectName: "surface"
        anchors.fill: parent
        editor: table
    }
}
)";

// The surface view in a shown window, with its editor object.
struct Scene {
    QTemporaryDir home;
    ProgramServices services{bench::viewOptions(home)};
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow window;
    QObject *editor = nullptr;

    bool show()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        services.exposeTo(engine.rootContext());
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/SurfaceScene.qml")));
        root.reset(component.create());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        if (!item)
            return false;
        window.resize(1000, 700);
        item->setParentItem(window.contentItem());
        window.show();
        auto *surface = item->findChild<QQuickItem *>(QStringLiteral("surface"));
        editor = surface ? surface->property("editor").value<QObject *>() : nullptr;
        return editor && bench::waitForFrame(&window) && bench::waitForFrame(&window);
    }
};

void BM_SurfaceRepaintAfterEdit(benchmark::State &state)
{
    Scene scene;
    if (!scene.show()) {
        state.SkipWithError("the surface view did not show");
        return;
    }
    int revision = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        scene.editor->setProperty("revision", ++revision);
        QMetaObject::invokeMethod(scene.editor, "undoChanged");
        if (!bench::waitForFrame(&scene.window)) {
            state.SkipWithError("no frame after the edit");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_SurfaceRepaintAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_SurfaceLiveCrosshair(benchmark::State &state)
{
    Scene scene;
    if (!scene.show()) {
        state.SkipWithError("the surface view did not show");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        ++step;
        scene.editor->setProperty("traceRowPosition", 4 + (step % 20) * 1.1);
        scene.editor->setProperty("traceColPosition", 6 + (step % 17) * 1.3);
        QMetaObject::invokeMethod(scene.editor, "traceChanged");
        if (!bench::waitForFrame(&scene.window)) {
            state.SkipWithError("no frame after the live point moved");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_SurfaceLiveCrosshair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // The offscreen platform holds every update request back by an idle time
    // (5 ms unless set), a pacing of its own that a screen's refresh takes
    // over in the program. Timing the repaint, not the pacing, needs it off.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
