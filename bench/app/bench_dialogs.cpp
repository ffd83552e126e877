// A tune edit through the application controller while a 200-row
// definition dialog is open: the write returns only after the open dialog
// view and a hidden one have rebuilt their trees and compared them with
// what they hold (both refresh on projectChanged, synchronously inside the
// write). One edit changes a value only; the
// other also switches half the rows on or off.

#include "appcontroller/AppController.h"
#include "dialogs/DialogController.h"
#include "dialogs/DialogSnapshot.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kRows = 200;

// A definition with 200 scalar constants and one dialog of a row for each;
// every other row is enabled by the "gate" bit.
QByteArray benchDefinition()
{
    QByteArray ini = "[MegaTune]\n   signature = \"velmora bench dialogs\"\n   queryCommand = \"Q\"\n"
                     "[Constants]\n   endianness = little\n   nPages = 1\n   pageSize = 512\n"
                     "   pageIdentifier = \"\\x00\\x01\"\n   pageReadCommand = \"R%2i%2o%2c\"\n"
                     "   pageChunkWrite = \"C%2i%2o%2c%v\"\n   burnCommand = \"B%2i\"\n"
                     "page = 1\n   gate = bits, U08, 0, [0:0], \"Off\", \"On\"\n";
    for (int i = 0; i < kRows; ++i)
        ini += QStringLiteral("   value%1 = scalar, U16, %2, \"ms\", 0.1, 0, 0, 6000, 1\n").arg(i).arg(2 + 2 * i).toUtf8();
    ini += "[OutputChannels]\n   ochGetCommand = \"r\"\n   ochBlockSize = 2\n   rpm = scalar, U16, 0, \"rpm\", 1, 0\n";
    ini += "[UserDefined]\n   dialog = big, \"Two hundred rows\"\n";
    for (int i = 0; i < kRows; ++i) {
        ini += QStringLiteral("      field = \"Value %1\", value%1").arg(i).toUtf8();
        ini += i % 2 ? ", { gate }\n" : ", { value0 < 5000 }\n";
    }
    return ini;
}

struct OpenDialog {
    QTemporaryDir home;
    QTemporaryDir projects;
    std::unique_ptr<AppController> app;
    DialogSnapshot shown;
    DialogSnapshot hidden;

    OpenDialog()
    {
        const QString ini = projects.filePath(QStringLiteral("bench.ini"));
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly) || file.write(benchDefinition()) < 0)
            qFatal("cannot write the bench definition");
        file.close();
        app = std::make_unique<AppController>(home.filePath(QStringLiteral("Velmora")));
        if (!app->createProject(QStringLiteral("Bench"), projects.path(), {}, ini,
                                {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                 {QStringLiteral("workOffline"), true}}))
            qFatal("cannot create the bench project");
        for (DialogSnapshot *snapshot : {&shown, &hidden}) {
            QObject::connect(app.get(), &AppController::projectChanged, snapshot, [this, snapshot] {
                snapshot->refresh(app->dialogs(), QStringLiteral("big"), true);
            });
            snapshot->refresh(app->dialogs(), QStringLiteral("big"), true);
        }
        if (shown.node().value(QStringLiteral("items")).toList().size() != kRows)
            qFatal("the bench dialog has not %d rows", kRows);
    }
};

void BM_FieldEditWithDialogOpen(benchmark::State &state)
{
    OpenDialog open;
    int step = 0;
    for (auto _ : state)
        open.app->setTuneFieldValue(QStringLiteral("value7"), 100 + (++step % 2));
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_FieldEditWithDialogOpen)->Unit(benchmark::kMillisecond);

void BM_FieldEditSwitchingRowsWithDialogOpen(benchmark::State &state)
{
    OpenDialog open;
    int step = 0;
    const int before = open.shown.enabledRevision();
    for (auto _ : state)
        open.app->setTuneFieldValue(QStringLiteral("gate"), ++step % 2);
    if (open.shown.enabledRevision() == before)
        state.SkipWithError("the edit switched no rows");
}
BENCHMARK(BM_FieldEditSwitchingRowsWithDialogOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
