// The high-speed loggers page offscreen at 1280 x 800 (software renderer)
// with the demo definition's composite logger: its eight lanes over a frame
// of 50,000 entries in which every channel changes often. One zoom step at a
// time, from the change until the repainted frame is drawn (goal < 16 ms).
//
//   build/bench/bench_toothloggerview

#include "toothlogger/ToothLanePlot.h"
#include "toothlogger/ToothLoggerController.h"

#include "CompositeFrames.h"
#include "ViewBench.h"

#include "ini/IniParser.h"

#include <benchmark/benchmark.h>

#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

void collectLanes(QQuickItem *item, QList<ToothLanePlot *> &lanes)
{
    if (auto *lane = qobject_cast<ToothLanePlot *>(item))
        lanes.append(lane);
    for (QQuickItem *child : item->childItems())
        collectLanes(child, lanes);
}

void zoomedLaneRepaint(benchmark::State &state)
{
    bench::ViewScene scene;
    const vl::ini::IniFile definition = vl::ini::IniParser().parse(QStringLiteral(VL_DEMO_DEFINITION));
    ToothLoggerController &logger = *scene.services.app.toothLogger();
    logger.setDefinition(&definition);
    if (!scene.showScene("import QtQuick\nimport Velmora.App\nToothLoggerView { laneHeight: 56 }\n",
                         QUrl(QStringLiteral("qrc:/bench/ToothLoggerScene.qml")), {1280, 800})) {
        state.SkipWithError(qPrintable(scene.error));
        return;
    }
    logger.captureState(true, QStringLiteral("bench"));
    logger.receiveFrame(compositeFrame(50000, true));
    logger.captureState(false, QStringLiteral("bench"));
    QQuickItem *view = scene.view();
    view->setProperty("scroll", 0.37);
    if (!bench::waitForUpdatedFrame(&scene.window)) {
        state.SkipWithError("no frame");
        return;
    }
    QList<ToothLanePlot *> lanes;
    collectLanes(view, lanes);
    double zoom = 4;
    for (auto _ : state) {
        zoom = zoom == 4 ? 5 : 4;
        view->setProperty("zoom", zoom);
        if (!bench::waitForFrame(&scene.window))
            state.SkipWithError("no frame");
    }
    qsizetype points = 0;
    qsizetype rects = 0;
    for (const ToothLanePlot *lane : lanes) {
        points += lane->paintedPoints();
        rects += lane->paintedRects();
    }
    state.counters["lanes"] = double(lanes.size());
    state.counters["points"] = double(points);
    state.counters["rects"] = double(rects);
    logger.setDefinition(nullptr);
}

} // namespace

BENCHMARK(zoomedLaneRepaint)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::Software);
}
