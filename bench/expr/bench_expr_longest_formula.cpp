// The longest formula a definition may give (kMaxFormulaLength characters),
// as a field's scale is read: compiled once and evaluated from the cache,
// and as a formula that calls a function, prepared once with its call and
// then evaluated (every edit and preview that reads it). The same formula
// whose call is glued to a digit before it ("1abs(stoich)", its value read
// as part of a longer number) is timed beside the plain formula, which it is
// to stay within kGluedAllowance of (the output says "PAST" otherwise). The
// memory figure is
// that of 4,096 such formulas compiled in one evaluator, the most distinct
// texts a field-formula evaluator keeps before it starts over.

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniExpressionBounds.h"

#include "BesidePlain.h"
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

// How much slower the formula with a glued call may be than the plain one.
constexpr double kGluedAllowance = 1.15;

enum class Tail { Plain, Call, GluedCall };

// "stoich * 0.1 + stoich * 0.1 + …" of exactly kMaxFormulaLength characters;
// with a call, the last term is "abs(stoich)", glued "1abs(stoich)".
QString longestFormula(Tail kind, int variant = 0)
{
    const QString head = QStringLiteral("%1 + ").arg(variant);
    const QString tail = kind == Tail::Call        ? QStringLiteral("abs(stoich)")
                         : kind == Tail::GluedCall ? QStringLiteral("1abs(stoich)")
                                                   : QStringLiteral("stoich");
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
    const QString text = longestFormula(Tail::Plain);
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
    const QString text = longestFormula(Tail::Plain);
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
    const QString text = longestFormula(Tail::Call);
    evaluator.evaluate(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.evaluate(text));
}
BENCHMARK(BM_LongestFormulaWithCall)->Unit(benchmark::kMicrosecond);

// The formula with a glued call evaluated in turn with the plain one: the
// iteration time is the glued formula's, the ratio that to the plain one.
void BM_LongestFormulaGluedBesidePlain(benchmark::State &state)
{
    TuneHost host;
    ExpressionEvaluator evaluator(&host);
    evaluator.readsFieldFormulas = true;
    const QString glued = longestFormula(Tail::GluedCall);
    const QString plain = longestFormula(Tail::Plain);
    evaluator.evaluate(glued);
    evaluator.evaluate(plain);
    bench::timeBesidePlain(
        state, [&] { return evaluator.evaluate(glued); }, [&] { return evaluator.evaluate(plain); }, kGluedAllowance,
        "plain_us", 1e6, "within the plain formula's cost");
    state.counters["text_chars"] = double(glued.size());
}
BENCHMARK(BM_LongestFormulaGluedBesidePlain)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LongestFormulasCompiled(benchmark::State &state)
{
    TuneHost host;
    constexpr int kFormulas = 4096;
    std::vector<QString> texts;
    for (int i = 0; i < kFormulas; ++i)
        texts.push_back(longestFormula(Tail::Plain, i));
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
