// The formula engine against a model of the language: seeded random
// definitions of named formulas (chains, fans, rings of every length,
// conditionals whose branch is taken or not, function calls up to and past
// the calls one text may make, running sums) are worked out by a small
// reference evaluator written here from the language's rules, and compared
// with every path the program reads formulas on: the evaluator offline,
// the live data service on a frame, dump-expr and a datalog math channel.
// Each reads the same number bit for bit, or NaN where the reference reads
// none, or refuses a text past a bound with the sentence naming it. A
// failing seed prints its formulas.

#include "datalog/DatalogController.h"

#include "DatalogLogs.h"

#include "comms/EcuCommandService.h"
#include "comms/LiveDataService.h"
#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kCallBound = 6400;
constexpr qsizetype kLengthBound = 16384;

// ---------------------------------------------------------------------------
// The model: formulas as trees, printed in the language and worked out by
// its rules. A sum is a run of terms joined by + - * / read with the usual
// precedence (* and / before + and -, each from the left), so that no
// parenthesis is needed: a parenthesis inside a call's argument would keep
// the call from being one. A conditional stands only where the language
// reads one: a whole formula, a whole function argument, or a branch of
// another conditional.

struct Node {
    enum Kind { Number, Channel, Name, Sum, Call, Accumulate, Conditional };
    Kind kind = Number;
    int value = 0;            // Number's value, Channel's index, Name's index, Accumulate's key
    QString function;         // Call: "abs", "min" or "max"
    std::vector<Node> terms;  // Sum's terms, Call's arguments; Conditional: left, right, whenTrue, whenFalse
    std::vector<char> ops;    // Sum: between the terms; Conditional: the comparison
};

const char *const kChannels[] = {"rpm", "map", "tps"};

QString print(const Node &node, bool inMath);

QString printTerm(const Node &node, bool inMath)
{
    return print(node, inMath);
}

QString print(const Node &node, bool inMath)
{
    switch (node.kind) {
    case Node::Number: return QString::number(node.value);
    case Node::Channel: return inMath ? QStringLiteral("f%1").arg(node.value + 1) : QString::fromLatin1(kChannels[node.value]);
    case Node::Name: return QStringLiteral("n%1").arg(node.value);
    case Node::Accumulate: return QStringLiteral("accumulate(%1)").arg(node.value);
    case Node::Sum: {
        QString text = printTerm(node.terms[0], inMath);
        for (size_t i = 1; i < node.terms.size(); ++i)
            text += QStringLiteral(" %1 ").arg(QChar(node.ops[i - 1])) + printTerm(node.terms[i], inMath);
        return text;
    }
    case Node::Call: {
        QStringList arguments;
        for (const Node &argument : node.terms)
            arguments << print(argument, inMath);
        return node.function + "(" + arguments.join(QStringLiteral(", ")) + ")";
    }
    case Node::Conditional: {
        const QString comparison = node.ops[0] == '=' ? QStringLiteral("==") : QString(QChar(node.ops[0]));
        QString whenTrue = print(node.terms[2], inMath);
        if (node.terms[2].kind == Node::Conditional)
            whenTrue = "(" + whenTrue + ")";
        return print(node.terms[0], inMath) + " " + comparison + " " + print(node.terms[1], inMath) + " ? " + whenTrue
               + " : " + print(node.terms[3], inMath);
    }
    }
    return {};
}

int callsIn(const Node &node)
{
    int calls = node.kind == Node::Call || node.kind == Node::Accumulate ? 1 : 0;
    for (const Node &term : node.terms)
        calls += callsIn(term);
    return calls;
}

