// dump-expr: an expression vector script against a definition. The script
// sets symbol values, records history and evaluates expressions, conditions
// and resolver lookups on one evaluator that lives for the whole script.

#include "DumpExpr.h"

#include "DumpOutput.h"
#include "InputFiles.h"

#include "base/JsonValue.h"
#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniFile.h"

#include <QHash>

#include <exception>
#include <optional>

namespace vl::cli {
namespace {

using json::JsonValue;

// Symbols come from the script's value table; unknown names are 0.
class ScriptHost : public expr::ExpressionHost
{
public:
    explicit ScriptHost(const ini::IniFile *definition) : m_definition(definition) {}

    double value(const QString &name) const override { return values.value(name, 0.0); }
    const ini::IniFile *definition() const override { return m_definition; }
    bool isOnline() const override { return false; }

    QHash<QString, double> values;

private:
    const ini::IniFile *m_definition;
};

struct ScriptLine {
    QString verb;
    QString rest;
};

// The verb ends at the first space (a tab does not separate).
ScriptLine splitLine(const QString &line)
{
    const qsizetype space = line.indexOf(u' ');
    if (space < 0)
        return {line, QString()};
    return {line.first(space), line.sliced(space + 1).trimmed()};
}

struct NameAndValue {
    QString name;
    double value = 0;
};

// "name value": the value converts like QString::toDouble, so text that is
// no number gives 0.
std::optional<NameAndValue> splitNameAndValue(const QString &rest)
{
    const qsizetype space = rest.indexOf(u' ');
    if (space < 0)
        return std::nullopt;
    return NameAndValue{rest.first(space).trimmed(), rest.sliced(space + 1).trimmed().toDouble()};
}

// A text that met a bound of the evaluation, or reads itself, has no value:
// the record says why.
JsonValue resultRecord(const QString &kind, const QString &expression, JsonValue value, const QString &refusal)
{
    JsonValue record = JsonValue::makeObject();
    record.insert(QStringLiteral("Kind"), kind);
    record.insert(QStringLiteral("Expr"), expression);
    record.insert(QStringLiteral("Value"), std::move(value));
    if (!refusal.isEmpty())
        record.insert(QStringLiteral("Refused"), refusal);
    return record;
}

class ScriptRun
{
public:
    explicit ScriptRun(const ini::IniFile *definition) : m_host(definition), m_evaluator(&m_host)
    {
        m_evaluator.state = &m_state;
        m_evaluator.persistentStore = &m_persistent;
        m_evaluator.shareNamedValues();
    }

    // False for a bad line.
    bool run(const QString &line)
    {
        const ScriptLine parts = splitLine(line);
        const QString &verb = parts.verb;
        const QString &rest = parts.rest;
        // The evaluations of one frame share the named formulas they work
        // out, as the channels of one poll do; a frame ends where what they
        // read changes: a value set or recorded, a cycle, or the lookup
        // table taking the host's place.
        const bool lookup = verb == u"lookup";
        const bool evaluates = lookup || verb == u"expr" || verb == u"cond";
        if (!evaluates || lookup != m_lastReadLookup)
            m_evaluator.shareNamedValues();
        if (evaluates)
            m_lastReadLookup = lookup;
        if (verb == u"set" || verb == u"lset" || verb == u"record") {
            const std::optional<NameAndValue> entry = splitNameAndValue(rest);
            if (!entry)
                return false;
            if (verb == u"set")
                m_host.values.insert(entry->name, entry->value);
            else if (verb == u"lset")
                m_lookup.insert(entry->name, entry->value);
            else
                m_state.recordValue(entry->name, entry->value);
        } else if (verb == u"cycle") {
            m_state.nextCycle();
        } else if (verb == u"resetstate") {
            m_state.reset();
        } else if (verb == u"expr") {
            const double value = m_evaluator.evaluate(rest);
            m_results.append(resultRecord(verb, rest, JsonValue::fromDouble(value), m_evaluator.refusal()));
        } else if (verb == u"cond") {
            const bool holds = m_evaluator.evaluateCondition(rest);
            m_results.append(resultRecord(verb, rest, JsonValue(holds), m_evaluator.refusal()));
        } else if (verb == u"lookup") {
            const QHash<QString, double> &lookup = m_lookup;
            const expr::SymbolResolver resolver = [&lookup](const QString &name) {
                return lookup.value(name, 0.0);
            };
            const double value = m_evaluator.evaluateWith(rest, resolver);
            m_results.append(resultRecord(verb, rest, JsonValue::fromDouble(value), m_evaluator.refusal()));
        } else {
            return false;
        }
        return true;
    }

    const JsonValue &results() const { return m_results; }

private:
    ScriptHost m_host;
    expr::EvaluationState m_state;
    QHash<QString, double> m_lookup;
    QHash<QString, double> m_persistent;
    expr::ExpressionEvaluator m_evaluator;
    bool m_lastReadLookup = false;
    JsonValue m_results = JsonValue::makeArray();
};

} // namespace

int dumpExpr(const QStringList &args)
{
    const QString &iniPath = args.at(0);
    const QString &scriptPath = args.at(1);
    const QString &outPath = args.at(2);
    if (!requireFile(iniPath) || !requireFile(scriptPath))
        return 2;

    // The script runs against the definition: without one it would give
    // other values, so a definition that cannot be read ends the command.
    ini::IniFile definition;
    try {
        if (!loadDefinition(iniPath, definition))
            return 2;
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }

    QByteArray script;
    if (!readInputFile(scriptPath, script))
        return 2;
    QString text = QString::fromUtf8(script);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    ScriptRun run(&definition);
    const QStringList lines = text.split(u'\n');
    int lineNumber = 0;
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        try {
            if (!run.run(line))
                return reportError(QStringLiteral("bad vector script line %1: %2").arg(lineNumber).arg(line));
        } catch (const std::exception &error) {
            return reportError(QString::fromUtf8(error.what()));
        }
    }
    return writeJsonFile(run.results(), outPath);
}

} // namespace vl::cli
