// Time per parse and peak memory of one parse of a definition file.
//
//   VL_BENCH_INI=<definition.ini> build/bench/bench_ini_parse
//
// "peak_heap_kib" is the most heap memory in use during one parse above the
// level before it: the parse's working memory and the finished definition.
// The program counts it by wrapping the C allocator. "max_rss_kib" is the
// resident peak of the whole benchmark process.

#include "ini/IniParser.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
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

void *counted(void *pointer)
{
    if (pointer) {
        const long long now = g_heapInUse += (long long)malloc_usable_size(pointer);
        long long peak = g_heapPeak.load();
        while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return pointer;
}

void uncount(void *pointer)
{
    if (pointer)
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
    const long long before = g_heapInUse.load();
    g_heapPeak = before;
    {
        vl::ini::IniParser parser;
        const vl::ini::IniFile definition = parser.parse(path);
        benchmark::DoNotOptimize(definition.Pages.size());
    }
    return g_heapPeak.load() - before;
}

long maxRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
    for (auto _ : state) {
        vl::ini::IniParser parser;
        auto definition = std::make_unique<vl::ini::IniFile>(parser.parse(path));
        // Freeing the definition is its holder's cost, not the parse's.
        state.PauseTiming();
        fields = 0;
        for (const auto &[number, page] : definition->Pages)
            fields += qsizetype(page.Fields.size());
        benchmark::DoNotOptimize(fields);
        definition.reset();
        state.ResumeTiming();
    }
    state.counters["file_kib"] = double(QFileInfo(path).size()) / 1024.0;
    state.counters["fields"] = double(fields);
    state.counters["peak_heap_kib"] = double(peak) / 1024.0;
    state.counters["max_rss_kib"] = double(maxRssKib());
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ParseDefinition)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
