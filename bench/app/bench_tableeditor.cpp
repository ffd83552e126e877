// The table editor on a project online with the simulated ECU in-process:
// how long a typed cell takes to reach the live-data write queue with two
// more editors of the table open (a 16 x 16 and a 32 x 32 table, and, as
// argument 0, a lambda table whose bytes an AFR table shares), what scaling a 32 x 32 table costs until
// its merged chunk writes are queued, and the cost of interpolating a whole
// table and of previewing a rebin to new 32-point axes.

#include "appcontroller/AppController.h"
#include "editors/TableEditorController.h"
#include "session/CommsController.h"
#include "WaitFor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// The application test definition with its table page grown by a 32 x 32
// and a 16 x 16 table of 16-bit values with their axes.
QByteArray benchDefinition()
{
    QFile file(QStringLiteral(VL_APP_FIXTURE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("pageSize          = 32, 320", "pageSize          = 32, 3360");
    text += "\n[Constants]\npage = 2\n"
            "   bigTable = array, U16, 320, [32x32], \"%\", 1, 0, 0, 60000, 0\n"
            "   bigX     = array, U16, 2368, [32], \"rpm\", 1, 0, 0, 20000, 0\n"
            "   bigY     = array, U16, 2432, [32], \"kPa\", 1, 0, 0, 1000, 0\n"
            "   midTable = array, U16, 2496, [16x16], \"%\", 1, 0, 0, 60000, 0\n"
            "   midX     = array, U16, 3008, [16], \"rpm\", 1, 0, 0, 20000, 0\n"
            "   midY     = array, U16, 3040, [16], \"kPa\", 1, 0, 0, 1000, 0\n"
            "   lambdaTable = array, U08, 3072, [16x16], \"lambda\", 0.006802721088435374, 0, 0.6, 1.5, 2\n"
            "   afrTable    = array, U08, 3072, [16x16], \"afr\", 0.1, 0, 0, 25, 1\n"
            "   lamX     = array, U08, 3328, [16], \"rpm\", 100, 0, 0, 25500, 0\n"
            "   lamY     = array, U08, 3344, [16], \"kPa\", 1, 0, 0, 255, 0\n"
            "\n[TableEditor]\n"
            "   table = midTbl, midMap, \"Middle\", 2\n"
            "   xBins = midX, rpm\n"
            "   yBins = midY, map\n"
            "   zBins = midTable\n"
            "   table = bigTbl, bigMap, \"Big\", 2\n"
            "   xBins = bigX, rpm\n"
            "   yBins = bigY, map\n"
            "   zBins = bigTable\n"
            "   table = lamTbl, lamMap, \"Lambda target\", 2\n"
            "   xBins = lamX, rpm\n"
            "   yBins = lamY, map\n"
            "   zBins = lambdaTable\n";
    return text;
}

// A connected project with the table loaded in the shared editor and two
// more editors of it open.
struct OnlineTable {
    QTemporaryDir home;
    QTemporaryDir projects;
    std::unique_ptr<AppController> app;
    TableEditorController *editor = nullptr;

    bool open(const QString &tableId)
    {
        const QString path = projects.filePath(QStringLiteral("bench-ecu.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(benchDefinition()) <= 0)
            return false;
        file.close();
        app = std::make_unique<AppController>(home.filePath(QStringLiteral("Velmora")));
        if (!app->createProject(QStringLiteral("Bench"), projects.path(), {}, path,
                                {{QStringLiteral("protocol"), QStringLiteral("Mock")}})
            || !bench::waitFor([&] { return app->connectionStatus() == QLatin1String("Connected"); }, 15000))
            return false;
        vl::project::ProjectManager &project = app->projectManager();
        project.beginEditGroup();
        for (const QString prefix : {QStringLiteral("big"), QStringLiteral("mid")}) {
            const int points = prefix == QLatin1String("big") ? 32 : 16;
            for (int i = 0; i < points; ++i) {
                project.setValue(prefix + QStringLiteral("X"), i, 500 + 250 * i);
                project.setValue(prefix + QStringLiteral("Y"), i, 20 + 10 * i);
            }
            for (int i = 0; i < points * points; ++i)
                project.setValue(prefix + QStringLiteral("Table"), i, 1000 + i);
        }
        project.endEditGroup();
        editor = app->tableEditor();
        app->createTableEditor(tableId);
        app->createTableEditor(tableId);
        return editor->load(tableId);
    }

    // Returns once every call the GUI thread has posted to the comms thread
    // so far has run there, chunk writes included.
    void drainToComms() const
    {
        QMetaObject::invokeMethod(app->commsController(), [] {}, Qt::BlockingQueuedConnection);
    }
};

void BM_TypedCellReachesWriteQueue(benchmark::State &state)
{
    OnlineTable table;
    const int size = int(state.range(0));
    const QString id = size == 16   ? QStringLiteral("midTbl")
                       : size == 32 ? QStringLiteral("bigTbl")
                                    : QStringLiteral("lamTbl");
    if (!table.open(id)) {
        state.SkipWithError("the project did not come online");
        return;
    }
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The lambda table (argument 0) shares its bytes with an AFR table.
        const QString text =
            size == 0 ? QString::number(0.7 + 0.01 * (value++ % 50)) : QString::number(10 + value++ % 50);
        if (!table.editor->commitCellText(3, 4, text)) {
            state.SkipWithError("the typed value was refused");
            return;
        }
        table.drainToComms();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TypedCellReachesWriteQueue)->Arg(16)->Arg(32)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScaleAllZQueuesMergedWrites32x32(benchmark::State &state)
{
    OnlineTable table;
    if (!table.open(QStringLiteral("bigTbl"))) {
        state.SkipWithError("the project did not come online");
        return;
    }
    bool up = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        table.editor->scaleAllZ(up ? 2.0 : 0.5);
        table.drainToComms();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        up = !up;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaleAllZQueuesMergedWrites32x32)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InterpolateWholeTable32x32(benchmark::State &state)
{
    OnlineTable table;
    if (!table.open(QStringLiteral("bigTbl"))) {
        state.SkipWithError("the project did not come online");
        return;
    }
    TableEditorController &editor = *table.editor;
    editor.selectAll();
    int bump = 0;
    for (auto _ : state) {
        // One corner changes so that every run rewrites the plane.
        state.PauseTiming();
        editor.commitCellText(1, 1, QString::number(100 + bump++ % 500));
        editor.selectAll();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        editor.interpolateSelected();
    }
}
BENCHMARK(BM_InterpolateWholeTable32x32)->Unit(benchmark::kMicrosecond);

void BM_RebinPreviewTo32PointAxes(benchmark::State &state)
{
    OnlineTable table;
    if (!table.open(QStringLiteral("bigTbl"))) {
        state.SkipWithError("the project did not come online");
        return;
    }
    QVariantList x;
    QVariantList y;
    for (int i = 0; i < 32; ++i) {
        x.append(600 + 240 * i);
        y.append(25 + 9 * i);
    }
    for (auto _ : state) {
        const QVariantMap preview = table.editor->rebinPreview(x, y, true);
        if (preview.contains(QStringLiteral("error"))) {
            state.SkipWithError("the rebin was refused");
            return;
        }
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_RebinPreviewTo32PointAxes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
