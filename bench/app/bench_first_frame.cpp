// Start of the graphical program to the first frame of its main window with
// the demonstration project open on the simulated ECU, offscreen: the root
// objects, the view engine, the main window and the normal start that opens
// the last project, until the window has shown its first frame. The project
// is made once, as scripts/run makes it; each iteration starts afresh.
//
//   build/bench/bench_first_frame

#include "appcontroller/ProgramServices.h"

#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

constexpr int kFrameTimeoutMs = 10000;

// A data directory whose settings open the demonstration project, created
// there with the simulated ECU, at start.
class DemoHome
{
public:
    DemoHome()
    {
        QDir().mkpath(dataDir());
        {
            AppController app(dataDir());
            app.createProject(QStringLiteral("Demo"), m_home.filePath(QStringLiteral("projects")), QString(),
                              QStringLiteral(VL_DEMO_INI), {{QStringLiteral("protocol"), QStringLiteral("Mock")}});
            app.closeProject();
        }
        QFile settings(QDir(dataDir()).filePath(QStringLiteral("settings.json")));
        if (settings.open(QIODevice::WriteOnly))
            settings.write(R"({"FirstRunComplete": true, "AutoOpenLastProject": true})");
    }

    QString dataDir() const { return m_home.filePath(QStringLiteral("Velmora")); }

private:
    QTemporaryDir m_home;
};

ProgramOptions optionsFor(const DemoHome &home)
{
    ProgramOptions options;
    options.dataDir = home.dataDir();
    options.applicationDir = QCoreApplication::applicationDirPath();
    options.telemetryEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/telemetry"));
    return options;
}

// Runs the event loop until the window has swapped its first frame.
bool waitForFirstFrame(QQuickWindow *window)
{
    QEventLoop loop;
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(kFrameTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return swapped;
}

void BM_StartToFirstFrame(benchmark::State &state)
{
    const DemoHome home;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        ProgramServices services(optionsFor(home));
        QQmlApplicationEngine engine;
        services.exposeTo(engine.rootContext());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/Main.qml")));
        services.app.start();
        auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                      : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!window || !services.app.hasProject() || !waitForFirstFrame(window)) {
            state.SkipWithError("the main window with the demo project did not show a frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        services.app.closeProject();
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::NativeText);
}
