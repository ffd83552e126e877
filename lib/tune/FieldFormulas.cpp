#include "tune/FieldFormulas.h"

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "expr/ExpressionLanguage.h"
#include "ini/IniExpressionBounds.h"

#include "base/NumberText.h"

#include <QSet>

#include <limits>
#include <memory>
#include <vector>

namespace vl::tune {
namespace {

// Definitions whose evaluators one thread keeps at once; a thread that reads
// more starts over.
constexpr size_t kEnginesPerThread = 4;
// Compiled texts one evaluator keeps before it starts over: as many as a
// definition's formulas may give, so that each is compiled once however
// many the definition has. A text the engine compiles is a formula or a
// part of one (a branch, a function's argument) of at least one character.
constexpr qsizetype kCompiledTextBase = 4096;

const QString *formulaOf(const ini::IniFile &definition, const QString &name)
{
    if (const QString *text = definition.ExpressionDefinitions.find(name))
        return text;
    if (const QString *text = definition.PcVariableExpressions.find(name))
        return text;
    return definition.Defines.find(name);
}

// The tune a formula reads, set for each evaluation.
class TuneHost final : public expr::ExpressionHost
{
public:
    explicit TuneHost(const ini::IniFile *definition) : m_definition(definition) {}

    double value(const QString &name) const override
    {
        if (m_tune) {
            if (const std::optional<double> number = tuneNumber(*m_tune, name))
                return *number;
        }
        if (const QString *text = m_definition->PcVariableExpressions.find(name))
            return m_evaluator->evaluateCached(formulaBody(*text));
        if (const QString *text = m_definition->Defines.find(name)) {
            double number = 0;
            if (parseDouble(*text, number))
                return number;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    const ini::IniFile *definition() const override { return m_definition; }
    bool isOnline() const override { return false; }

    std::optional<std::vector<double>> arrayValues(const QString &name) const override
    {
        const TuneValue *value = m_tune ? m_tune->fields.find(name) : nullptr;
        if (!value || !value->arrayValues)
            return std::nullopt;
        return std::vector<double>(value->arrayValues->begin(), value->arrayValues->end());
    }

    void attach(expr::ExpressionEvaluator *evaluator) { m_evaluator = evaluator; }
    void read(const Tune *tune) { m_tune = tune; }
    const Tune *reading() const { return m_tune; }

private:
    const ini::IniFile *m_definition;
    expr::ExpressionEvaluator *m_evaluator = nullptr;
    const Tune *m_tune = nullptr;
};

// One definition's evaluator with its compiled texts. The evaluator keeps an
// index of the definition's output channels by offset; a definition at the
// address of one that is gone could find that index stale, which only the
// by-offset functions read, and they read channels, which a tune has no
// values for.
struct Engine {
    explicit Engine(const ini::IniFile *definition)
        : host(definition), evaluator(&host), compiledTextLimit(kCompiledTextBase + ini::formulaTextLength(*definition))
    {
        host.attach(&evaluator);
        evaluator.readsFieldFormulas = true;
    }
    TuneHost host;
    expr::ExpressionEvaluator evaluator;
    qsizetype compiledTextLimit;
};

expr::ExpressionEvaluator &evaluatorFor(const ini::IniFile &definition)
{
    thread_local std::vector<std::unique_ptr<Engine>> engines;
    for (std::unique_ptr<Engine> &engine : engines) {
        if (engine->host.definition() != &definition)
            continue;
        if (engine->evaluator.cacheSize() > engine->compiledTextLimit)
            engine = std::make_unique<Engine>(&definition);
        return engine->evaluator;
    }
    if (engines.size() >= kEnginesPerThread)
        engines.clear();
    engines.push_back(std::make_unique<Engine>(&definition));
    return engines.back()->evaluator;
}

bool startsLikeName(const QString &token)
{
    return !token.isEmpty() && (token.front() == u'_' || token.front().isLetter());
}

// The names in the order first met; `seen` holds them too, so a formula of
// many names is read in one pass.
struct NamesRead {
    QStringList names;
    QSet<QString> seen;
    QSet<QString> followed;
    // Formulas followed so far, and the most a walk may follow: every
    // formula of the definition once.
    qsizetype followCount = 0;
    qsizetype followBound = 0;
};

// Depth first without recursion, so a chain of formulas of any length is
// followed to its end.
void collectNames(const QString &text, const ini::IniFile &definition, NamesRead &read)
{
    struct Reading {
        QStringList tokens;
        qsizetype next = 0;
    };
    QList<Reading> walk{{expr::tokenize(text), 0}};
    while (!walk.isEmpty()) {
        if (walk.last().next >= walk.last().tokens.size()) {
            walk.removeLast();
            continue;
        }
        const QString token = walk.last().tokens.at(walk.last().next++);
        if (!startsLikeName(token))
            continue;
        if (!read.seen.contains(token)) {
            read.seen.insert(token);
            read.names.append(token);
        }
        const QString *formula = formulaOf(definition, token);
        if (!formula || read.followed.contains(token))
            continue;
        if (++read.followCount > read.followBound)
            return;
        read.followed.insert(token);
        walk.append({expr::tokenize(*formula), 0});
    }
}

} // namespace

QString formulaBody(const QString &text)
{
    QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(u'{') && t.endsWith(u'}'))
        t = t.sliced(1, t.size() - 2).trimmed();
    return t;
}

double formulaValue(const QString &text, const Tune &tune, const ini::IniFile &definition)
{
    expr::ExpressionEvaluator &evaluator = evaluatorFor(definition);
    auto &host = static_cast<TuneHost &>(*evaluator.host());
    const Tune *previous = host.reading();
    host.read(&tune);
    const double value = evaluator.evaluate(text);
    host.read(previous);
    return value;
}

std::optional<double> tuneNumber(const Tune &tune, const QString &name)
{
    const TuneValue *value = tune.fields.find(name);
    if (!value)
        return std::nullopt;
    if (value->scalarValue)
        return *value->scalarValue;
    if (value->bitsRawValue)
        return double(*value->bitsRawValue);
    return std::nullopt;
}

QStringList namesReadBy(const QString &expression, const ini::IniFile &definition, qsizetype *formulasFollowed)
{
    NamesRead read;
    read.followBound = definition.ExpressionDefinitions.size() + definition.PcVariableExpressions.size()
                       + definition.Defines.size();
    collectNames(expression, definition, read);
    if (formulasFollowed)
        *formulasFollowed = read.followCount;
    return read.names;
}

} // namespace vl::tune
