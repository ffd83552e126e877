// The page codec on a real definition: encoding a whole tune into its page
// images and decoding them again, and what the fields that share bytes add to a definition's use:
// building their index once, and making a loaded tune's aliases agree.
//
// "DecodeFormulaFields/<formulas>/<characters>" decodes a made definition of
// that many fields, each with a scale formula of its own of that many
// characters, as every command on a project does again: the cost of a
// formula byte is the same below and above the count of texts the engine
// kept compiled before it was sized to the definition (4,096), up to the
// formula text a definition may hold (goal: "ns_per_formula_byte" within
// a factor of 1.5 over the rows of one formula length).
//
// The definition is the demo definition the program ships; another one is
// measured by naming it in VL_BENCH_DEFINITION. The tune is what a page of
// recognisable bytes decodes to, so that every field holds a value.

#include "ini/IniParser.h"
#include "tune/StorageOverlaps.h"
#include "tune/TuneCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

struct RealTune {
    vl::ini::IniFile definition;
    vl::tune::PageImages images;
    vl::tune::Tune tune;
};

const RealTune &realTune()
{
    static const RealTune loaded = [] {
        RealTune result;
        const QByteArray named = qgetenv("VL_BENCH_DEFINITION");
        result.definition = vl::ini::IniParser().parse(named.isEmpty() ? QStringLiteral(VL_DEMO_INI)
                                                                        : QString::fromLocal8Bit(named));
        vl::tune::PageImages &images = result.images;
        for (int i = 0; i < result.definition.NPages && i < int(result.definition.PageSizes.size()); ++i) {
            QByteArray image(result.definition.PageSizes[size_t(i)], '\0');
            for (qsizetype b = 0; b < image.size(); ++b)
                image[b] = char((b * 7 + i) & 0x7F);
            images.insert(i + 1, image);
        }
        result.tune = vl::tune::TuneCodec().decodePages(images, result.definition);
        return result;
    }();
    return loaded;
}

void BM_EncodeWholeTune(benchmark::State &state)
{
    const RealTune &real = realTune();
    const vl::tune::TuneCodec codec;
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.encodePages(real.tune, real.definition));
    state.counters["fields"] = double(real.tune.fields.size());
}
BENCHMARK(BM_EncodeWholeTune)->Unit(benchmark::kMicrosecond);

// Every field of every page read through its scale and translate, as a
// connect or a burn's re-read does.
void BM_DecodeWholeTune(benchmark::State &state)
{
    const RealTune &real = realTune();
    const vl::tune::TuneCodec codec;
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.decodePages(real.images, real.definition));
    state.counters["fields"] = double(real.tune.fields.size());
}
BENCHMARK(BM_DecodeWholeTune)->Unit(benchmark::kMicrosecond);

// The scale and translate of every field that has a formula for either, as
// a decode, an encode and every edit ask for them.
void BM_ScalingOfFormulaFields(benchmark::State &state)
{
    const RealTune &real = realTune();
    std::vector<const vl::ini::IniField *> fields;
    for (const auto &[number, page] : real.definition.Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            if (field.ScaleExpression || field.TranslateExpression)
                fields.push_back(&field);
        }
    }
    const vl::tune::TuneCodec codec;
    for (auto _ : state) {
        for (const vl::ini::IniField *field : fields)
            benchmark::DoNotOptimize(codec.scalingOf(*field, real.tune, real.definition));
    }
    state.counters["fields"] = double(fields.size());
}
BENCHMARK(BM_ScalingOfFormulaFields)->Unit(benchmark::kMicrosecond);

void BM_BuildSharedBytesIndex(benchmark::State &state)
{
    const RealTune &real = realTune();
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::tune::StorageOverlaps(real.definition));
}
BENCHMARK(BM_BuildSharedBytesIndex)->Unit(benchmark::kMicrosecond);

// What opening a tune now adds to the encode that follows it.
void BM_ReconcileWholeTune(benchmark::State &state)
{
    const RealTune &real = realTune();
    const vl::tune::StorageOverlaps overlaps(real.definition);
    for (auto _ : state) {
        state.PauseTiming();
        vl::tune::Tune tune = real.tune;
        state.ResumeTiming();
        benchmark::DoNotOptimize(overlaps.reconcile(tune, real.definition));
    }
}
BENCHMARK(BM_ReconcileWholeTune)->Unit(benchmark::kMicrosecond);

// A definition of `formulas` one-byte fields, each scaled by a sum of its
// own of `length` characters.
vl::ini::IniFile formulaDefinition(int formulas, int length)
{
    QByteArray text = "[MegaTune]\n   signature = \"formula bench\"\n[Constants]\n   nPages = 1\n   pageSize = "
                      + QByteArray::number(formulas) + "\npage = 1\n";
    for (int i = 0; i < formulas; ++i) {
        const QByteArray own = QByteArray::number(i) + "*0+1";
        const QByteArray formula = own + QByteArray("+0").repeated(std::max(0, int(length - own.size()) / 2));
        text += "   f" + QByteArray::number(i) + " = scalar, U08, " + QByteArray::number(i) + ", \"ms\", {" + formula
                + "}, 0, 0, 255, 0\n";
    }
    vl::ini::IniParser parser;
    vl::ini::IniFile definition = parser.parse(QStringLiteral("/nonexistent/formulas.ini"), text);
    if (!parser.readError().isEmpty())
        qFatal("%s", qPrintable(parser.readError()));
    return definition;
}

void BM_DecodeFormulaFields(benchmark::State &state)
{
    const int formulas = int(state.range(0));
    const int length = int(state.range(1));
    const vl::ini::IniFile definition = formulaDefinition(formulas, length);
    vl::tune::PageImages images;
    images.insert(1, QByteArray(formulas, '\x05'));
    const vl::tune::TuneCodec codec;
    benchmark::DoNotOptimize(codec.decodePages(images, definition)); // compiled once
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.decodePages(images, definition));
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    const double bytes = double(formulas) * length;
    state.counters["formula_kib"] = bytes / 1024.0;
    state.counters["ns_per_formula_byte"] = ns / double(std::max<benchmark::IterationCount>(state.iterations(), 1)) / bytes;
}
BENCHMARK(BM_DecodeFormulaFields)
    ->Args({1000, 240})
    ->Args({4000, 240})
    ->Args({4200, 240})
    ->Args({4000, 60})
    ->Args({8000, 60})
    ->Args({16000, 60})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
