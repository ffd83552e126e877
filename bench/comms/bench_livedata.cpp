// Live polling of the simulated ECU: through the TCP bridge transport to a
// test front end on 127.0.0.1 that hands every received byte to the
// simulator, in process without a transport, and the decoding with computed
// channels alone. The block is 1024 bytes with 300 channels and 12 computed
// channels; the long case adds 120 computed channels of 4,096 characters
// each, every term calling min() or none. The formula groups case decodes a
// block whose computed channels read one another: a ring of n, where each
// reads the next and the last the first, against a chain of n, where each
// reads the one before. The channel page's poll of 256 long computed
// channels whose calls glue to a digit is timed beside the same poll of
// plain channels of the same length.
//
// Counters: polls per second (items_per_second), the poller thread's CPU
// time per poll and the whole process's (the front end's thread included).

#include "BesidePlain.h"
#include "HeapCalls.h"
#include "LoopbackServer.h"

#include "comms/EcuCommandService.h"
#include "comms/LiveDataService.h"
#include "comms/SimEcuConnection.h"
#include "comms/TcpBridgeConnection.h"

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniFile.h"
#include "ini/IniParser.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <mutex>

using namespace vl::comms;

namespace {

constexpr int kBlockSize = 1024;
constexpr int kChannels = 300;
constexpr int kComputed = 12;

class NoHost : public vl::expr::ExpressionHost
{
public:
    double value(const QString &) const override { return 0; }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return true; }
};

vl::ini::IniFile benchDefinition()
{
    vl::ini::IniFile definition;
    definition.Signature = QStringLiteral("Bench 1.0");
    definition.OchGetCommand = QStringLiteral("r\\$tsCanId\\x30%2o%2c");
    definition.OchBlockSize = kBlockSize;
    definition.BlockingFactor = 2048;
    const char *types[] = {"U08", "S08", "U16", "S16", "U32", "S32", "F32"};
    const char *names[] = {"rpm", "clt", "map", "tps", "afr", "batt", "advance", "duty", "lambda", "pw"};
    for (int i = 0; i < kChannels; ++i) {
        vl::ini::IniField field;
        field.Name = i < 10 ? QString::fromLatin1(names[i]) : QStringLiteral("channel%1").arg(i);
        field.DataType = QString::fromLatin1(types[i % 7]);
        field.Offset = i * 3 + (i % 7 >= 4 ? 1 : 0);
        field.Scale = i % 3 == 0 ? 0.1 : 1.0;
        field.Translate = i % 5 == 0 ? -40 : 0;
        if (i % 13 == 12) {
            field.Type = vl::ini::IniFieldKind::Bits;
            field.DataType = QStringLiteral("U08");
            field.BitStart = 1;
            field.BitEnd = 3;
        }
        definition.OutputChannels.insertOrAssign(field.Name, field);
    }
    for (int i = 0; i < kComputed; ++i) {
        vl::ini::IniField field;
        field.Name = QStringLiteral("computed%1").arg(i);
        field.DataType = QStringLiteral("F32");
        field.Expression = QStringLiteral("{ rpm * %1 + map / (clt + 41) - channel%2 }").arg(i + 1).arg(20 + i);
        definition.OutputChannels.insertOrAssign(field.Name, field);
    }
    return definition;
}

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void ensureApplication()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static int argc = 1;
        static char name[] = "bench_livedata";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    });
}

void reportCpu(benchmark::State &state, double threadCpu, double processCpu)
{
    const double polls = double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["poller_cpu_us_per_poll"] = threadCpu / polls * 1e6;
    state.counters["process_cpu_us_per_poll"] = processCpu / polls * 1e6;
}

void BM_LivePollThroughTcpBridge(benchmark::State &state)
{
    ensureApplication();
    const vl::ini::IniFile definition = benchDefinition();
    SimEcuConnection sim(&definition, {});
    sim.open();
    LoopbackServer server([&sim](const QByteArray &bytes) {
        sim.write(bytes);
        return sim.read(1 << 20);
    });
    TcpBridgeConnection link(QStringLiteral("127.0.0.1"), server.port());
    if (!link.open()) {
        state.SkipWithError("cannot connect to the front end");
        return;
    }
    EcuCommandService commands(&link);
    NoHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    LiveDataService service(&commands);
    service.configure(&definition, &evaluator);
    service.setDemand(LiveDataService::DemandRecording, true);
    int failures = 0;
    const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        if (service.poll(&link) != LiveDataService::PollNewData)
            ++failures;
    }
    reportCpu(state, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0, cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0);
    state.counters["failed_polls"] = failures;
    state.counters["rpm"] = service.value(QStringLiteral("rpm"));
    link.close();
}
BENCHMARK(BM_LivePollThroughTcpBridge)->UseRealTime()->MinTime(3.0);

