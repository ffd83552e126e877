// Ten live graph views of four lines each, streaming at 60 samples per
// second, in an offscreen window: the paint of each graph's traces per frame,
// and the full redraws while streaming. Each frame appends one sample to
// every view through the view's own appendSample, lets every view follow the
// newest sample (as its refresh does) and paints every plot at the window's
// device pixel ratio. Fixed ranges (arg 1) must not redraw in full while
// streaming; autoscaled ranges (arg 0) settle during the warm-up.
//
//   build/bench/bench_livegraphviews            (device pixel ratio 1)
//   build/bench/bench_livegraphviews --dpr=2    (device pixel ratio 2)

#include "appcontroller/ProgramServices.h"
#include "ViewBench.h"
#include "datalog/LiveGraphPlot.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

constexpr int kGraphs = 10;
constexpr double kFrameMs = 1000.0 / 60;

ProgramOptions optionsFor(const QTemporaryDir &home)
{
    ProgramOptions options = bench::viewOptions(home);
    options.selfTest = true;
    return options;
}

QByteArray pageQml(bool fixed)
{
    const QByteArray scale = fixed ? "autoMin: false, autoMax: false" : "autoMin: true, autoMax: true";
    QByteArray lines = "[";
    for (int i = 0; i < 4; ++i)
        lines += "{ channel: 'C" + QByteArray::number(i) + "', available: true, units: '', digits: 2, min: -2, max: 2, "
                 + scale + " },";
    lines += "]";
    return "import QtQuick\nimport Velmora.App\n"
           "Grid { columns: 2; Repeater { model: " + QByteArray::number(kGraphs) + "; LiveGraphView {"
           " width: 520; height: 240; itemData: ({ label: 'Graph ' + index, lines: " + lines + " }) } } }";
}

struct Page {
    QTemporaryDir home;
    ProgramServices services{optionsFor(home)};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QList<QQuickItem *> views;
    QList<LiveGraphPlot *> plots;

    explicit Page(bool fixed)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        services.exposeTo(engine.rootContext());
        QQmlComponent component(&engine);
        component.setData(pageQml(fixed), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/BenchPage.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qWarning().noquote() << component.errorString();
            return;
        }
        window.resize(1060, 1240);
        root->setParentItem(window.contentItem());
        window.show();
        for (int i = 0; i < 50 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QQuickItem *view : root->childItems()) {
            if (auto *plot = view->findChild<LiveGraphPlot *>(QStringLiteral("liveGraphTraces"))) {
                views << view;
                plots << plot;
            }
        }
        QCoreApplication::processEvents();
    }
};

void BM_LiveGraphViewsStreaming(benchmark::State &state)
{
    const bool fixed = state.range(0) != 0;
    Page page(fixed);
    if (page.plots.size() != kGraphs || page.plots.first()->width() < 100) {
        state.SkipWithError("the graphs did not load or lay out");
        return;
    }
    const double dpr = page.window.effectiveDevicePixelRatio();
    const QSizeF size = page.plots.first()->size();
    QImage target(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);

    double t = 1.0e12; // epoch milliseconds, as the views stamp samples
    qint64 paintNs = 0;
    auto frame = [&] {
        t += kFrameMs;
        for (int g = 0; g < kGraphs; ++g) {
            const double phase = g * 0.1;
            const QVariantList values{std::sin(t / 300 + phase), std::cos(t / 500 + phase),
                                      std::sin(t / 70 + phase), 0.5};
            QMetaObject::invokeMethod(page.views[g], "appendSample", Q_ARG(QVariant, t), Q_ARG(QVariant, values));
            page.views[g]->setProperty("revision", page.views[g]->property("revision").toInt() + 1);
        }
        QElapsedTimer timer;
        timer.start();
        for (LiveGraphPlot *plot : std::as_const(page.plots)) {
            QPainter painter(&target);
            plot->paint(&painter);
        }
        return timer.nsecsElapsed();
    };
    for (int i = 0; i < 1200; ++i) // twenty seconds: the ranges settle, the window fills
        frame();
    int redrawsBefore = 0;
    for (LiveGraphPlot *plot : std::as_const(page.plots))
        redrawsBefore += plot->fullRedraws();
    qint64 frames = 0;
    for (auto _ : state) {
        const qint64 ns = frame();
        paintNs += ns;
        ++frames;
        state.SetIterationTime(double(ns) / 1e9);
    }
    int redrawsAfter = 0;
    for (LiveGraphPlot *plot : std::as_const(page.plots))
        redrawsAfter += plot->fullRedraws();
    state.counters["dpr"] = dpr;
    state.counters["paint_us_per_graph"] = frames ? double(paintNs) / 1000.0 / double(frames) / kGraphs : 0;
    state.counters["full_redraws_while_streaming"] = redrawsAfter - redrawsBefore;
}
BENCHMARK(BM_LiveGraphViewsStreaming)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--dpr=2") == 0)
            qputenv("QT_SCALE_FACTOR", "2");
    }
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
