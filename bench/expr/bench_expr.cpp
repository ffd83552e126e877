// Time per evaluation of typical computed-channel expressions against a
// host, with a warm compile cache as on every live-data frame after the
// first: plain arithmetic, ternaries and named expressions, and texts that
// call built-in functions.

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"

#include "ini/IniFile.h"

#include <QHash>

#include <benchmark/benchmark.h>

namespace {

// Serves both as value source and as definition: the evaluator gets a pointer to it, so a host
// must be declared before the evaluator that uses it and outlive it.
class ChannelHost : public vl::expr::ExpressionHost
{
public:
    ChannelHost()
    {
        const std::pair<const char *, double> channels[] = {
            {"rpm", 3150}, {"map", 142}, {"baro", 101}, {"tps", 37.5}, {"coolantRaw", 128},
            {"coolant", 88}, {"iatRaw", 72}, {"afr", 13.2}, {"stoich", 14.7}, {"injOpen", 1.1},
            {"batCorrection", 104}, {"pulseWidth3", 3.4}, {"pulseLimit", 38.1}, {"stagingEnabled", 1},
            {"advance", 24}, {"loopsPerSecond", 4120}, {"pinLayout", 3}, {"tpsflood", 90},
            {"crankRPM", 400}, {"vss", 87},
        };
        // The same table fills the values here and the output channels below, so a channel added
        // to it is both readable and declared.
        for (const auto &[name, value] : channels)
            values.insert(QString::fromLatin1(name), value);

        // A named expression with no entry in the values: with map 142 and baro 101 it comes to 41
        // * 0.145038, about 5.95. That is above 5, so the last plain text is true through this
        // name, its first half being false (tps 37.5 is not above 90).
        ini.ExpressionDefinitions.insertOrAssign(QStringLiteral("map_psi"),
                                                        QStringLiteral("(map - baro) * 0.145038"));
        // The list that the arrayValue text reads. It has eight entries, so an index of pinLayout
        // 3 stays inside it.
        vl::ini::IniConstantExtension outputs;
        outputs.ConstantName = QStringLiteral("boardFuelOutputs");
        outputs.ExtensionType = vl::ini::IniExtensionType::DefaultValue;
        outputs.ArrayValues = {4, 4, 8, 8, 4, 6, 4, 8};
        ini.ConstantExtensions.push_back(outputs);
        for (const auto &[name, value] : channels) {
            vl::ini::IniField field;
            field.Name = QString::fromLatin1(name);
            ini.OutputChannels.insertOrAssign(field.Name, field);
        }
    }

    // A name without a value reads as 0 instead of failing, so a misspelt channel in a text would
    // still be timed, with other operands.
    double value(const QString &name) const override { return values.value(name, 0.0); }
    const vl::ini::IniFile *definition() const override { return &ini; }
    bool isOnline() const override { return true; }

    QHash<QString, double> values;
    vl::ini::IniFile ini;
};

// 10 to 20 tokens each, no function call.
const char *const kPlain[] = {
    "{ (coolantRaw - 40) * 1.8 + 32 }",                          // 9 tokens
    "{ ((rpm * map) / 1000 + tps * 2 - coolant) / 3 }",          // 17 tokens
    "{ rpm && stagingEnabled ? ( 100.0*pulseWidth3/pulseLimit ) : 0 }", // ternary, 13 tokens
    "{ (tps > tpsflood) && (rpm < crankRPM) || map_psi > 5 }",    // 15 tokens, a named expression
};

// A function call each.
const char *const kWithCall[] = {
    "{ abs(advance - 10) * 2 }",
    "{ max(afr, 10) / stoich }",
    "{ smoothBasic( loopsPerSecond, 75) }",
    "{ arrayValue( array.boardFuelOutputs, pinLayout ) }",
};

void evaluateOne(benchmark::State &state, const char *text)
{
    ChannelHost host;
    // Declared before the evaluator, which keeps its address.
    vl::expr::EvaluationState history;
    vl::expr::ExpressionEvaluator evaluator(&host);
    evaluator.state = &history;
    const QString expression = QString::fromLatin1(text);
    evaluator.evaluate(expression); // compile once
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.evaluate(expression));
    state.SetLabel(text);
}

void BM_Plain(benchmark::State &state)
{
    evaluateOne(state, kPlain[state.range(0)]);
}
// DenseRange includes both ends, hence the - 1: four texts give the arguments 0 to 3, each a valid
// index.
BENCHMARK(BM_Plain)->DenseRange(0, std::size(kPlain) - 1);

void BM_WithCall(benchmark::State &state)
{
    evaluateOne(state, kWithCall[state.range(0)]);
}
BENCHMARK(BM_WithCall)->DenseRange(0, std::size(kWithCall) - 1);

// One live-data frame of all eight texts with a resolver, as the live-data
// service evaluates computed channels.
void BM_FrameWithResolver(benchmark::State &state)
{
    ChannelHost host;
    vl::expr::EvaluationState history;
    vl::expr::ExpressionEvaluator evaluator(&host);
    evaluator.state = &history;
    // Holds the host by reference and gives 0 for names outside its values, map_psi among them.
    const vl::expr::SymbolResolver resolver = [&host](const QString &name) { return host.values.value(name); };
    QStringList texts;
    for (const char *text : kPlain)
        texts.append(QString::fromLatin1(text));
    for (const char *text : kWithCall)
        texts.append(QString::fromLatin1(text));
    // One iteration is a whole frame, and the evaluator outlives it, so texts compiled in one
    // frame serve the next.
    for (auto _ : state) {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(evaluator.evaluateWith(text, resolver));
    }
    // Counts texts, not frames: 1000 iterations make 8000 items, while the reported time stays
    // that of a frame.
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_FrameWithResolver);

// The first evaluation of a text, compile included.
void BM_CompileAndEvaluate(benchmark::State &state)
{
    ChannelHost host;
    const QString expression = QString::fromLatin1(kPlain[1]);
    // The evaluator is built inside the loop so that no iteration finds the text already compiled;
    // its construction and destruction are timed too.
    for (auto _ : state) {
        vl::expr::ExpressionEvaluator evaluator(&host);
        benchmark::DoNotOptimize(evaluator.evaluate(expression));
    }
}
BENCHMARK(BM_CompileAndEvaluate);

} // namespace

BENCHMARK_MAIN();
