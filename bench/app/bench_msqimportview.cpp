// The MSQ import preview and import through the program's whole path,
// offscreen: the controller's preview and import with the import dialog in
// the scene (closed, as a self-test or a shared project import leaves it),
// and the dialog opened on the preview to its first frame. The tune has
// 5,000 or 50,000 one-byte settings, none of them in a menu, and the file
// changes every one of them. bench_msqpreview measures the library's part.
//
// Counters: rows, the comparison rows the scene holds afterwards (made for
// the rows on screen only); peak_MiB, the process's peak resident set so
// far (the cases run from the smallest up).
//
//   build/bench/bench_msqimportview
//     (VL_LAYOUT_EVIDENCE_DIR=<folder> grabs the opened dialog into it, in
//     the theme VL_SHOTS_THEME names)

#include "tune/MsqWriter.h"

#include "ViewBench.h"
#include "WaitFor.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QQmlExtensionPlugin>


Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

int rowsIn(const QQuickItem *item)
{
    int rows = item->objectName().startsWith(QLatin1String("compareParameter:")) ? 1 : 0;
    for (const QQuickItem *child : item->childItems())
        rows += rowsIn(child);
    return rows;
}

QByteArray definitionOf(int fields)
{
    QByteArray text = "[MegaTune]\n   signature = \"import view bench\"\n[Constants]\n   endianness = little\n"
                      "   nPages = 1\n   pageSize = "
                      + QByteArray::number(fields) + "\npage = 1\n";
    text.reserve(fields * 60);
    for (int i = 0; i < fields; ++i)
        text += "   f" + QByteArray::number(i) + " = scalar, U08, " + QByteArray::number(i)
                + ", \"ms\", 0.1, 0, 0, 25.5, 1\n";
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An offline project of the settings with the import dialog in the scene,
// and two MSQ files: every setting changed, and the tune as it is.
struct ImportScene {
    bench::ViewScene scene;
    QObject *dialog = nullptr;
    QString changed;
    QString original;
    QString error;

    explicit ImportScene(int fields)
    {
        const QString ini = QDir(scene.projects.path()).filePath(QStringLiteral("bench.ini"));
        AppController &app = scene.services.app;
        if (!writeFile(ini, definitionOf(fields))
            || !app.createProject(QStringLiteral("Bench"), scene.projects.path(), QString(), ini,
                                  {{QStringLiteral("workOffline"), true}})) {
            error = QStringLiteral("the project was not created");
            return;
        }
        const vl::ini::IniFile &definition = *app.projectManager().definition;
        vl::tune::Tune tune = *app.projectManager().tune;
        const vl::tune::MsqBibliography bibliography{QStringLiteral("Bench"), QString(), QString()};
        original = QDir(scene.projects.path()).filePath(QStringLiteral("original.msq"));
        changed = QDir(scene.projects.path()).filePath(QStringLiteral("changed.msq"));
        const QByteArray originalText = vl::tune::writeMsq(definition, tune, bibliography);
        for (auto &[name, value] : tune.fields)
            value.scalarValue = value.scalarValue.value_or(0) + 1;
        if (!writeFile(original, originalText) || !writeFile(changed, vl::tune::writeMsq(definition, tune, bibliography))) {
            error = QStringLiteral("the tune files were not written");
            return;
        }
        if (qEnvironmentVariableIsSet("VL_SHOTS_THEME"))
            scene.services.theme.setThemeName(qEnvironmentVariable("VL_SHOTS_THEME"));
        if (!scene.showScene("import QtQuick\nimport Velmora.App\nItem { ImportTuneDialog { } }",
                             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/BenchHost.qml")), {1280, 800})) {
            error = scene.error;
            return;
        }
        dialog = scene.view()->findChild<QObject *>(QStringLiteral("importTuneDialog"));
        if (!dialog)
            error = QStringLiteral("no import dialog");
    }

    void count(benchmark::State &state) const
    {
        state.counters["rows"] = double(rowsIn(scene.window.contentItem()));
        state.counters["peak_MiB"] = peakMiB();
    }
};

// The preview with the dialog closed, until the scene has drawn again.
void BM_PreviewDialogClosed(benchmark::State &state)
{
    ImportScene import(int(state.range(0)));
    if (!import.error.isEmpty()) {
        state.SkipWithError(qPrintable(import.error));
        return;
    }
    AppController &app = import.scene.services.app;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = app.previewMsqImport(import.changed).value(QStringLiteral("ok")).toBool();
        const bool drawn = bench::waitForUpdatedFrame(&import.scene.window);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!ok || !drawn) {
            state.SkipWithError(ok ? "no frame" : "the preview failed");
            return;
        }
    }
    import.count(state);
}

// The self-test's import: the preview, then every field it offers applied,
// back and forth between the two files, the dialog closed.
void BM_PreviewAndImportDialogClosed(benchmark::State &state)
{
    ImportScene import(int(state.range(0)));
    if (!import.error.isEmpty()) {
        state.SkipWithError(qPrintable(import.error));
        return;
    }
    AppController &app = import.scene.services.app;
    bool forward = true;
    for (auto _ : state) {
        const QString path = forward ? import.changed : import.original;
        QElapsedTimer clock;
        clock.start();
        const QStringList names = app.previewMsqImport(path).value(QStringLiteral("fields")).toStringList();
        const bool ok = app.applyMsqImport(path, names, false);
        const bool drawn = bench::waitForUpdatedFrame(&import.scene.window);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!ok || !drawn || names.size() < state.range(0)) {
            state.SkipWithError(ok ? "the import changed too few fields" : qPrintable(app.statusMessage()));
            return;
        }
        forward = !forward;
    }
    import.count(state);
}

// The dialog opened on the file until it has drawn its first frame.
void BM_PreviewDialogShown(benchmark::State &state)
{
    ImportScene import(int(state.range(0)));
    if (!import.error.isEmpty()) {
        state.SkipWithError(qPrintable(import.error));
        return;
    }
    QObject *dialog = import.dialog;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, import.changed));
        const bool shown = bench::waitFor([&] { return dialog->property("opened").toBool(); }, 60000)
                           && bench::waitForUpdatedFrame(&import.scene.window);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the dialog did not show");
            return;
        }
        state.PauseTiming();
        import.count(state);
        const QString evidence = qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR");
        if (!evidence.isEmpty())
            import.scene.window.grabWindow().save(
                QDir(evidence).filePath(QStringLiteral("import-dialog-%1.png").arg(state.range(0))));
        QMetaObject::invokeMethod(dialog, "close");
        bench::waitFor([&] { return !dialog->property("visible").toBool(); }, 10000);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PreviewDialogClosed)->Arg(5000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreviewAndImportDialogClosed)
    ->Arg(5000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PreviewDialogShown)->Arg(5000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::Software);
}
