// The tune comparison on a real definition with every table, curve and
// array changed, on a project online with the simulated ECU in-process,
// offscreen: how long the sync dialog takes from the session's report of
// the difference until it has drawn a frame, and how long a whole-tune MSQ
// import takes to apply, with the field writes it hands to the session
// counted per page (merged: one per page).
//
//   build/bench/bench_tunecompare     (VL_DEFINITION=<absolute .ini> to use another definition)

#include "appcontroller/ProgramServices.h"
#include "session/CommsController.h"
#include "tune/MsqWriter.h"

#include "ViewBench.h"
#include "WaitFor.h"
#include "project/TuneCompareModel.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

// Two benchmarks share a throwaway project that is brought online and a copy of its tune with the
// arrays altered. One emits the session's difference signal itself, with the project's tune and
// the altered copy, and times the dialog. The other writes both tunes to files and imports them in
// turn while a wrapper counts the field writes. The project's open() has to succeed before the
// rest of it is used, since it creates the root objects. Both benchmarks set their times by hand,
// which keeps setup, the import preview and the closing of the dialog out of the results.
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

QString definitionPath()
{
    // A variable that is set but empty counts as unset.
    const QString given = qEnvironmentVariable("VL_DEFINITION");
    return given.isEmpty() ? QStringLiteral(VL_REAL_DEFINITION) : given;
}

// Every value of every array moved by one step of one.
vl::tune::Tune everyArrayChanged(const vl::tune::Tune &tune)
{
    vl::tune::Tune changed = tune;
    for (auto &[name, value] : changed.fields) {
        if (!value.arrayValues)
            continue;
        // Going down from 1 upwards and up below 1 changes every value without turning a
        // non-negative one negative: 14.7 becomes 13.7, 0 becomes 1 and 0.5 becomes 1.5. Fields
        // without array values keep what they have.
        for (double &number : *value.arrayValues)
            number = number >= 1 ? number - 1 : number + 1;
    }
    return changed;
}

// The program's root objects on a fresh data directory with a project on
// the definition, connected to the in-process simulated ECU.
struct OnlineProject {
    // Declared first and so destroyed last: the services go before the directory that holds their
    // data and the project is removed.
    QTemporaryDir home;
    std::unique_ptr<ProgramServices> services;
    QString folder;

    // Valid only once open() has created the services; before that the pointer is null.
    AppController &app() { return services->app; }