// One outermost evaluation: a named formula is worked out once, when a
// branch taken first reads it; one read again while it is worked out reads
// itself, and the evaluation then has no number. A text is read as the
// language reads it: a conditional of the whole text reads its condition
// and then the branch chosen, each a text of its own; any other text first
// makes every function call in it, innermost and leftmost first (also the
// calls inside a conditional that is a call's argument, whichever branch it
// then chooses), each call reading its arguments as it is made, and then
// reads what stands outside the calls, from the left.
class Reference
{
public:
    Reference(const std::vector<Node> &formulas, const double *channels, QHash<int, double> &sums)
        : m_formulas(formulas), m_channels(channels), m_sums(sums)
    {
    }

    double outermost(const Node &node)
    {
        if (callsIn(node) > kCallBound)
            return kNaN;
        const double value = text(node);
        return m_readsItself ? kNaN : value;
    }

private:
    using CallValues = QHash<const Node *, double>;

    static bool isCall(const Node &node) { return node.kind == Node::Call || node.kind == Node::Accumulate; }

    static double binary(char op, double a, double b)
    {
        switch (op) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        default: return b == 0.0 ? 0.0 : a / b;
        }
    }

    // A text: a conditional of the whole text, or calls first and then the rest.
    double text(const Node &node)
    {
        if (node.kind == Node::Conditional) {
            const bool holds = condition(node);
            return text(node.terms[holds ? 2 : 3]);
        }
        CallValues values;
        makeCalls(node, values);
        return run(node, values);
    }

    // The condition "left op right" is a text of its own.
    bool condition(const Node &node)
    {
        CallValues values;
        makeCalls(node.terms[0], values);
        makeCalls(node.terms[1], values);
        return holds(node, run(node.terms[0], values), run(node.terms[1], values));
    }

    static bool holds(const Node &node, double left, double right)
    {
        const char op = node.ops[0];
        return op == '>' ? left > right : op == '<' ? left < right : std::fabs(left - right) < 5e-324;
    }

    // Every call within the node, each after the calls in its arguments.
    void makeCalls(const Node &node, CallValues &values)
    {
        if (!isCall(node)) {
            for (const Node &term : node.terms)
                makeCalls(term, values);
            return;
        }
        for (const Node &argument : node.terms)
            makeCalls(argument, values);
        if (node.kind == Node::Accumulate) {
            values.insert(&node, m_sums[node.value] += node.value);
            return;
        }
        std::vector<double> arguments;
        for (const Node &argument : node.terms)
            arguments.push_back(argumentValue(argument, values));
        values.insert(&node, call(node.function, arguments));
    }

    // An argument is a text whose calls were made: a conditional of the
    // whole argument reads its condition and the branch chosen.
    double argumentValue(const Node &node, const CallValues &values)
    {
        if (node.kind == Node::Conditional) {
            const bool taken = holds(node, run(node.terms[0], values), run(node.terms[1], values));
            return argumentValue(node.terms[taken ? 2 : 3], values);
        }
        return run(node, values);
    }

    static double call(const QString &function, const std::vector<double> &values)
    {
        if (function == u"abs")
            return std::fabs(values[0]);
        if (function == u"min") {
            double result = values[0];
            for (size_t i = 1; i < values.size(); ++i) {
                if (result > values[i])
                    result = values[i];
                else if (std::isnan(values[i]))
                    return kNaN;
            }
            return result;
        }
        double result = kNaN;
        for (const double v : values) {
            if (!std::isnan(v) && (std::isnan(result) || v > result))
                result = v;
        }
        return result;
    }

    // What stands outside the calls, the calls' values in their place.
    double run(const Node &node, const CallValues &values)
    {
        switch (node.kind) {
        case Node::Number: return node.value;
        case Node::Channel: return m_channels[node.value];
        case Node::Name: return named(node.value);
        case Node::Call:
        case Node::Accumulate: return values.value(&node);
        case Node::Conditional: return argumentValue(node, values);
        case Node::Sum: {
            // Products and quotients first, then sums and differences, each
            // from the left; operands are read from the left.
            std::vector<double> operands;
            std::vector<char> ops;
            operands.push_back(run(node.terms[0], values));
            for (size_t i = 1; i < node.terms.size(); ++i) {
                const double next = run(node.terms[i], values);
                const char op = node.ops[i - 1];
                if (op == '*' || op == '/') {
                    operands.back() = binary(op, operands.back(), next);
                } else {
                    operands.push_back(next);
                    ops.push_back(op);
                }
            }
            double total = operands[0];
            for (size_t i = 0; i < ops.size(); ++i)
                total = binary(ops[i], total, operands[i + 1]);
            return total;
        }
        }
        return 0;
    }

    double named(int index)
    {
        if (const auto known = m_known.constFind(index); known != m_known.constEnd())
            return *known;
        if (m_evaluating.contains(index)) {
            m_readsItself = true;
            return kNaN;
        }
        m_evaluating.insert(index);
        const double value = text(m_formulas[size_t(index)]);
        m_evaluating.remove(index);
        m_known.insert(index, value);
        return value;
    }

    const std::vector<Node> &m_formulas;
    const double *m_channels;
    QHash<int, double> &m_sums;
    QHash<int, double> m_known;
    QSet<int> m_evaluating;
    bool m_readsItself = false;
};

