// The longest formula a definition may give (kMaxFormulaLength characters),
// as a field's scale is read: compiled once and evaluated from the cache,
// and as a formula that calls a function, prepared once with its call and
// then evaluated (every edit and preview that reads it). The memory figure is
// that of 4,096 such formulas compiled in one evaluator, the most distinct
// texts a field-formula evaluator keeps before it starts over.

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniExpressionBounds.h"

#include "PeakMemory.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

using vl::expr::ExpressionEvaluator;

struct TuneHost : vl::expr::ExpressionHost {
    double value(const QString &) const override { return 1; }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return false; }
};

// "stoich * 0.1 + stoich * 0.1 + …" of exactly kMaxFormulaLength characters;
// with a call, the last term is "abs(stoich)".
QString longestFormula(bool withCall, int variant = 0)
{
    const QString head = QStringLiteral("%1 + ").arg(variant);
    const QString tail = withCall ? QStringLiteral("abs(stoich)") : QStringLiteral("stoich");
    const QString term = QStringLiteral("stoich * 0.1 + ");
    QString text = head;
    while (text.size() + term.size() + tail.size() <= vl::ini::kMaxFormulaLength)
        text += term;
    text += tail;
    return text + QString(vl::ini::kMaxFormulaLength - text.size(), u' ');
}

void BM_LongestFormulaFirstEvaluation(benchmark::State &state)
{
    TuneHost host;
    const QString text = longestFormula(false);
    for (auto _ : state) {
        ExpressionEvaluator evaluator(&host);
        evaluator.readsFieldFormulas = true;
        benchmark::DoNotOptimize(evaluator.evaluate(text));
    }
    state.counters["text_chars"] = double(text.size());
}
BENCHMARK(BM_LongestFormulaFirstEvaluation)->Unit(benchmark::kMicrosecond);

void BM_LongestFormulaCached(benchmark::State &state)
{
    TuneHost host;
    ExpressionEvaluator evaluator(&host);
    evaluator.readsFieldFormulas = true;
    const QString text = longestFormula(false);
    evaluator.evaluate(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.evaluate(text));
}
BENCHMARK(BM_LongestFormulaCached)->Unit(benchmark::kMicrosecond);

// Prepared anew at every evaluation: what one edit pays for each such
// formula it reads.
void BM_LongestFormulaWithCall(benchmark::State &state)
{
    TuneHost host;
    ExpressionEvaluator evaluator(&host);
    evaluator.readsFieldFormulas = true;
    const QString text = longestFormula(true);
    evaluator.evaluate(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.evaluate(text));
}
BENCHMARK(BM_LongestFormulaWithCall)->Unit(benchmark::kMicrosecond);

void BM_LongestFormulasCompiled(benchmark::State &state)
{
    TuneHost host;
    constexpr int kFormulas = 4096;
    std::vector<QString> texts;
    for (int i = 0; i < kFormulas; ++i)
        texts.push_back(longestFormula(false, i));
    const double peak = bench::worstPeakGrowth(state, [&] {
        ExpressionEvaluator evaluator(&host);
        for (const QString &text : texts)
            benchmark::DoNotOptimize(evaluator.evaluate(text));
        state.PauseTiming();
    });
    state.counters["formulas"] = kFormulas;
    state.counters["peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_LongestFormulasCompiled)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
