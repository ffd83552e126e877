// One poll's evaluation of 120 (or 256) computed channels of 4,096
// characters each, as the live data service runs them (a resolver over the
// poll's values): channels whose every term calls min() (some 176 calls
// each), channels with one call, and the same channels without calls, the
// control. The "substituted" rows write every call's value into the text at
// every evaluation, as texts with calls were read before they were prepared
// once. The "glued" channels call min() on every term right after a digit
// ("1min(rpm, 1)"), so that each value reads as part of a longer number,
// or ("1min(rpm, 9000)") with values that change at every poll. The poll
// the program makes of such channels, with the definition's host, is timed
// beside that of plain channels in bench_livedata (BM_GluedCallsBesidePlain).
// Each text is prepared at the first poll, before the timing.

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"

#include <QHash>
#include <QList>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

using vl::expr::ExpressionEvaluator;

constexpr int kChannels = 120;
constexpr int kLength = 4096;

struct LiveHost : vl::expr::ExpressionHost {
    double value(const QString &) const override { return 0; }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return true; }
};

enum Calls { EveryTerm = 0, OneCall = 1, NoCall = 2, Glued = 3, GluedMoving = 4 };

// "min(rpm, 8000) * 0.1 + min(map, 250) * 0.2 + …" of kLength characters;
// glued, "1min(rpm, 1) * 0.1 + 1min(map, 1) * 0.2 + …".
QString channelText(int channel, Calls calls)
{
    QString text = QStringLiteral("%1").arg(channel);
    for (int term = 0; text.size() < kLength - 40; ++term) {
        const QString symbol = term % 2 ? QStringLiteral("map") : QStringLiteral("rpm");
        const bool call = calls == EveryTerm || (calls == OneCall && term == 0);
        if (calls == Glued)
            text += QStringLiteral(" + 1min(%1, 1) * 0.%2").arg(symbol).arg(term % 9 + 1);
        else if (calls == GluedMoving)
            text += QStringLiteral(" + 1min(%1, 9000) * 0.%2").arg(symbol).arg(term % 9 + 1);
        else
            text += call ? QStringLiteral(" + min(%1, %2) * 0.%3").arg(symbol).arg(8000 + term).arg(term % 9 + 1)
                         : QStringLiteral(" + %1 * 0.%2").arg(symbol).arg(term % 9 + 1);
    }
    return text + QString(kLength - text.size(), u' ');
}

void BM_ComputedChannelsPoll(benchmark::State &state)
{
    const auto calls = Calls(state.range(0));
    LiveHost host;
    ExpressionEvaluator evaluator(&host);
    evaluator.usesPreparedCalls = state.range(1) != 0;
    QList<QString> channels;
    const auto count = int(state.range(2));
    for (int i = 0; i < count; ++i)
        channels.append(channelText(i, calls));
    QHash<QString, double> values{{QStringLiteral("rpm"), 3000}, {QStringLiteral("map"), 95}};
    const vl::expr::SymbolResolver resolver = [&values](const QString &name) { return values.value(name, 0.0); };
    for (const QString &channel : channels)
        evaluator.evaluateWith(channel, resolver);
    double poll = 0;
    for (auto _ : state) {
        values[QStringLiteral("rpm")] = 3000 + poll;
        poll += 1;
        double sum = 0;
        for (const QString &channel : channels)
            sum += evaluator.evaluateWith(channel, resolver);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["channels"] = count;
    state.counters["chars_each"] = kLength;
    state.counters["compiled_texts"] = double(evaluator.cacheSize());
}
BENCHMARK(BM_ComputedChannelsPoll)
    ->ArgNames({"calls", "prepared", "channels"})
    ->Args({EveryTerm, 1, kChannels})
    ->Args({EveryTerm, 0, kChannels})
    ->Args({OneCall, 1, kChannels})
    ->Args({OneCall, 0, kChannels})
    ->Args({NoCall, 1, kChannels})
    ->Args({EveryTerm, 1, 256})
    ->Args({Glued, 1, 256})
    ->Args({GluedMoving, 1, 256})
    ->Args({NoCall, 1, 256})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