// ---------------------------------------------------------------------------
// The generator.

struct Shape {
    int names = 0;
    bool sums = false; // running sums in some formulas
};

class Generator
{
public:
    explicit Generator(quint64 seed) : m_random(seed) {}

    int below(int n) { return int(m_random() % quint64(std::max(n, 1))); }
    bool chance(int percent) { return below(100) < percent; }

    // The formulas of a definition: a ring of some length among them, the
    // others reading the ones after them (chains and fans), now and then
    // one before them (more rings), through sums, calls and conditionals.
    std::vector<Node> definition(const Shape &shape)
    {
        m_names = shape.names;
        m_sums = shape.sums;
        std::vector<Node> formulas(size_t(shape.names));
        const int ringLength = 1 + below(shape.names);
        const int ringStart = below(shape.names - ringLength + 1);
        for (int i = 0; i < shape.names; ++i) {
            m_self = i;
            if (i >= ringStart && i < ringStart + ringLength && chance(70)) {
                // The ring: each member reads the next, the last the first,
                // sometimes through a conditional.
                const int next = i + 1 < ringStart + ringLength ? i + 1 : ringStart;
                Node read{Node::Name, next, {}, {}, {}};
                formulas[size_t(i)] = chance(30) ? conditional(read, expression(1)) : sum({read, number()}, {'+'});
            } else {
                formulas[size_t(i)] = chance(35) ? conditional(expression(2), expression(2)) : expression(2);
            }
        }
        return formulas;
    }

    // A text of many calls, near the calls one text may make.
    Node manyCalls()
    {
        const int count = kCallBound - 3 + below(7) + (chance(20) ? kCallBound : 0);
        Node text{Node::Sum, 0, {}, {}, {}};
        if (chance(50)) {
            text.terms.push_back(number());
            text.ops.push_back('+');
        }
        for (int i = 0; i < count; ++i) {
            Node call{Node::Call, 0, chance(50) ? QStringLiteral("abs") : QStringLiteral("min"), {}, {}};
            call.terms.push_back(chance(50) ? Node{Node::Channel, below(3), {}, {}, {}} : number());
            if (call.function == u"min")
                call.terms.push_back(number());
            text.terms.push_back(call);
            if (i + 1 < count)
                text.ops.push_back('+');
        }
        return text;
    }

    // A formula without names, for a math channel.
    Node standalone()
    {
        m_names = 0;
        m_sums = chance(40);
        return chance(35) ? conditional(expression(3), expression(3)) : expression(3);
    }

private:
    Node number() { return {Node::Number, below(20), {}, {}, {}}; }

    Node sum(std::vector<Node> terms, std::vector<char> ops)
    {
        Node node{Node::Sum, 0, {}, std::move(terms), std::move(ops)};
        return node;
    }

