// Opening a dialog view offscreen, from the dialog id to the first frame
// that shows it: the largest dialog of a definition (the one whose tree has
// the most nodes), and the 500-pin generated pinout report, which builds
// only the rows near its viewport. VL_DEFINITION names the definition by an
// absolute path; without it the real definition beside the repository is
// used.
//
//   VL_DEFINITION=/abs/path.ini build/bench/bench_dialogviews

#include "appcontroller/ProgramServices.h"
#include "dialogs/DialogController.h"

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

constexpr int kFrameTimeoutMs = 10000;

ProgramOptions optionsFor(const QTemporaryDir &home)
{
    ProgramOptions options;
    options.dataDir = QDir(home.path()).filePath(QStringLiteral("Velmora"));
    options.applicationDir = QCoreApplication::applicationDirPath();
    options.telemetryEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/telemetry"));
    return options;
}

bool waitForFrame(QQuickWindow *window)
{
    QEventLoop loop;
    bool swapped = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    window->update();
    QTimer::singleShot(kFrameTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

int nodeCount(const QVariantMap &node)
{
    int count = 1;
    for (const QVariant &item : node.value(QStringLiteral("items")).toList())
        count += nodeCount(item.toMap());
    return count;
}

// A project of the definition, offline, and one dialog view in a window.
struct Scene {
    QTemporaryDir home;
    QTemporaryDir projects;
    ProgramServices services{optionsFor(home)};
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow window;
    QString error;

    QQuickItem *view() const { return qobject_cast<QQuickItem *>(root.get()); }

    bool open(const QString &definition)
    {
        if (!services.app.createProject(QStringLiteral("Bench"), projects.path(), {}, definition,
                                        {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                         {QStringLiteral("workOffline"), true}})) {
            error = QStringLiteral("cannot open a project of ") + definition;
            return false;
        }
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        services.exposeTo(engine.rootContext());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velmora.App\nDialogView {}\n",
                          QUrl(QStringLiteral("qrc:/bench/DialogScene.qml")));
        root.reset(component.create());
        if (!view()) {
            error = component.errorString();
            return false;
        }
        window.resize(1000, 800);
        view()->setParentItem(window.contentItem());
        view()->setSize(QSizeF(1000, 800));
        window.show();
        return waitForFrame(&window);
    }

    // Shows the dialog and waits for its frame; the time it took in seconds.
    double show(const QString &id)
    {
        const auto started = std::chrono::steady_clock::now();
        view()->setProperty("dialogId", id);
        if (!waitForFrame(&window))
            return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
};

QString chosenDefinition()
{
    const QString given = qEnvironmentVariable("VL_DEFINITION");
    return given.isEmpty() ? QStringLiteral(VL_REAL_DEFINITION) : given;
}

void BM_OpenLargestDialog(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(chosenDefinition())) {
        state.SkipWithError(qPrintable(scene.error));
        return;
    }
    const vl::ini::IniFile &ini = *scene.services.app.projectManager().definition;
    QString largest;
    int most = 0;
    for (qsizetype i = 0; i < ini.Dialogs.size(); ++i) {
        const int nodes = nodeCount(scene.services.app.dialogs()->buildDialog(ini.Dialogs.at(i).first));
        if (nodes > most) {
            most = nodes;
            largest = ini.Dialogs.at(i).first;
        }
    }
    for (auto _ : state) {
        const double first = scene.show(largest);
        const double away = first >= 0 ? scene.show(QString()) : -1;
        if (first < 0 || away < 0) {
            state.SkipWithError("no frame after the dialog was opened");
            break;
        }
        state.SetIterationTime(first);
    }
    state.SetLabel(largest.toStdString());
    state.counters["nodes"] = most;
}
BENCHMARK(BM_OpenLargestDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenPinoutReport(benchmark::State &state)
{
    Scene scene;
    if (!scene.open(QStringLiteral(VL_PINOUT_FIXTURE))) {
        state.SkipWithError(qPrintable(scene.error));
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        const double first = scene.show(QStringLiteral("generatedPinout"));
        QQuickItem *report = scene.view()->findChild<QQuickItem *>(QStringLiteral("dialogRegion:generatedPinout"));
        rows = report ? report->property("constructedRows").toInt() : -1;
        if (first < 0 || scene.show(QString()) < 0) {
            state.SkipWithError("no frame after the report was opened");
            break;
        }
        state.SetIterationTime(first);
    }
    state.counters["rowsBuilt"] = rows;
    const auto started = std::chrono::steady_clock::now();
    const QVariantMap tree = scene.services.app.dialogs()->buildDialog(QStringLiteral("generatedPinout"));
    state.counters["treeMs"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    state.counters["treeNodes"] = nodeCount(tree);
}
BENCHMARK(BM_OpenPinoutReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