    bool open()
    {
        ProgramOptions options;
        options.dataDir = QDir(home.path()).filePath(QStringLiteral("Velmora"));
        options.applicationDir = QCoreApplication::applicationDirPath();
        options.telemetryEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/telemetry"));
        options.selfTest = true;
        services = std::make_unique<ProgramServices>(options);
        folder = QDir(home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!app().createProject(QStringLiteral("Bench"), folder, QString(), definitionPath(),
                                 {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        // The connection can also halt at a tune difference that needs an answer, so a pending
        // sync ends this wait too. Waiting for "Connected" alone would then run to the timeout.
        if (!bench::waitFor(
                [&] { return app().connectionStatus() == QLatin1String("Connected") || app().syncPending(); }, 30000))
            return false;
        if (app().syncPending())
            app().resolveSync(0);
        return bench::waitFor([&] { return app().connectionStatus() == QLatin1String("Connected"); }, 30000);
    }

    // Returns the path, or an empty string if the file could not be opened or took fewer bytes
    // than the text has. The file object ends with the call, so the text is flushed and closed
    // before a caller reads it.
    QString writeTune(const QString &name, const vl::tune::Tune &tune)
    {
        const QString path = QDir(folder).filePath(name);
        const QByteArray text = vl::tune::writeMsq(*app().projectManager().definition, tune,
                                                   {QStringLiteral("Bench"), QString(), QString()});
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? path : QString();
    }
};

void BM_SyncDialogUpAfterSyncRequired(benchmark::State &state)
{
    OnlineProject project;
    if (!project.open()) {
        state.SkipWithError("the project did not come online");
        return;
    }
    QQmlEngine engine;
    // The context needs the root objects before the scene loads, because its bindings look them up
    // by name as they are created.
    project.services->exposeTo(engine.rootContext());
    QQuickWindow window;
    std::unique_ptr<QObject> host;
    QString error;
    QQuickItem *item = bench::placeScene(engine, "import QtQuick\nimport Velmora.App\nItem { TuneDiffDialog { } }",
                                         QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/BenchHost.qml")), window,
                                         {1600, 1000}, host, &error);
    QObject *dialog = item ? item->findChild<QObject *>(QStringLiteral("tuneDiffDialog")) : nullptr;
    if (!dialog) {
        state.SkipWithError(qPrintable(error.isEmpty() ? QStringLiteral("no tune diff dialog") : error));
        return;
    }

    AppController &app = project.app();
    const auto local = std::make_shared<vl::tune::Tune>(*app.projectManager().tune);
    const auto remote = std::make_shared<vl::tune::Tune>(everyArrayChanged(*local));
    CommsController *comms = app.commsController();
    int frames = 0;
    // The window as context object has the count run in the window's thread, even where a render
    // thread emits the signal.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    for (auto _ : state) {
        // Taken before the signal, so that a frame swapped earlier cannot end the wait.
        const int before = frames;
        QElapsedTimer clock;
        clock.start();
        emit comms->syncRequired(1, {}, local, remote);
        if (!bench::waitFor([&] { return dialog->property("opened").toBool() && frames > before; }, 10000)) {
            state.SkipWithError("the sync dialog did not show");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        app.resolveSync(0); // the session waits for nothing: only the dialog closes
        // A dialog still open from this run would already meet half of the next run's condition.
        if (!bench::waitFor([&] { return !dialog->property("opened").toBool(); }, 10000)) {
            state.SkipWithError("the sync dialog did not close");
            break;
        }
    }
    state.counters["fields"] = double(app.syncCompare()->fieldCount());
}
BENCHMARK(BM_SyncDialogUpAfterSyncRequired)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WholeTuneImportApplies(benchmark::State &state)
{
    OnlineProject project;
    if (!project.open()) {
        state.SkipWithError("the project did not come online");
        return;
    }
    AppController &app = project.app();
    const vl::tune::Tune original = *app.projectManager().tune;
    const QString changed = project.writeTune(QStringLiteral("changed.msq"), everyArrayChanged(original));
    const QString back = project.writeTune(QStringLiteral("original.msq"), original);
    if (changed.isEmpty() || back.isEmpty()) {
        state.SkipWithError("the tune files were not written");
        return;
    }

    vl::project::ProjectManager &manager = app.projectManager();
    // The wrapper counts each write and still passes it on to this saved handler, so the import
    // does its usual work.
    const auto send = manager.fieldWritten;
    int writes = 0;
    QSet<int> pages;
    manager.fieldWritten = [&](const vl::project::ProjectManager::FieldWrite &write) {
        ++writes;
        pages.insert(write.page);
        send(write);
    };
    bool forward = true;
    int fields = 0;
    for (auto _ : state) {
        // The two files alternate because importing the same one again would find nothing left to
        // change. The direction flips only after an import succeeds.
        const QString path = forward ? changed : back;
        const QStringList names = app.previewMsqImport(path).value(QStringLiteral("fields")).toStringList();
        fields = int(names.size());
        // Cleared for each run, so the counters describe the last import, not the sum of all.
        // Writes to pages 1, 1 and 2 would give 3 writes on 2 pages.
        writes = 0;
        pages.clear();
        QElapsedTimer clock;
        clock.start();
        const bool ok = app.applyMsqImport(path, names, false);
        // Manual times are in seconds: 12,000,000 ns is set as 0.012 and reported as 12 ms.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError(qPrintable(app.statusMessage()));
            break;
        }
        forward = !forward;
        state.PauseTiming();
        // Events the import queued are handled here, after its time was taken, so they do not
        // count towards it or spill into the next run.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The wrapper refers to locals that end before the project does, so it must be gone by the
    // return. A failed import breaks out of the loop and still passes here.
    manager.fieldWritten = send;
    state.counters["fields"] = fields;
    state.counters["writes"] = writes;
    state.counters["pages"] = double(pages.size());
}
BENCHMARK(BM_WholeTuneImportApplies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The BENCHMARK macros register both functions before main starts, so the runner needs no list of
// them.
int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::Software);
}
