// The packet sniffer at 100 frames/s through the proxy: the proxy reports
// its frames in one batch every 100 ms, so ten frames reach the diagnostics
// controller ten times a second, into a list already at its 2000-row limit
// that a shown list view follows (argument 1), the event loop running
// between batches. Reported: the share of one core the process used
// over each second (goal < 10 %) and the resident memory growth over the
// run (goal: flat).

#include "PeakMemory.h"

#include "diagnostics/DiagnosticsController.h"
#include "diagnostics/PacketLogModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <ctime>
#include <memory>

namespace {

constexpr int kBatchMs = 100;
constexpr int kBatchesPerSecond = 1000 / kBatchMs;
constexpr int kFramesPerBatch = 100 / kBatchesPerSecond;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QVariantList frame(int n)
{
    QByteArray raw = QByteArray::fromHex("00017268656c6c6f");
    raw.append(QByteArray(64, char(n)));
    return {QVariantMap{{QStringLiteral("timestamp"), QStringLiteral("12:00:00.000")},
                        {QStringLiteral("direction"), n % 2 ? QStringLiteral("ECU → client") : QStringLiteral("client → ECU")},
                        {QStringLiteral("name"), QStringLiteral("Output channels")},
                        {QStringLiteral("summary"), QStringLiteral("Read page 2 at %1 (128 bytes)").arg(n % 512)},
                        {QStringLiteral("crc"), QStringLiteral("ok")},
                        {QStringLiteral("raw"), raw}}};
}

// A list of the sniffer's rows, following the newest as the window does.
const char *kList = R"(
import QtQuick
Window {
    width: 1150; height: 700; visible: true
    ListView {
        anchors.fill: parent
        clip: true
        spacing: 2
        model: packets
        onCountChanged: positionViewAtEnd()
        delegate: Row {
            required property string stamp
            required property string direction
            required property string packetName
            required property string summary
            required property string crc
            required property string hexPreview
            spacing: 8
            Text { text: stamp }
            Text { text: direction }
            Text { text: packetName }
            Text { text: summary }
            Text { text: crc }
            Text { text: hexPreview; font.family: "monospace" }
        }
    }
}
)";

void BM_SnifferHundredFramesPerSecond(benchmark::State &state)
{
    DiagnosticsController diagnostics;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("packets"), diagnostics.packetModel());
    QQmlComponent component(&engine);
    component.setData(kList, QUrl());
    // Without the list (argument 0) the model's own share shows.
    std::unique_ptr<QObject> window(state.range(0) ? component.create() : new QObject);
    if (!window) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    int n = 0;
    qlonglong bytes = 0;
    for (; n < PacketLogModel::kMaxRecords; ++n)
        diagnostics.appendPackets(frame(n), bytes += 72, bytes, 0);
    QCoreApplication::processEvents();
    const long residentBefore = bench::statusKilobytes("VmRSS:");
    double share = 0;
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < kBatchesPerSecond; ++i) {
            QVariantList batch;
            for (int k = 0; k < kFramesPerBatch; ++k)
                batch += frame(n++);
            diagnostics.appendPackets(batch, bytes += 72 * kFramesPerBatch, bytes, 0);
            // The event loop sleeps until the next batch is due.
            QEventLoop loop;
            QTimer::singleShot(int(qMax<qint64>(0, kBatchMs * (i + 1) - wall.elapsed())), Qt::PreciseTimer, &loop,
                               &QEventLoop::quit);
            loop.exec();
        }
        share += (processCpuSeconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9);
    }
    state.counters["coreShare"] = share / double(state.iterations());
    state.counters["rssGrowthKiB"] = double(bench::statusKilobytes("VmRSS:") - residentBefore);
    state.counters["rows"] = diagnostics.packetModel()->rowCount();
}
BENCHMARK(BM_SnifferHundredFramesPerSecond)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
