// Plug-in panels offscreen at 1280 x 800 through the program's UI host:
//   - a panel of 500 nodes (labels, fields, check boxes, sliders, buttons in
//     one column) from its definition through opening until its first frame
//     is drawn (goal < 150 ms);
//   - with the "panel" test plug-in in the real worker: a committed slider
//     value until the plug-in's answering patch is drawn (goal < 40 ms).

#include "DetachedSession.h"
#include "ViewBench.h"

#include "appcontroller/ProgramServices.h"
#include "plugins/UiHost.h"

#include <benchmark/benchmark.h>

#include <velmora/plugin.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

// Measures two plug-in panel delays in an offscreen window: definition to first drawn frame, and
// slider commit to drawn answer. Both benchmarks build a Scene, attach a session to its UI host,
// open a panel there and have the scene turn it into a drawn view. The first feeds the host a
// generated definition directly, while the second lets a worker process define the panel and
// answer input. Each reports its own measured time, so set-up and teardown stay out of the
// figures. Everything waits by pumping the Qt event loop.
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

using vl::plugins::PluginSession;
using vl::plugins::UiHost;

namespace {

struct Scene {
    Scene()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The context must hold the services before a PluginPanel is created, since its bindings
        // are evaluated in that context.
        services.exposeTo(engine.rootContext());
        window.resize(1280, 800);
        window.show();
        // The URL gives the inline source a base inside the module's qml folder; the text itself
        // comes from the string.
        component.setData("import QtQuick\nimport Velmora.App\nPluginPanel { }",
                          QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/BenchPanel.qml")));
    }

    UiHost &host() { return services.pluginUi; }

    // The view of an open panel in the window, drawn once.
    std::unique_ptr<QQuickItem> show(QObject *panel)
    {
        // Passing the panel as an initial property sets it before creation completes, so no
        // binding first runs without it.
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(panel)}})));
        if (!view)
            return view;
        // The parent item puts the view into the window's scene but does not own it; the returned
        // pointer does.
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 800));
        bench::waitForUpdatedFrame(&window);
        return view;
    }

    // Members are destroyed in reverse order: window, component and engine go before the services
    // they use, and the folder goes last.
    QTemporaryDir home;
    ProgramServices services{bench::viewOptions(home)};
    QQmlEngine engine;
    QQmlComponent component{&engine};
    QQuickWindow window;
};

QJsonObject nodeOf(int index, const QString &parent)
{
    static const int types[] = {8, 10, 12, 15, 9};
    // Types repeat every five nodes: index 7 gives 7 % 5 = 2, so type 12, which gets a title but
    // no value.
    const int type = types[index % 5];
    QJsonObject props{{"title", QStringLiteral("Node %1").arg(index)}};
    if (type == 8 || type == 10)
        props.insert("value", QStringLiteral("value %1").arg(index));
    return {{"id", QStringLiteral("n%1").arg(index)}, {"parent", parent}, {"type", type}, {"props", props}};
}

QJsonObject panelOf(const QString &id, int nodes)
{
    QJsonArray list{QJsonObject{{"id", "root"}, {"parent", ""}, {"type", 1}, {"props", QJsonObject{}}}};
    // The root counts as a node, so 500 yields the root plus n1 to n499.
    for (int i = 1; i < nodes; ++i)
        list.append(nodeOf(i, QStringLiteral("root")));
    return {{"id", id},           {"title", "Bench"}, {"menu", QString()}, {"flags", 0},
            {"placements", 1},    {"schema", 1},      {"width", 800},      {"height", 600},
            {"minWidth", 200},    {"minHeight", 150}, {"nodes", list}};
}