    Node term(int depth)
    {
        const int pick = below(100);
        if (pick < 25)
            return number();
        if (pick < 45)
            return {Node::Channel, below(3), {}, {}, {}};
        if (pick < 75 && m_names > 0) {
            // Mostly a later name (chains and fans), now and then any name.
            const int later = m_self + 1 + below(4);
            const int index = chance(85) && later < m_names ? later : below(m_names);
            return {Node::Name, index, {}, {}, {}};
        }
        if (pick < 82 && m_sums)
            return {Node::Accumulate, 100 + m_self * 10 + below(10), {}, {}, {}};
        if (depth > 0) {
            Node call{Node::Call, 0, QString::fromLatin1(std::array{"abs", "min", "max"}[size_t(below(3))]), {}, {}};
            const int arguments = call.function == u"abs" ? 1 : 1 + below(3);
            for (int i = 0; i < arguments; ++i)
                call.terms.push_back(chance(15) ? conditional(expression(depth - 1), expression(depth - 1))
                                                : expression(depth - 1));
            return call;
        }
        return number();
    }

    Node expression(int depth)
    {
        const int count = 1 + below(3);
        std::vector<Node> terms;
        std::vector<char> ops;
        for (int i = 0; i < count; ++i) {
            terms.push_back(term(depth));
            if (i + 1 < count)
                ops.push_back("+-*/+-"[below(6)]);
        }
        return count == 1 && terms[0].kind != Node::Sum ? terms[0] : sum(std::move(terms), std::move(ops));
    }

    Node conditional(const Node &whenTrue, const Node &whenFalse)
    {
        Node node{Node::Conditional, 0, {}, {}, {"><="[below(3)]}};
        node.terms.push_back(chance(60) ? Node{Node::Channel, below(3), {}, {}, {}} : expression(1));
        node.terms.push_back(number());
        node.terms.push_back(whenTrue);
        node.terms.push_back(chance(20) ? conditional(expression(1), expression(1)) : whenFalse);
        return node;
    }

    std::mt19937_64 m_random;
    int m_names = 0;
    int m_self = 0;
    bool m_sums = false;
};

// ---------------------------------------------------------------------------
// The program's paths.

class ChannelHost : public vl::expr::ExpressionHost
{
public:
    double value(const QString &name) const override { return values.value(name, 0.0); }
    const vl::ini::IniFile *definition() const override { return known; }
    bool isOnline() const override { return true; }

    QHash<QString, double> values;
    const vl::ini::IniFile *known = nullptr;
};

// The definition as the parser makes it: the regular channels in a block,
// each formula a computed channel that is also a named formula.
vl::ini::IniFile definitionOf(const std::vector<Node> &formulas)
{
    vl::ini::IniFile definition;
    definition.OchBlockSize = 8;
    const auto channel = [&definition](const QString &name, const QString &type, int offset) {
        vl::ini::IniField field;
        field.Name = name;
        field.DataType = type;
        field.Offset = offset;
        definition.OutputChannels.insertOrAssign(name, field);
    };
    channel(QStringLiteral("rpm"), QStringLiteral("U16"), 0);
    channel(QStringLiteral("map"), QStringLiteral("U16"), 2);
    channel(QStringLiteral("tps"), QStringLiteral("U08"), 4);
    for (size_t i = 0; i < formulas.size(); ++i) {
        const QString name = QStringLiteral("n%1").arg(i);
        const QString text = print(formulas[i], false);
        vl::ini::IniField field;
        field.Name = name;
        field.DataType = QStringLiteral("F32");
        field.Expression = "{ " + text + " }";
        definition.OutputChannels.insertOrAssign(name, field);
        definition.ExpressionDefinitions.insertOrAssign(name, text);
    }
    return definition;
}

