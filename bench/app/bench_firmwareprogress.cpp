// A progress report of a flash run as the GUI thread pays for it: the
// controller's update and every property the firmware window reads again on
// `changed` (the derived board choices, suggestion, target and summaries
// included), with a long bundle list and a scanned serial ECU (goal < 1 ms).

#include "appcontroller/AppController.h"
#include "firmware/FirmwareController.h"
#include "firmware/FirmwareTestHook.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QMetaProperty>
#include <QTemporaryDir>

namespace {

// Yields two entries per board, one from each source, so 500 boards make a list of 1000 and every
// board name occurs twice.
QVariantList bundleList(int boards)
{
    QVariantList list;
    for (int i = 0; i < boards; ++i) {
        for (const QString source : {QStringLiteral("Dralvex"), QStringLiteral("rusEFI")}) {
            const QString board = QStringLiteral("board%1").arg(i);
            list.append(QVariantMap{{QStringLiteral("board"), board},
                                    {QStringLiteral("source"), source},
                                    {QStringLiteral("path"), QStringLiteral("latest/%1_bundle_%2.zip")
                                                                 .arg(source.toLower(), board)},
                                    {QStringLiteral("date"), QStringLiteral("2024-05-01")},
                                    {QStringLiteral("label"), board + QStringLiteral("  \u00B7  ") + source}});
        }
    }
    return list;
}

// The controller, lists and flashing state are set up once, outside the timed loop; an iteration
// is one report followed by one read of the properties.
void BM_FirmwareProgressReport(benchmark::State &state)
{
    // Declared before the application object so that the directory is removed only after that
    // object is destroyed.
    QTemporaryDir home;
    AppController app(home.filePath(QStringLiteral("Velmora")));
    FirmwareController &firmware = *app.firmware();
    QVariantList ports;
    // These ports name board0 to board7, which the bundle list contains at both measured sizes.
    for (int i = 0; i < 8; ++i)
        ports.append(QVariantMap{{QStringLiteral("port"), QStringLiteral("/dev/ttyACM%1").arg(i)},
                                 {QStringLiteral("description"), QStringLiteral("ECU %1").arg(i)},
                                 {QStringLiteral("usbBoard"), QStringLiteral("board%1").arg(i)},
                                 {QStringLiteral("signature"),
                                  QStringLiteral("rusEFI master.2024.05.01.board%1.77").arg(i)}});
    FirmwareTestHook::setLists(firmware, bundleList(int(state.range(0))), {}, ports, 3);
    FirmwareTestHook::setFlashing(firmware);
    const QMetaObject *meta = firmware.metaObject();
    int block = 0;
    for (auto _ : state) {
        // The text changes with each report, while the fraction wraps to stay below 1: block 512
        // gives 0.5, and so does block 1536.
        FirmwareTestHook::report(firmware, QStringLiteral("Flash"),
                                 QStringLiteral("Writing block %1 of 1024").arg(block), (block % 1024) / 1024.0);
        ++block;
        // Starting at propertyOffset leaves out inherited properties such as objectName. Going
        // through the meta-object means a property added to the controller is measured without a
        // change here, whichever signal announces it.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            benchmark::DoNotOptimize(meta->property(i).read(&firmware));
    }
}
BENCHMARK(BM_FirmwareProgressReport)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin on construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
