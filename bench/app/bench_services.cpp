// The application services at start: the first frame of the first-run
// wizard on an empty data directory (root objects, view engine, main window,
// normal start), what the update, telemetry and presence services add to a
// start, and a telemetry flush over a full queue on the GUI thread.
//
//   build/bench/bench_services

#include "appcontroller/ProgramServices.h"

#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <chrono>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

// The built-in telemetry endpoint: a host that is never looked up.
const QUrl kEndpoint(QStringLiteral("https://telemetry.velmora.invalid/api/velmora/telemetry"));

void BM_FirstRunWizardFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        const QTemporaryDir home;
        const auto started = std::chrono::steady_clock::now();
        ProgramOptions options = bench::viewOptions(home);
        options.telemetryEndpoint = kEndpoint;
        ProgramServices services(options);
        QQmlApplicationEngine engine;
        services.exposeTo(engine.rootContext());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/Main.qml")));
        services.telemetry.startSession();
        services.presence.start();
        services.app.start();
        auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                      : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!window || services.app.viewKind() != QLatin1String("firstrun") || !bench::waitForFrame(window)) {
            state.SkipWithError("the first-run wizard did not show a frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_FirstRunWizardFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The three services as the start builds and starts them, on an empty data
// directory (no desktop client listening).
void BM_ServicesAtStart(benchmark::State &state)
{
    const QTemporaryDir home;
    const QString dataDir = QDir(home.path()).filePath(QStringLiteral("Velmora"));
    AppController app(dataDir);
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    for (auto _ : state) {
        QFile::remove(QDir(dataDir).filePath(QStringLiteral("telemetry.json")));
        auto *updates = new UpdateController(dataDir, &app.controllerHost(), &app);
        TelemetryController telemetry(dataDir, nullptr, kEndpoint);
        DiscordPresence presence(dataDir, nullptr, QString());
        telemetry.startSession();
        presence.start();
        benchmark::DoNotOptimize(updates->status());
        state.PauseTiming();
        delete updates;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ServicesAtStart)->Unit(benchmark::kMillisecond);

// A flush with a full queue of 128 events: the open session's upsert and
// the rewrite of telemetry.json.
void BM_TelemetryFlushFullQueue(benchmark::State &state)
{
    const QTemporaryDir home;
    QJsonArray pending;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (int i = 0; i < 127; ++i) {
        pending.append(QJsonObject{
            {QStringLiteral("schema"), 1}, {QStringLiteral("installationId"), id},
            {QStringLiteral("sessionId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("startedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
            {QStringLiteral("features"), QJsonObject{{QStringLiteral("table"), 12}, {QStringLiteral("burn"), 3}}},
            {QStringLiteral("ecus"), QJsonArray{QJsonObject{{QStringLiteral("brand"), QStringLiteral("rusEFI")},
                                                            {QStringLiteral("serial"), QStringLiteral("12345")},
                                                            {QStringLiteral("firmware"), QString(120, 'f')}}}},
            {QStringLiteral("ended"), true}});
    }
    QFile file(QDir(home.path()).filePath(QStringLiteral("telemetry.json")));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("installationId"), id},
                                             {QStringLiteral("pending"), pending}})
                       .toJson(QJsonDocument::Compact));
    file.close();
    // An endpoint that is never posted to: the flush is queueing and saving.
    TelemetryController telemetry(home.path(), nullptr, QUrl(QStringLiteral("ftp://127.0.0.1/")));
    telemetry.startSession();
    if (telemetry.pendingCount() != 128)
        state.SkipWithError("the queue is not full");
    for (auto _ : state) {
        telemetry.recordFeature(QStringLiteral("table"));
        telemetry.flush();
    }
}
BENCHMARK(BM_TelemetryFlushFullQueue)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::NativeText);
}
