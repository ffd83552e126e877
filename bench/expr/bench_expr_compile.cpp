// Compiling hostile expression texts of up to 1 MB: deep parentheses around
// a number or a ternary, long flat sums, long chains of ternaries and long
// runs of letters in front of a call. Each iteration compiles one text once,
// as the first evaluation of a text does.

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

using vl::expr::ExpressionEvaluator;

constexpr qsizetype kMegabyte = 1000 * 1000;

QString nestedParentheses(qsizetype size, const QString &inner)
{
    const qsizetype depth = (size - inner.size()) / 2;
    return QString(depth, u'(') + inner + QString(depth, u')');
}

QString flatSum(qsizetype size)
{
    return QStringLiteral("rpm + ").repeated(size / 6) + QStringLiteral("1");
}

QString ternaryChain(qsizetype size)
{
    return QStringLiteral("a ? b : ").repeated(size / 8) + QStringLiteral("c");
}

QString longWordBeforeCall(qsizetype size)
{
    return QString(size - 4, u'a') + QStringLiteral(" (1)");
}

void compileOnce(benchmark::State &state, const QString &text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpressionEvaluator::compile(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["text_kB"] = double(text.size()) / 1e3;
}

void BM_NestedParentheses(benchmark::State &state)
{
    compileOnce(state, nestedParentheses(state.range(0) * kMegabyte / 10, QStringLiteral("1")));
}
BENCHMARK(BM_NestedParentheses)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_NestedParenthesesAroundTernary(benchmark::State &state)
{
    compileOnce(state, nestedParentheses(kMegabyte, QStringLiteral("a ? b : c")));
}
BENCHMARK(BM_NestedParenthesesAroundTernary)->Unit(benchmark::kMillisecond);

void BM_FlatSum(benchmark::State &state)
{
    compileOnce(state, flatSum(kMegabyte));
}
BENCHMARK(BM_FlatSum)->Unit(benchmark::kMillisecond);

void BM_TernaryChain(benchmark::State &state)
{
    compileOnce(state, ternaryChain(kMegabyte));
}
BENCHMARK(BM_TernaryChain)->Unit(benchmark::kMillisecond);

void BM_LongWordBeforeCall(benchmark::State &state)
{
    compileOnce(state, longWordBeforeCall(kMegabyte));
}
BENCHMARK(BM_LongWordBeforeCall)->Unit(benchmark::kMillisecond);

// The first evaluation of 100,000 nested parentheses, compile included, as
// the command line's dump-expr does it.
void BM_EvaluateNestedParentheses(benchmark::State &state)
{
    struct NoHost : vl::expr::ExpressionHost {
        double value(const QString &) const override { return 0; }
        const vl::ini::IniFile *definition() const override { return nullptr; }
        bool isOnline() const override { return false; }
    } host;
    const QString text = nestedParentheses(200001, QStringLiteral("1"));
    for (auto _ : state) {
        ExpressionEvaluator evaluator(&host);
        benchmark::DoNotOptimize(evaluator.evaluate(text));
    }
}
BENCHMARK(BM_EvaluateNestedParentheses)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
