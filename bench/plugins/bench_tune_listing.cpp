// Listing 1000 tune fields through the worker's read service: the lister
// test plug-in pages through op 20 (32 items a page) against a bench host
// that answers from a catalogue of 1000 fields, until it logs the count.

#include "FakePluginHost.h"

#include "plugins/ReadReply.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>

namespace {

const QString kWorker = QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
const QString kLister = QStringLiteral(VL_TEST_PLUGIN_DIR "/plugin-lister.json");
constexpr int kFields = 1000;

QJsonObject catalogPage(const QJsonObject &request)
{
    const int offset = request.value(QStringLiteral("offset")).toInt();
    const int count = request.value(QStringLiteral("count")).toInt();
    if (request.value(QStringLiteral("op")).toInt() != 20 || count < 1 || count > 32 || offset < 0)
        return vl::plugins::readReply(VL_ERROR_LIMIT);
    QJsonObject reply = vl::plugins::readReply(VL_OK);
    QJsonArray items;
    for (int i = offset; i < kFields && i < offset + count; ++i)
        items.append(vl::plugins::readItem(QStringLiteral("field%1").arg(i), QStringLiteral("field"),
                                           QStringLiteral("kPa"), 0, 0, 0, 0));
    reply.insert(QStringLiteral("total"), kFields);
    reply.insert(QStringLiteral("offset"), offset);
    reply.insert(QStringLiteral("items"), items);
    return reply;
}

// Runs the event loop without sleeping until done() holds or the time is up.
template <typename Done>
bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(0);
    loop.exec();
    return done();
}

void BM_ListThousandTuneFields(benchmark::State &state)
{
    FakePluginHost host(kWorker);
    host.readAnswer = catalogPage;
    host.launch(host.bootstrap(kLister));
    if (host.waitFor(QStringLiteral("ready"), 5000) < 0) {
        state.SkipWithError("the lister did not start");
        return;
    }
    quint32 request = 1;
    const QString done = QStringLiteral("listed %1").arg(kFields);
    for (auto _ : state) {
        host.received.clear();
        host.send(QStringLiteral("event"), {{QStringLiteral("type"), 1}, {QStringLiteral("text"), QStringLiteral("list")}},
                  request++);
        if (!spinUntil([&] { return host.logs().contains(done); }, 5000)) {
            state.SkipWithError("the listing did not finish");
            break;
        }
        // The worker allows 100 reads a second; one listing takes 32.
        state.PauseTiming();
        QTest::qWait(1100);
        state.ResumeTiming();
    }
    host.send(QStringLiteral("stop"), {}, request++);
    host.exitCode(3000);
}
BENCHMARK(BM_ListThousandTuneFields)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
