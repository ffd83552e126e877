// Expressions: compile and evaluate any text against a small definition,
// as a value, a condition and with a resolver, and as a field's formula; a
// text's prepared calls must give the numbers of writing each call's value
// into the text (clock functions aside). The input is one text; the
// seeds are the texts of the expression scripts of the tests, one each.
// Nothing here throws.

#include "FuzzInput.h"
#include "SmallDefinition.h"

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"

#include <QHash>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

class FuzzHost : public vl::expr::ExpressionHost
{
public:
    double value(const QString &name) const override { return name.size() % 2 ? 1.5 : 0.0; }
    const vl::ini::IniFile *definition() const override { return &fuzz::smallDefinition(); }
    bool isOnline() const override { return true; }
    std::optional<std::vector<double>> arrayValues(const QString &) const override
    {
        return std::vector<double>{1, 2, 3, 4};
    }
};

bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Both ways of evaluating calls, each with its own history, in both modes.
void comparePreparedCalls(const QString &text, vl::expr::ExpressionHost *host)
{
    if (text.contains(QLatin1StringView("timenow"), Qt::CaseInsensitive)
        || text.contains(QLatin1StringView("getlogtime"), Qt::CaseInsensitive))
        return;
    for (const bool fieldFormulas : {false, true}) {
        vl::expr::EvaluationState preparedState;
        vl::expr::EvaluationState substitutedState;
        vl::expr::ExpressionEvaluator prepared(host);
        vl::expr::ExpressionEvaluator substituted(host);
        prepared.state = &preparedState;
        substituted.state = &substitutedState;
        prepared.readsFieldFormulas = substituted.readsFieldFormulas = fieldFormulas;
        substituted.usesPreparedCalls = false;
        for (int round = 0; round < 3; ++round) {
            if (!sameNumber(prepared.evaluate(text), substituted.evaluate(text)))
                std::abort();
            // Values that read otherwise once written into the text at each
            // round: whole, negative, a fraction.
            const vl::expr::SymbolResolver moving = [round](const QString &name) {
                return double(name.size()) * (round == 1 ? -1.0 : round == 2 ? 0.25 : 1.0);
            };
            if (!sameNumber(prepared.evaluateWith(text, moving), substituted.evaluateWith(text, moving)))
                std::abort();
            preparedState.nextCycle();
            substitutedState.nextCycle();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static FuzzHost host;
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    vl::expr::EvaluationState state;
    QHash<QString, double> persistent;
    vl::expr::ExpressionEvaluator evaluator(&host);
    evaluator.state = &state;
    evaluator.persistentStore = &persistent;
    evaluator.evaluate(text); // compiles the text into the evaluator's cache
    evaluator.evaluateCondition(text);
    state.nextCycle();
    const vl::expr::SymbolResolver resolver = [](const QString &name) { return double(name.size()); };
    evaluator.evaluateWith(text, resolver);
    vl::expr::ExpressionEvaluator formula(&host);
    formula.readsFieldFormulas = true;
    formula.evaluate(text);
    comparePreparedCalls(text, &host);
    return 0;
}
