// Firmware packages: inspecting the largest image, one full of brand texts
// and one full of overlapping identity texts, unpacking a bundle at its content limit (time and peak memory) and
// the re-check before flashing.

#include "FirmwareFixtures.h"
#include "PeakMemory.h"

#include "firmware/FirmwareFiles.h"
#include "firmware/FirmwarePackage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// A valid image grown to the size, its identity and vectors in place.
QByteArray imageOfSize(qsizetype size)
{
    fwtest::ImageSpec spec;
    spec.size = size;
    return fwtest::makeImage(spec);
}

// A 64 MiB image file (Intel HEX of a span that passes the flash window, so
// the loader refuses it only after reading it whole) with its INI.
void inspectImage64MiB(benchmark::State &state)
{
    QTemporaryDir dir;
    QByteArray hex = fwtest::toIntelHex(imageOfSize(4 * 1024 * 1024));
    hex.append(QByteArray(vl::firmware::kImageReadLimit - hex.size(), '\n'));
    fwtest::writeBytes(dir.filePath("fw.hex"), hex);
    fwtest::writeBytes(dir.filePath("fw.ini"), fwtest::makeIni());
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(vl::firmware::inspectFirmware(dir.filePath("fw.hex"), dir.filePath("fw.ini")));
        } catch (const std::exception &) {
        }
    }
    state.SetBytesProcessed(state.iterations() * hex.size());
}
BENCHMARK(inspectImage64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The INI part of an inspection alone, to set against the one above.
void inspectSmallImage(benchmark::State &state)
{
    QTemporaryDir dir;
    fwtest::writeBytes(dir.filePath("fw.bin"), fwtest::makeImage());
    fwtest::writeBytes(dir.filePath("fw.ini"), fwtest::makeIni());
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::firmware::inspectFirmware(dir.filePath("fw.bin"), dir.filePath("fw.ini")));
}
BENCHMARK(inspectSmallImage)->Unit(benchmark::kMillisecond);

// 128 MiB of entries (two images of 64 MiB and 64 MiB less 1 KiB, one
// INI), stored: extraction, reading, hashing and pairing.
void unpackBundle128MiB(benchmark::State &state)
{
    QTemporaryDir dir;
    testzip::Archive archive;
    archive.entries.append({"rusefi.bin", imageOfSize(64 * 1024 * 1024), 0});
    archive.entries.append({"dralvex.bin", imageOfSize(64 * 1024 * 1024 - 1024), 0});
    archive.entries.append({"rusefi.ini", fwtest::makeIni(), 0});
    fwtest::writeBytes(dir.filePath("bundle.zip"), archive.build());
    archive = {};
    int run = 0;
    const double peak = bench::worstPeakGrowth(state, [&] {
        try {
            vl::firmware::unpackBundle(dir.filePath("bundle.zip"), dir.filePath(QString::number(run++)), QString());
        } catch (const std::exception &) {
        }
        state.PauseTiming();
        QDir(dir.filePath(QString::number(run - 1))).removeRecursively();
    });
    state.counters["peakGrowthMiB"] = peak / (1024 * 1024);
}
BENCHMARK(unpackBundle128MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 4 MiB raw image whose bytes are brand texts with no zero byte after any
// of them, its one identity at the end: the identity scan looks at most an
// identity's length past each brand text. Goal: well under 100 ms.
void inspectBrandTexts4MiB(benchmark::State &state)
{
    QTemporaryDir dir;
    fwtest::ImageSpec spec;
    spec.size = 4 * 1024 * 1024;
    QByteArray image = fwtest::makeImage(spec);
    const QByteArray brand = "rusEFI ";
    for (qsizetype at = 0x1000; at + brand.size() < image.size() - 0x1000; at += brand.size())
        image.replace(at, brand.size(), brand);
    const QByteArray identity = QByteArray("rusEFI ") + fwtest::kIdentity;
    image.replace(image.size() - 0x800, identity.size() + 1, identity + '\0');
    fwtest::writeBytes(dir.filePath("fw.bin"), image);
    fwtest::writeBytes(dir.filePath("fw.ini"), fwtest::makeIni());
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::firmware::inspectFirmware(dir.filePath("fw.bin"), dir.filePath("fw.ini")));
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(inspectBrandTexts4MiB)->Unit(benchmark::kMillisecond);

// A 4 MiB raw image of identity texts that overlap: each one a run of brand
// words before a build name of its own, so that every brand word starts an
// identity of its own that ends at the same zero byte (about 550,000 in
// all). The check needs only to know whether there is exactly one.
void inspectOverlappingIdentities4MiB(benchmark::State &state)
{
    QTemporaryDir dir;
    fwtest::ImageSpec spec;
    spec.size = 4 * 1024 * 1024;
    spec.identities = {};
    QByteArray image = fwtest::makeImage(spec);
    QByteArray brands;
    for (int i = 0; i < 36; ++i)
        brands += "rusEFI ";
    qsizetype at = 0x200;
    for (int n = 0;; ++n) {
        const QByteArray text = brands + "master.2024.05.01.testboard." + QByteArray::number(n) + '\0';
        if (at + text.size() > image.size())
            break;
        image.replace(at, text.size(), text);
        at += text.size();
    }
    fwtest::writeBytes(dir.filePath("fw.bin"), image);
    fwtest::writeBytes(dir.filePath("fw.ini"), fwtest::makeIni());
    const double peak = bench::worstPeakGrowth(state, [&] {
        try {
            benchmark::DoNotOptimize(vl::firmware::inspectFirmware(dir.filePath("fw.bin"), dir.filePath("fw.ini")));
        } catch (const std::exception &) {
        }
        state.PauseTiming();
    });
    state.counters["peakGrowthMiB"] = peak / (1024 * 1024);
}
BENCHMARK(inspectOverlappingIdentities4MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The re-check of the preflight: a 64 MiB image and an 8 MiB INI hashed again.
void recheck64MiB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray image = imageOfSize(vl::firmware::kImageReadLimit);
    const QByteArray ini = fwtest::makeIni() + QByteArray(vl::firmware::kIniReadLimit - fwtest::makeIni().size(), ';');
    fwtest::writeBytes(dir.filePath("fw.bin"), image);
    fwtest::writeBytes(dir.filePath("fw.ini"), ini);
    vl::firmware::FirmwarePackage package;
    package.imagePath = dir.filePath("fw.bin");
    package.iniPath = dir.filePath("fw.ini");
    package.imageSha256 = vl::firmware::sha256Hex(image);
    package.iniSha256 = vl::firmware::sha256Hex(ini);
    for (auto _ : state)
        package.verifyUnchanged();
}
BENCHMARK(recheck64MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
