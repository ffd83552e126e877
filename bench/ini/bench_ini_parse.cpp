// Time per parse and peak memory of one parse of a definition file.
//
//   VL_BENCH_INI=<definition.ini> build/bench/bench_ini_parse
//
// The macro-table cases need no file: "SelfNamingChain" parses the
// self-naming doubling chain of the fuzz corpus (refused: its expansion
// would pass seven million characters), "DoublingChain" a definition whose
// one value doubles a macro up to the longest value allowed (4 Mi
// characters), "ManyReferences" 20,000 lines that each name a macro that
// expands to 2,048 characters (in a section that keeps nothing).
// "LongDialogLine" reads one dialog field line whose value expands to 2 Mi
// characters: "plain" is one letter repeated, "listed" repeats a quoted
// text and a braced member, so that it splits into half a million members.
//
// "peak_heap_kib" is the most heap memory in use during one parse above the
// level before it: the parse's working memory and the finished definition.
// The program counts it by wrapping the C allocator, during one parse of
// its own before the timed ones. "max_rss_kib" is the
// resident peak of the whole benchmark process. "free_ms" is the CPU time
// that freeing the finished definition takes, outside the time per parse.
// "page_faults" counts the minor page faults of one parse: memory the parse
// touches for the first time, which costs far more than writing to it
// again.

#include "ini/IniParser.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <memory>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);
}

namespace {

std::atomic<long long> g_heapInUse{0};
std::atomic<long long> g_heapPeak{0};
// Set only while the one parse that measures the peak runs: counting costs
// the timed parses a twentieth of their time.
std::atomic<bool> g_counting{false};

void *counted(void *pointer)
{
    if (pointer && g_counting.load(std::memory_order_relaxed)) {
        const long long now = g_heapInUse += (long long)malloc_usable_size(pointer);
        long long peak = g_heapPeak.load();
        while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return pointer;
}

void uncount(void *pointer)
{
    if (pointer && g_counting.load(std::memory_order_relaxed))
        g_heapInUse -= (long long)malloc_usable_size(pointer);
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    return counted(__libc_malloc(size));
}
void *calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}
void *realloc(void *pointer, size_t size)
{
    uncount(pointer);
    return counted(__libc_realloc(pointer, size));
}
void *memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}
void *aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *pointer = counted(__libc_memalign(alignment, size));
    if (!pointer)
        return ENOMEM;
    *out = pointer;
    return 0;
}
void free(void *pointer)
{
    uncount(pointer);
    __libc_free(pointer);
}
}

namespace {

QString definitionPath()
{
    const char *path = std::getenv("VL_BENCH_INI");
    return path ? QString::fromLocal8Bit(path) : QString();
}

long long peakParseBytes(const QString &path)
{
    g_heapInUse = 0;
    g_heapPeak = 0;
    g_counting = true;
    {
        vl::ini::IniParser parser;
        const vl::ini::IniFile definition = parser.parse(path);
        benchmark::DoNotOptimize(definition.Pages.size());
    }
    g_counting = false;
    return g_heapPeak.load();
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long maxRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_ParseDefinition(benchmark::State &state)
{
    const QString path = definitionPath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        state.SkipWithError("Set VL_BENCH_INI to a definition file.");
        return;
    }
    const long long peak = peakParseBytes(path);
    qsizetype fields = 0;
    double freeingMs = 0.0;
    long faults = 0;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        vl::ini::IniParser parser;
        auto definition = std::make_unique<vl::ini::IniFile>(parser.parse(path));
        // Freeing the definition is its holder's cost, not the parse's; it
        // is counted apart.
        state.PauseTiming();
        faults += minorFaults() - faultsBefore;
        fields = 0;
        for (const auto &[number, page] : definition->Pages)
            fields += qsizetype(page.Fields.size());
        benchmark::DoNotOptimize(fields);
        const double freeStart = processCpuMs();
        definition.reset();
        freeingMs += processCpuMs() - freeStart;
        state.ResumeTiming();
    }
    state.counters["free_ms"] = freeingMs / double(std::max<qint64>(state.iterations(), 1));
    state.counters["page_faults"] = double(faults) / double(std::max<qint64>(state.iterations(), 1));
    state.counters["file_kib"] = double(QFileInfo(path).size()) / 1024.0;
    state.counters["fields"] = double(fields);
    state.counters["peak_heap_kib"] = double(peak) / 1024.0;
    state.counters["max_rss_kib"] = double(maxRssKib());
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ParseDefinition)->Unit(benchmark::kMillisecond);

void parseFromMemory(benchmark::State &state, const QByteArray &text)
{
    for (auto _ : state) {
        vl::ini::IniParser parser;
        const vl::ini::IniFile definition = parser.parse(QStringLiteral("/nonexistent/bench.ini"), text);
        benchmark::DoNotOptimize(definition.Constants.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Macros m<count> down to m1, each twice the next (or itself and the
// next), listed so that one pass reaches m0 (x unless given).
QByteArray doublingMacros(int count, bool namingItself, const QByteArray &innermost = "x")
{
    QByteArray text;
    for (int i = count; i >= 1; --i) {
        const QByteArray self = namingItself ? "$m" + QByteArray::number(i) : "$m" + QByteArray::number(i - 1);
        text += "#define m" + QByteArray::number(i) + " = " + self + "$m" + QByteArray::number(i - 1) + "\n";
    }
    return text + "#define m0 = " + innermost + "\n";
}

void BM_SelfNamingChain(benchmark::State &state)
{
    parseFromMemory(state, doublingMacros(25, true) + "[Constants]\n   chain = $m25\n");
}
BENCHMARK(BM_SelfNamingChain)->Unit(benchmark::kMillisecond);

void BM_DoublingChain(benchmark::State &state)
{
    parseFromMemory(state, doublingMacros(22, false) + "[Constants]\n   longest = $m22\n");
}
BENCHMARK(BM_DoublingChain)->Unit(benchmark::kMillisecond);

void BM_ManyReferences(benchmark::State &state)
{
    QByteArray text = doublingMacros(11, false) + "[NoSuchSection]\n";
    for (int i = 0; i < 20000; ++i)
        text += "   v" + QByteArray::number(i) + " = $m11\n";
    parseFromMemory(state, text);
}
BENCHMARK(BM_ManyReferences)->Unit(benchmark::kMillisecond);

void BM_LongDialogLine(benchmark::State &state)
{
    const bool listed = state.range(0) != 0;
    const QByteArray macros = listed ? doublingMacros(18, false, "\"q\",{b},") : doublingMacros(21, false);
    const QByteArray top = listed ? "$m18" : "$m21";
    parseFromMemory(state, macros + "[UserDefined]\n   dialog = d, \"D\"\n      field = " + top + "\n");
    state.SetLabel(listed ? "listed" : "plain");
}
BENCHMARK(BM_LongDialogLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