void BM_Define500NodePanelToFirstFrame(benchmark::State &state)
{
    Scene scene;
    quint32 request = 0;
    int round = 0;
    for (auto _ : state) {
        // A session of its own each time: one session may hold 4096 nodes.
        DetachedSession plugin(QStringLiteral("dev.bench"), VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI);
        scene.host().attachSession(&plugin.session);
        const QString id = QStringLiteral("dev.bench.p%1").arg(++round);
        const QJsonObject definition = panelOf(id, 500);
        QElapsedTimer timer;
        timer.start();
        scene.host().handleUiRequest(&plugin.session, ++request, {{"op", "define"}, {"panel", definition}});
        // No events run between the request and this call, so the definition must already have
        // taken effect when handleUiRequest returns.
        QObject *panel = scene.host().openPanel(id, QString(), 1);
        if (!panel) {
            const QString refusal = QString::fromUtf8(QJsonDocument(plugin.sent.value(plugin.sent.size() - 1).body).toJson());
            state.SkipWithError(("the panel did not open: " + refusal).toStdString().c_str());
            return;
        }
        std::unique_ptr<QQuickItem> view = scene.show(panel);
        // Manual time is in seconds: 150,000,000 ns becomes 0.15.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!view) {
            state.SkipWithError("the panel view was not made");
            return;
        }
        // The view goes before the panel it displays, and pending events are handled here, outside
        // the next round's timing.
        view.reset();
        scene.host().closePanel(panel);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_Define500NodePanelToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SliderCommitToPatchDrawn(benchmark::State &state)
{
    Scene scene;
    PluginSession session;
    scene.host().attachSession(&session);
    if (!session.start(QStringLiteral(VL_BIN_DIR "/velmora-plugin-host"),
                       QStringLiteral(VL_TEST_PLUGIN_DIR "/plugin-panel.json"), true, false)) {
        state.SkipWithError("the worker did not start");
        return;
    }
    QElapsedTimer wait;
    wait.start();
    // Ready alone is not enough, because the panel's definition must also have reached the host.
    // After 10 s the loop gives up and the null check below reports it.
    while ((session.state() != PluginSession::Ready || !scene.host().isDefined(QStringLiteral("dev.velmora.panel.main")))
           && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto *panel = qobject_cast<vl::plugins::UiInstance *>(scene.host().openPanel(QStringLiteral("dev.velmora.panel.main")));
    if (!panel) {
        state.SkipWithError("the panel test plug-in did not define its panel");
        return;
    }
    std::unique_ptr<QQuickItem> view = scene.show(panel);
    vl::plugins::UiNode *echo = panel->node(QStringLiteral("echo"));
    int value = 0;
    for (auto _ : state) {
        // A new number each round keeps the previous answer from matching: "gain=1" cannot satisfy
        // the round that expects "gain=2".
        const QString expected = QStringLiteral("gain=%1").arg(++value);
        QElapsedTimer timer;
        timer.start();
        // Done at the first frame swapped once the patch is in the node.
        bool drawn = false;
        const auto connection = QObject::connect(&scene.window, &QQuickWindow::frameSwapped, [&] {
            drawn = drawn || echo->prop(QStringLiteral("value")).toString() == expected;
        });
        scene.host().input(panel, QStringLiteral("gain"), 3, double(value));
        while (!drawn && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The lambda refers to this round's locals, so it must be disconnected before they go out
        // of scope.
        QObject::disconnect(connection);
        if (echo->prop(QStringLiteral("value")).toString() != expected) {
            state.SkipWithError("no answering patch");
            break;
        }
        // Stay well inside the plug-in's send budget.
        QElapsedTimer pause;
        // The round's time is already recorded, so this pause does not count; events are still
        // handled during it.
        pause.start();
        while (pause.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    view.reset();
    session.stop();
    // Stopping completes through events, so they are pumped until the session reports an end
    // state, for at most 5 s.
    wait.restart();
    while (session.state() != PluginSession::Stopped && session.state() != PluginSession::Failed && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
BENCHMARK(BM_SliderCommitToPatchDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plug-in while constructing the application, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // The style has to be set before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