QByteArray iniOf(const std::vector<Node> &formulas)
{
    QByteArray text = "[MegaTune]\nsignature = \"model\"\n[OutputChannels]\nochBlockSize = 8\n"
                      "rpm = scalar, U16, 0, \"rpm\", 1, 0\nmap = scalar, U16, 2, \"kPa\", 1, 0\n"
                      "tps = scalar, U08, 4, \"%\", 1, 0\n";
    for (size_t i = 0; i < formulas.size(); ++i)
        text += QStringLiteral("n%1 = { %2 }\n").arg(i).arg(print(formulas[i], false)).toUtf8();
    return text;
}

bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

QString numberText(double value)
{
    return std::isnan(value) ? QStringLiteral("NaN") : QString::number(value, 'g', 17);
}

QString cliPath()
{
#ifdef VL_CLI_PATH
    return QStringLiteral(VL_CLI_PATH);
#else
    return {};
#endif
}

// dump-expr over the formulas: the value and refusal of each line.
struct ScriptRead {
    double value = 0;
    QString refused;
};

std::vector<ScriptRead> dumpExpr(const QTemporaryDir &dir, const QByteArray &ini, const QByteArray &script)
{
    QFile iniFile(dir.filePath(QStringLiteral("model.ini")));
    QFile scriptFile(dir.filePath(QStringLiteral("model.txt")));
    if (!iniFile.open(QIODevice::WriteOnly) || !scriptFile.open(QIODevice::WriteOnly))
        return {};
    iniFile.write(ini);
    scriptFile.write(script);
    iniFile.close();
    scriptFile.close();
    QProcess cli;
    cli.start(cliPath(), {QStringLiteral("dump-expr"), iniFile.fileName(), scriptFile.fileName(),
                          dir.filePath(QStringLiteral("model.json"))});
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
        return {};
    QFile out(dir.filePath(QStringLiteral("model.json")));
    if (!out.open(QIODevice::ReadOnly))
        return {};
    std::vector<ScriptRead> reads;
    for (const QJsonValue &record : QJsonDocument::fromJson(out.readAll()).array()) {
        const QJsonValue value = record.toObject().value(QStringLiteral("Value"));
        reads.push_back({value.isString() ? kNaN : value.toDouble(),
                         record.toObject().value(QStringLiteral("Refused")).toString()});
    }
    return reads;
}

} // namespace

class FormulaModelTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_failures;
    QByteArray m_channelScript; // the channel values of the seed being compared

    void failed(quint64 seed, const QString &path, const QString &what, const std::vector<Node> &formulas,
                const QString &text = {})
    {
        QString report = QStringLiteral("seed %1, %2: %3\n").arg(seed).arg(path, what);
        for (size_t i = 0; i < formulas.size(); ++i)
            report += QStringLiteral("  n%1 = { %2 }\n").arg(i).arg(print(formulas[i], false));
        if (!text.isEmpty())
            report += "  text: " + text.left(300) + (text.size() > 300 ? QStringLiteral("...") : QString()) + "\n";
        m_failures << report;
        // VL_FORMULA_MODEL_DIR keeps each failing definition as a file that
        // dump-expr reads.
        if (const QString keep = qEnvironmentVariable("VL_FORMULA_MODEL_DIR"); !keep.isEmpty()) {
            QFile file(keep + QStringLiteral("/seed%1.ini").arg(seed));
            if (file.open(QIODevice::WriteOnly))
                file.write(iniOf(formulas));
            QFile values(keep + QStringLiteral("/seed%1.txt").arg(seed));
            if (values.open(QIODevice::WriteOnly))
                values.write(m_channelScript);
        }
    }

    void report()
    {
        for (const QString &failure : std::as_const(m_failures).mid(0, 5))
            qWarning().noquote() << failure;
        QVERIFY2(m_failures.isEmpty(), qPrintable(QStringLiteral("%1 disagreements").arg(m_failures.size())));
    }

