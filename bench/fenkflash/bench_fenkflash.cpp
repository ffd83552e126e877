// Programming and verifying 1 MiB through the device session: the library's own
// CPU time per 2048-byte block, against a transfer time of 2 ms per block that
// the scripted bootloader charges to a virtual clock (so waits cost no time).
//
// cpu_us_per_block is the process CPU time of one program-and-verify run divided
// by its blocks (512 written, 512 read back); transfer_share is that CPU time
// over the charged transfer time (goal: below 100 us and 5 %). "trace_open"
// writes the full trace to a temporary file, "trace_closed" drops it, and the
// in-memory session is the floor of the program session itself.

#include "Clock.h"
#include "ScriptedBootloader.h"
#include "fenkflash/DfuDevice.h"
#include "fenkflash/MemoryLayout.h"
#include "fenkflash/ProgramSession.h"
#include "fenkflash/Trace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

using namespace fenkflash;

constexpr std::size_t imageBytes = 1024 * 1024;
constexpr std::uint16_t transferSize = 2048;
constexpr double secondsPerBlock = 0.002;
constexpr double blocksPerRun = 2.0 * imageBytes / transferSize;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

Image applicationImage()
{
    Image image;
    image.path = "bench.bin";
    std::vector<std::uint8_t> bytes(imageBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 7 + 3);
    const std::uint8_t vectors[8] = {0x00, 0x00, 0x02, 0x20, 0xC1, 0x01, 0x00, 0x08};
    std::copy(vectors, vectors + 8, bytes.begin());
    image.spans.push_back({0x08000000, std::move(bytes)});
    image.normalize();
    return image;
}

FlashOptions runOptions()
{
    FlashOptions options;
    options.leaveDfu = false; // the device stays for the next iteration
    return options;
}

void setCounters(benchmark::State &state, double cpu, double transfer)
{
    const double runs = double(state.iterations());
    state.counters["cpu_us_per_block"] = cpu / runs / blocksPerRun * 1e6;
    state.counters["transfer_share_pct"] = transfer > 0 ? cpu / transfer * 100.0 : 0.0;
}

void programThroughDeviceSession(benchmark::State &state, bool traceOpen)
{
    const Image image = applicationImage();
    detail::VirtualClock clock;
    detail::ScopedClock installed(clock);
    auto device = std::make_shared<testing::ScriptedBootloader>(&clock);
    device->blockSeconds = secondsPerBlock;
    testing::ScopedScriptedDevice scripted(device);
    const std::string tracePath = "/tmp/bench_fenkflash_" + std::to_string(::getpid()) + ".trace.log";
    if (traceOpen && !startTrace({}, tracePath))
        state.SkipWithError("cannot open the trace");
    DfuDevice found;
    found.path = "/dev/bus/usb/001/007";
    found.serial = "BENCH";
    std::unique_ptr<DfuSession> session = openDfuSession(found);
    double cpu = 0, transfer = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        FlashReport report;
        programSession(*session, image, runOptions(), {}, report);
        cpu += cpuSeconds() - before;
        transfer += double(device->downloads.size() + device->uploadBlocks.size()) * secondsPerBlock;
        device->downloads.clear();
        device->uploadBlocks.clear();
        if (!report.verified)
            state.SkipWithError("not verified");
    }
    closeTrace();
    std::remove(tracePath.c_str());
    setCounters(state, cpu, transfer);
}

void BM_DeviceSession_TraceOpen(benchmark::State &state)
{
    programThroughDeviceSession(state, true);
}

void BM_DeviceSession_TraceClosed(benchmark::State &state)
{
    programThroughDeviceSession(state, false);
}

void BM_InMemorySession(benchmark::State &state)
{
    const Image image = applicationImage();
    FakeDfuSession session(parseDfuSeLayout(testing::f4LayoutString), {}, transferSize);
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        FlashReport report;
        programSession(session, image, runOptions(), {}, report);
        cpu += cpuSeconds() - before;
    }
    setCounters(state, cpu, double(state.iterations()) * blocksPerRun * secondsPerBlock);
}

// The flash plan over a layout of 8,192 sectors whose every other one the
// erase keeps, and an image of 262,144 spans of 16 bytes across its 16 MiB,
// the kept sectors holding the image's bytes already (goal: below 1 s; the
// plan looks up the spans of each sector and stretch, never every span).
void BM_PlanOverManyKeptSectors(benchmark::State &state)
{
    std::string text = "@Internal Flash /0x08000000/";
    for (int i = 0; i < 4096; ++i)
        text += "1*2Ka,1*2Kg,";
    const MemoryLayout layout = parseDfuSeLayout(text);
    const auto byteAt = [](std::uint64_t address) { return std::uint8_t(address * 7 + 3); };
    Image image;
    image.path = "bench.hex";
    for (std::uint64_t at = 0x08000000; at < 0x09000000; at += 64) {
        ImageSpan span{std::uint32_t(at), std::vector<std::uint8_t>(16)};
        for (std::size_t i = 0; i < 16; ++i)
            span.data[i] = byteAt(at + i);
        image.spans.push_back(std::move(span));
    }
    // A vector table at the start, in the first (kept) sector.
    const std::uint8_t vectors[8] = {0x00, 0x00, 0x02, 0x20, 0xC1, 0x01, 0x00, 0x08};
    std::copy(vectors, vectors + 8, image.spans.front().data.begin());
    image.normalize();
    const std::vector<std::uint8_t> head(image.spans.front().data);
    const FlashReader flash = [&](std::uint32_t address, std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = address + i < 0x08000010u ? head[address + i - 0x08000000u] : byteAt(address + i);
        return bytes;
    };
    std::size_t writes = 0;
    for (auto _ : state) {
        const FlashPlan plan = buildFlashPlan(layout, image, 32, 2048, flash);
        writes = plan.writes.size();
        benchmark::DoNotOptimize(writes);
    }
    state.counters["spans"] = double(image.spans.size());
    state.counters["writes"] = double(writes);
}

} // namespace

BENCHMARK(BM_PlanOverManyKeptSectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceSession_TraceOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceSession_TraceClosed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InMemorySession)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