void BM_LivePollInProcess(benchmark::State &state)
{
    const vl::ini::IniFile definition = benchDefinition();
    SimEcuConnection sim(&definition, {});
    sim.open();
    EcuCommandService commands(&sim);
    NoHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    LiveDataService service(&commands);
    service.configure(&definition, &evaluator);
    service.setDemand(LiveDataService::DemandRecording, true);
    const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state)
        benchmark::DoNotOptimize(service.poll(&sim));
    reportCpu(state, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0, cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0);
}
BENCHMARK(BM_LivePollInProcess)->UseRealTime();

// Decoding of every channel and evaluation of the computed channels for one
// block, with a reader holding a snapshot so that every decode detaches.
void BM_DecodeBlockWithComputedChannels(benchmark::State &state)
{
    const vl::ini::IniFile definition = benchDefinition();
    SimEcuConnection sim(&definition, {});
    NoHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    LiveDataService service(nullptr);
    service.configure(&definition, state.range(0) ? &evaluator : nullptr);
    QByteArray block(kBlockSize, '\0');
    for (int i = 0; i < kBlockSize; ++i)
        block[i] = char(i * 37);
    LiveDataService::ValueTable held;
    for (auto _ : state) {
        held = service.snapshot();
        service.applyStreamFrame(block, 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "with computed channels" : "regular channels only");
}
BENCHMARK(BM_DecodeBlockWithComputedChannels)->Arg(0)->Arg(1);

// "min(rpm, 8000) * 0.1 + min(map, 250) * 0.2 + …" (or without the calls)
// of 4,096 characters.
QString longFormula(int channel, bool calls)
{
    constexpr int kLength = 4096;
    QString text = QStringLiteral("{ %1").arg(channel);
    for (int term = 0; text.size() < kLength - 40; ++term) {
        const QString symbol = term % 2 ? QStringLiteral("map") : QStringLiteral("rpm");
        text += calls ? QStringLiteral(" + min(%1, %2) * 0.%3").arg(symbol).arg(8000 + term).arg(term % 9 + 1)
                      : QStringLiteral(" + %1 * 0.%2").arg(symbol).arg(term % 9 + 1);
    }
    return text + QString(kLength - 2 - text.size(), u' ') + QStringLiteral(" }");
}

// One decode of the block with 120 long computed channels: the cost of the
// formulas themselves, as the live data thread pays it at every poll.
void BM_DecodeBlockWithLongComputedChannels(benchmark::State &state)
{
    vl::ini::IniFile definition = benchDefinition();
    for (int i = 0; i < 120; ++i) {
        vl::ini::IniField field;
        field.Name = QStringLiteral("long%1").arg(i);
        field.DataType = QStringLiteral("F32");
        field.Expression = longFormula(i, state.range(0) != 0);
        definition.OutputChannels.insertOrAssign(field.Name, field);
    }
    NoHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    LiveDataService service(nullptr);
    service.configure(&definition, &evaluator);
    QByteArray block(kBlockSize, '\0');
    for (int i = 0; i < kBlockSize; ++i)
        block[i] = char(i * 37);
    service.applyStreamFrame(block, 1);
    for (auto _ : state)
        service.applyStreamFrame(block, 1);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "every term calls" : "no calls");
}
BENCHMARK(BM_DecodeBlockWithLongComputedChannels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A host over the definition, as the comms thread's expression host is: a
// name the definition gives a formula is evaluated by it, and the tune's
// values (none here) answer the rest.
class DefinitionHost : public vl::expr::ExpressionHost
{
public:
    explicit DefinitionHost(const vl::ini::IniFile *definition) : m_definition(definition) {}
    double value(const QString &) const override { return 0; }
    const vl::ini::IniFile *definition() const override { return m_definition; }
    bool isOnline() const override { return true; }

private:
    const vl::ini::IniFile *m_definition;
};

// One decode of the block with n computed channels that read one another:
// arg 1 a ring (every one reads the next, the last the first: none has a
// value), arg 0 a chain (every one reads the one before, the first rpm),
// arg 2 a chain of n - 2 whose first reads a ring of 2 (none has a value),
// arg 3 a ring each of whose members reads the next through the branch its
// conditional takes, which depends on the values read and so is found anew
// at every poll.
void BM_DecodeBlockWithFormulaGroup(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int shape = int(state.range(1));
    const bool ring = shape == 1 || shape == 3;
    const bool onRing = shape == 2;
    const bool throughBranches = shape == 3;
    vl::ini::IniFile definition = benchDefinition();
    const auto add = [&definition, throughBranches](const QString &name, const QString &read) {
        vl::ini::IniField field;
        field.Name = name;
        field.DataType = QStringLiteral("F32");
        field.Expression = throughBranches ? QStringLiteral("{ rpm > -1 ? %1 + 1 : 0 }").arg(read)
                                           : QStringLiteral("{ %1 + 1 }").arg(read);
        definition.OutputChannels.insertOrAssign(field.Name, field);
        definition.ExpressionDefinitions.insertOrAssign(field.Name, *field.Expression);
    };
    if (onRing) {
        add(QStringLiteral("ringA"), QStringLiteral("ringB"));
        add(QStringLiteral("ringB"), QStringLiteral("ringA"));
    }
    for (int i = 0; i < count - (onRing ? 2 : 0); ++i) {
        const QString first = onRing ? QStringLiteral("ringA") : QStringLiteral("rpm");
        add(QStringLiteral("member%1").arg(i), ring     ? QStringLiteral("member%1").arg((i + 1) % count)
                                               : i == 0 ? first
                                                        : QStringLiteral("member%1").arg(i - 1));
    }
    DefinitionHost host(&definition);
    vl::expr::ExpressionEvaluator evaluator(&host);
    LiveDataService service(nullptr);
    service.configure(&definition, &evaluator);
    QByteArray block(kBlockSize, '\0');
    for (int i = 0; i < kBlockSize; ++i)
        block[i] = char(i * 37);
    service.applyStreamFrame(block, 1);
    for (auto _ : state)
        service.applyStreamFrame(block, 1);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(throughBranches ? "ring through branches taken"
                   : ring          ? "ring"
                   : onRing        ? "chain on a ring of 2"
                                   : "chain");
}
BENCHMARK(BM_DecodeBlockWithFormulaGroup)
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({1000, 3})
    ->Args({3000, 0})
    ->Args({3000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });

enum GluedKind { Plain = 0, Glued = 1, GluedMoving = 2 };

// "{ 7 + 1min(rpm, 9000) * 0.1 + 1min(map, 9000) * 0.2 + … }" of at most
// length characters: a call on every term, glued to a digit before it, of
// values that change with rpm (moving) or of 1; plain, "{ 7 + rpm * 0.1 +
// map * 0.2 + … }".
QString heavyFormula(int index, GluedKind kind, int length)
{
    QString text = QStringLiteral("{ %1").arg(index);
    for (int k = 0;; ++k) {
        const QString name = k % 2 == 0 ? QStringLiteral("rpm") : QStringLiteral("map");
        const QString term = kind == Plain ? QStringLiteral(" + %1 * 0.%2").arg(name).arg(k % 9 + 1)
                                           : QStringLiteral(" + 1min(%1, %2) * 0.%3")
                                                 .arg(name)
                                                 .arg(kind == GluedMoving ? 9000 : 1)
                                                 .arg(k % 9 + 1);
        if (text.size() + term.size() + 2 > length)
            return text + QStringLiteral(" }");
        text += term;
    }
}

// The demo definition with `count` computed channels of the kind added, each
// as long as the formula text a definition may give leaves room for (some
// 4,030 characters at 256), as the channel page probe builds them.
vl::ini::IniFile heavyDefinition(GluedKind kind, int count)
{
    vl::ini::IniFile definition = vl::ini::IniParser().parse(QStringLiteral(VL_DEMO_DEFINITION));
    const int length = std::min(4096, (1024 * 1024 - 16 * 1024) / count);
    for (int i = 0; i < count; ++i) {
        vl::ini::IniField field;
        field.Name = QStringLiteral("heavy%1").arg(i);
        field.DataType = QStringLiteral("F32");
        field.Expression = heavyFormula(i, kind, length);
        definition.OutputChannels.insertOrAssign(field.Name, field);
    }
    return definition;
}

// One channel page's ECU as the program polls it: the simulated ECU of
// the "Mock" connection, the live data service over the definition with
// the comms thread's kind of host, recording on.
class PolledEcu
{
public:
    PolledEcu(GluedKind kind, int count)
        : m_definition(heavyDefinition(kind, count)), m_sim(&m_definition, {}), m_commands(&m_sim),
          m_host(&m_definition), m_evaluator(&m_host), m_service(&m_commands)
    {
        m_sim.open();
        m_service.configure(&m_definition, &m_evaluator);
        m_service.setDemand(LiveDataService::DemandRecording, true);
        m_service.poll(&m_sim);
    }

    double next()
    {
        if (m_service.poll(&m_sim) != LiveDataService::PollNewData)
            ++m_failures;
        return m_service.value(QStringLiteral("heavy0"));
    }

    int failures() const { return m_failures; }
    int computedChannels() const
    {
        int computed = 0;
        for (const auto &[name, field] : m_definition.OutputChannels)
            computed += field.Expression ? 1 : 0;
        return computed;
    }

private:
    vl::ini::IniFile m_definition;
    SimEcuConnection m_sim;
    EcuCommandService m_commands;
    DefinitionHost m_host;
    vl::expr::ExpressionEvaluator m_evaluator;
    LiveDataService m_service;
    int m_failures = 0;
};

// How much more the glued channels' poll may cost than the plain one's.
constexpr double kGluedAllowance = 1.15;
// How many more heap calls a poll of them may make than the plain poll,
// for each channel. The poll shares the heap with the window's thread, so
// heap calls of the poll slow the window's frames, whatever the poll
// itself costs.
constexpr double kGluedHeapCallsPerChannel = 0.25;

// The heap calls one poll makes, over a number of polls.
double heapCallsPerPoll(PolledEcu &ecu)
{
    constexpr int kPolls = 64;
    const std::int64_t before = bench::heapCallsOnThisThread();
    for (int i = 0; i < kPolls; ++i)
        benchmark::DoNotOptimize(ecu.next());
    return double(bench::heapCallsOnThisThread() - before) / kPolls;
}

// The poll of the live data thread, as the program makes it on the channel
// page of 256 long computed channels whose every term glues a call to a
// digit (values of 1, or moving with rpm), timed in turn with the same poll
// of plain channels of the same length, its control: the simulated ECU's
// answer, the decoding of the definition's channels and every computed
// channel evaluated over the poll's table with the definition's host, as
// the page's readouts read them. The iteration time is the glued poll's,
// "ratio" that over the plain poll's; the label says "PAST" above
// kGluedAllowance, or where the glued poll makes more heap calls than the
// plain one by more than kGluedHeapCallsPerChannel a channel.
void BM_GluedCallsBesidePlain(benchmark::State &state)
{
    const auto count = int(state.range(1));
    PolledEcu glued(GluedKind(state.range(0)), count);
    PolledEcu plain(Plain, count);
    bench::timeBesidePlain(
        state, [&glued] { return glued.next(); }, [&plain] { return plain.next(); }, kGluedAllowance, "plain_ms", 1000,
        "within the plain channels' cost");
    if (bench::heapCallsOnThisThread() >= 0) {
        const double gluedCalls = heapCallsPerPoll(glued);
        const double plainCalls = heapCallsPerPoll(plain);
        state.counters["heap_calls_per_poll"] = gluedCalls;
        state.counters["plain_heap_calls_per_poll"] = plainCalls;
        if (gluedCalls > plainCalls + kGluedHeapCallsPerChannel * count)
            state.SetLabel(QStringLiteral("PAST: glued %1 heap calls a poll, plain %2 (at most %3 more)")
                               .arg(gluedCalls, 0, 'f', 0)
                               .arg(plainCalls, 0, 'f', 0)
                               .arg(kGluedHeapCallsPerChannel * count, 0, 'f', 0)
                               .toStdString());
    }
    state.counters["channels"] = count;
    state.counters["computed_channels"] = glued.computedChannels();
    state.counters["failed_polls"] = glued.failures() + plain.failures();
}
BENCHMARK(BM_GluedCallsBesidePlain)
    ->ArgNames({"calls", "channels"})
    ->Args({Glued, 256})
    ->Args({GluedMoving, 256})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