private slots:
    // Named formulas read by name, each in an evaluation of its own, offline
    // and through dump-expr; as computed channels on a frame of the live
    // data service.
    void namedFormulasOnEveryPath_data()
    {
        QTest::addColumn<quint64>("firstSeed");
        QTest::addColumn<int>("seeds");
        QTest::addColumn<int>("names");
        QTest::addColumn<bool>("sums");
        QTest::newRow("small definitions") << quint64(1) << 60 << 8 << false;
        QTest::newRow("a few hundred names") << quint64(1001) << 6 << 300 << false;
        QTest::newRow("running sums") << quint64(2001) << 40 << 12 << true;
    }

    void namedFormulasOnEveryPath()
    {
        QFETCH(quint64, firstSeed);
        QFETCH(int, seeds);
        QFETCH(int, names);
        QFETCH(bool, sums);
        m_failures.clear();
        for (quint64 seed = firstSeed; seed < firstSeed + quint64(seeds); ++seed) {
            Generator generate(seed);
            const std::vector<Node> formulas = generate.definition({names, sums});
            const double channels[3] = {double(generate.below(8000)), double(generate.below(250)),
                                        double(generate.below(100))};
            const vl::ini::IniFile definition = definitionOf(formulas);

            // The reference and the evaluator offline: each name read in an
            // evaluation of its own, the names in a seeded order, three
            // rounds (a running sum goes on from round to round).
            std::vector<int> order;
            for (int i = 0; i < names; ++i)
                order.push_back(generate.below(names));
            QHash<int, double> referenceSums;
            ChannelHost host;
            host.known = &definition;
            host.values = {{"rpm", channels[0]}, {"map", channels[1]}, {"tps", channels[2]}};
            vl::expr::ExpressionEvaluator evaluator(&host);
            vl::expr::EvaluationState state;
            evaluator.state = &state;
            std::vector<double> expected;
            QByteArray script = QStringLiteral("set rpm %1\nset map %2\nset tps %3\n")
                                    .arg(channels[0]).arg(channels[1]).arg(channels[2]).toUtf8();
            m_channelScript = script;
            bool agreed = true;
            for (int round = 0; round < 3 && agreed; ++round) {
                state.nextCycle();
                script += "cycle\n";
                for (const int name : order) {
                    Reference reference(formulas, channels, referenceSums);
                    const double want = reference.outermost(Node{Node::Name, name, {}, {}, {}});
                    expected.push_back(want);
                    script += QStringLiteral("expr n%1\n").arg(name).toUtf8();
                    const double read = evaluator.evaluate(QStringLiteral("n%1").arg(name));
                    if (!sameNumber(read, want)) {
                        failed(seed, QStringLiteral("offline"),
                               QStringLiteral("n%1 reads %2, the model %3 (%4)")
                                   .arg(name).arg(numberText(read), numberText(want), evaluator.refusal()),
                               formulas);
                        agreed = false;
                        break;
                    }
                    if (std::isnan(want) && evaluator.refusal().isEmpty()) {
                        failed(seed, QStringLiteral("offline"), QStringLiteral("n%1 has no value and no sentence").arg(name),
                               formulas);
                        agreed = false;
                        break;
                    }
                }
            }
            if (!agreed)
                continue;

            // dump-expr: the same script of evaluations, on a definition file.
            if (!cliPath().isEmpty()) {
                const std::vector<ScriptRead> reads = dumpExpr(m_dir, iniOf(formulas), script);
                if (reads.size() != expected.size()) {
                    failed(seed, QStringLiteral("dump-expr"), QStringLiteral("%1 records for %2 lines")
                                                                   .arg(reads.size()).arg(expected.size()),
                           formulas);
                    continue;
                }
                // The JSON text writes a zero without its sign.
                for (size_t i = 0; i < reads.size(); ++i) {
                    if (!(reads[i].value == expected[i] || sameNumber(reads[i].value, expected[i]))
                        || std::isnan(expected[i]) == reads[i].refused.isEmpty()) {
                        failed(seed, QStringLiteral("dump-expr"),
                               QStringLiteral("line %1 reads %2, the model %3 (%4)")
                                   .arg(i).arg(numberText(reads[i].value), numberText(expected[i]), reads[i].refused),
                               formulas);
                        break;
                    }
                }
            }

            // The live data service on a frame: every computed channel as
            // the model reads it by name. A running sum advances once a
            // poll wherever it is read, which no outermost evaluation of a
            // name stands for: those definitions are compared offline.
            if (sums)
                continue;
            ChannelHost liveHost;
            liveHost.known = &definition;
            vl::expr::ExpressionEvaluator liveEvaluator(&liveHost);
            vl::comms::EcuCommandService commands(nullptr);
            vl::comms::LiveDataService service(&commands);
            service.configure(&definition, &liveEvaluator);
            QByteArray block(8, '\0');
            const auto put16 = [&block](int offset, int value) {
                block[offset] = char(value & 0xFF);
                block[offset + 1] = char((value >> 8) & 0xFF);
            };
            put16(0, int(channels[0]));
            put16(2, int(channels[1]));
            block[4] = char(int(channels[2]));
            for (int frame = 0; frame < 2; ++frame) {
                service.applyStreamFrame(block, 1);
                const vl::comms::LiveDataService::ValueTable values = service.snapshot();
                for (int i = 0; i < names; ++i) {
                    QHash<int, double> none;
                    Reference reference(formulas, channels, none);
                    const double want = reference.outermost(Node{Node::Name, i, {}, {}, {}});
                    const double read = values.value(QStringLiteral("n%1").arg(i), -12345);
                    if (!sameNumber(read, want)) {
                        failed(seed, QStringLiteral("live data"),
                               QStringLiteral("frame %1: n%2 reads %3, the model %4")
                                   .arg(frame).arg(i).arg(numberText(read), numberText(want)),
                               formulas);
                        frame = 2;
                        break;
                    }
                }
            }
        }
        report();
    }

    // Texts without names: offline, through dump-expr and as a datalog
    // math channel over a log, record by record; texts of many calls are
    // refused past the bound, and a math channel longer than a user may
    // write is refused as it is added.
    void textsOnEveryPath_data()
    {
        QTest::addColumn<quint64>("firstSeed");
        QTest::addColumn<int>("seeds");
        QTest::addColumn<bool>("manyCalls");
        QTest::newRow("formulas") << quint64(5001) << 40 << false;
        QTest::newRow("many calls") << quint64(6001) << 3 << true;
    }

    void textsOnEveryPath()
    {
        QFETCH(quint64, firstSeed);
        QFETCH(int, seeds);
        QFETCH(bool, manyCalls);
        m_failures.clear();
        constexpr int kRecords = 6;
        for (quint64 seed = firstSeed; seed < firstSeed + quint64(seeds); ++seed) {
            Generator generate(seed);
            const Node formula = manyCalls ? generate.manyCalls() : generate.standalone();
            const std::vector<Node> none;
            std::vector<std::array<double, 3>> records;
            for (int r = 0; r < kRecords; ++r)
                records.push_back({double(generate.below(8000)), double(generate.below(250)), double(generate.below(100))});
            const QString text = print(formula, false);
            const QString mathText = print(formula, true);
            const bool pastCalls = callsIn(formula) > kCallBound;

            // The reference, offline and dump-expr, record by record.
            QHash<int, double> referenceSums;
            std::vector<double> expected;
            ChannelHost host;
            vl::expr::ExpressionEvaluator evaluator(&host);
            vl::expr::EvaluationState state;
            evaluator.state = &state;
            QByteArray script;
            bool agreed = true;
            for (int r = 0; r < kRecords && agreed; ++r) {
                state.nextCycle();
                Reference reference(none, records[size_t(r)].data(), referenceSums);
                const double want = reference.outermost(formula);
                expected.push_back(want);
                host.values = {{"rpm", records[size_t(r)][0]}, {"map", records[size_t(r)][1]}, {"tps", records[size_t(r)][2]}};
                script += QStringLiteral("cycle\nset rpm %1\nset map %2\nset tps %3\nexpr ")
                              .arg(records[size_t(r)][0]).arg(records[size_t(r)][1]).arg(records[size_t(r)][2])
                              .toUtf8()
                          + text.toUtf8() + "\n";
                const double read = evaluator.evaluate(text);
                const bool refusedRight = !pastCalls || evaluator.refusal().contains(QString::number(kCallBound));
                if (!sameNumber(read, want) || !refusedRight) {
                    failed(seed, QStringLiteral("offline"),
                           QStringLiteral("record %1 reads %2, the model %3 (%4)")
                               .arg(r).arg(numberText(read), numberText(want), evaluator.refusal()),
                           none, text);
                    agreed = false;
                }
            }
            if (!agreed)
                continue;
            if (!cliPath().isEmpty()) {
                const std::vector<ScriptRead> reads = dumpExpr(m_dir, iniOf(none), script);
                for (size_t i = 0; i < expected.size(); ++i) {
                    if (i >= reads.size() || !(reads[i].value == expected[i] || sameNumber(reads[i].value, expected[i]))
                        || (pastCalls && !reads[i].refused.contains(QString::number(kCallBound)))) {
                        failed(seed, QStringLiteral("dump-expr"),
                               QStringLiteral("record %1 reads %2, the model %3")
                                   .arg(i).arg(i < reads.size() ? numberText(reads[i].value) : QStringLiteral("nothing"),
                                               numberText(expected[i])),
                               none, text);
                        break;
                    }
                }
            }

            // The math channel over a log of the same records.
            const QString logPath = m_dir.filePath(QStringLiteral("model.mlg"));
            QList<double> times;
            for (int r = 0; r < kRecords; ++r)
                times.append(0.1 * r);
            writeLog(logPath, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, times,
                     [&records](qsizetype r, int c) { return records[size_t(r)][size_t(c)]; });
            DatalogController controller;
            controller.openLog(logPath);
            if (!QTest::qWaitFor([&] { return !controller.busy(); }, 20000) || !controller.hasLog()) {
                failed(seed, QStringLiteral("math channel"), QStringLiteral("the log did not open"), none, mathText);
                continue;
            }
            const qsizetype fieldsBefore = controller.openLogs().first()->fields.size();
            controller.addMathChannel(QStringLiteral("Model"), mathText, QString());
            if (!QTest::qWaitFor([&] { return !controller.busy(); }, 20000)) {
                failed(seed, QStringLiteral("math channel"), QStringLiteral("no result"), none, mathText);
                continue;
            }
            const std::shared_ptr<DatalogData> log = controller.openLogs().first();
            if (mathText.size() > kLengthBound || pastCalls) {
                const bool refused = log->fields.size() == fieldsBefore
                                     && (controller.error().contains(QString::number(kLengthBound))
                                         || controller.error().contains(QString::number(kCallBound)));
                if (!refused)
                    failed(seed, QStringLiteral("math channel"),
                           QStringLiteral("not refused: \"%1\"").arg(controller.error()), none, mathText);
                continue;
            }
            if (log->fields.size() != fieldsBefore + 1) {
                failed(seed, QStringLiteral("math channel"), QStringLiteral("refused: \"%1\"").arg(controller.error()),
                       none, mathText);
                continue;
            }
            for (int r = 0; r < kRecords; ++r) {
                const double read = log->values.last().at(r);
                if (!sameNumber(read, expected[size_t(r)])) {
                    failed(seed, QStringLiteral("math channel"),
                           QStringLiteral("record %1 reads %2, the model %3")
                               .arg(r).arg(numberText(read), numberText(expected[size_t(r)])),
                           none, mathText);
                    break;
                }
            }
        }
        report();
    }
};

QTEST_MAIN(FormulaModelTest)
#include "tst_formulamodel.moc"
