// The formula engine against a model of the language: seeded random
// definitions of named formulas (chains, fans, rings that close at every
// length, names read more than once, conditionals whose branch is taken or
// not, every operator, groups, unary operators, NaN and infinite numbers,
// the built-in functions, calls up to and past the calls one text may make,
// running sums and smoothing streamed over many polls) are worked out by a
// small reference evaluator written here from the language's rules, and
// compared with every path the program reads formulas on: the evaluator
// offline, the live data service frame after frame, dump-expr and a
// datalog math channel. Each reads the same number bit for bit, or NaN
// where the reference reads none, or refuses a text past a bound with the
// sentence naming it; a poll of the live data works out its formulas at a
// cost that grows with their number. A failing seed prints its formulas.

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
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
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
// its rules. An operation is a run of operands joined by binary operators,
// read with the language's ten levels (from || up to * / %), each from the
// left; a unary -, ! or ~ stands before one operand. A group in
// parentheses stands only outside a function's arguments: a parenthesis
// inside a call's argument would keep the call from being one. A
// conditional stands only where the language reads one: a whole formula, a
// whole function argument, or a branch of another conditional.

struct Node {
    enum Kind { Number, Constant, Channel, Name, Operation, Unary, Group, Call, Accumulate, Smooth, Conditional };
    Kind kind = Number;
    int value = 0;           // Number's value, Channel's index, Name's index, Accumulate's key
    double constant = 0;     // Constant's value (its text in `text`)
    QString text;            // Constant's text; Unary's operator; Call's and Smooth's function; Smooth's key
    std::vector<Node> terms; // Operation's operands, Unary's and Group's one, Call's and Smooth's arguments;
                             // Conditional: condition, whenTrue, whenFalse
    QStringList ops;         // Operation: between the operands
};

const char *const kChannels[] = {"rpm", "map", "tps"};

QString print(const Node &node, bool inMath)
{
    switch (node.kind) {
    case Node::Number: return QString::number(node.value);
    case Node::Constant: return node.text;
    case Node::Channel: return inMath ? QStringLiteral("f%1").arg(node.value + 1) : QString::fromLatin1(kChannels[node.value]);
    case Node::Name: return QStringLiteral("n%1").arg(node.value);
    case Node::Accumulate: return QStringLiteral("accumulate(%1)").arg(node.value);
    case Node::Operation: {
        QString text = print(node.terms[0], inMath);
        for (size_t i = 1; i < node.terms.size(); ++i)
            text += u' ' + node.ops[qsizetype(i - 1)] + u' ' + print(node.terms[i], inMath);
        return text;
    }
    case Node::Unary: return node.text + print(node.terms[0], inMath);
    case Node::Group: return "(" + print(node.terms[0], inMath) + ")";
    case Node::Call:
    case Node::Smooth: {
        QStringList arguments;
        for (const Node &argument : node.terms)
            arguments << print(argument, inMath);
        // A smoothing's key is the text of its first argument: the sample
        // written with a number of its own added and taken away again.
        if (node.kind == Node::Smooth)
            arguments[0] += QStringLiteral(" + %1 - %1").arg(node.value);
        return node.text + "(" + arguments.join(QStringLiteral(", ")) + ")";
    }
    case Node::Conditional: {
        QString whenTrue = print(node.terms[1], inMath);
        if (node.terms[1].kind == Node::Conditional)
            whenTrue = "(" + whenTrue + ")";
        return print(node.terms[0], inMath) + " ? " + whenTrue + " : " + print(node.terms[2], inMath);
    }
    }
    return {};
}

int callsIn(const Node &node)
{
    int calls = node.kind == Node::Call || node.kind == Node::Accumulate || node.kind == Node::Smooth ? 1 : 0;
    for (const Node &term : node.terms)
        calls += callsIn(term);
    return calls;
}

// The language's rules for numbers, as written for it.
bool isZero(double x) { return std::fabs(x) < 5e-324; }
bool isTrue(double x) { return std::fabs(x) > 5e-324; }

qint64 toInt64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (x <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(x);
}

int toInt32(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483648.0)
        return std::numeric_limits<int>::max();
    if (x <= -2147483649.0)
        return std::numeric_limits<int>::min();
    return int(x);
}

int levelOf(const QString &op)
{
    static const QHash<QString, int> levels = {
        {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6}, {">", 7}, {"<", 7}, {">=", 7},
        {"<=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
    return levels.value(op);
}

double binary(const QString &op, double a, double b)
{
    if (op == u"+") return a + b;
    if (op == u"-") return a - b;
    if (op == u"*") return a * b;
    if (op == u"/") return b == 0.0 ? 0.0 : a / b;
    if (op == u"%") return b == 0.0 ? kNaN : std::fmod(a, b);
    if (op == u">") return a > b ? 1 : 0;
    if (op == u"<") return a < b ? 1 : 0;
    if (op == u">=") return a >= b ? 1 : 0;
    if (op == u"<=") return a <= b ? 1 : 0;
    if (op == u"==") return isZero(a - b) ? 1 : 0;
    if (op == u"!=") return isTrue(a - b) ? 1 : 0;
    if (op == u"&&") return isTrue(a) && isTrue(b) ? 1 : 0;
    if (op == u"||") return isTrue(a) || isTrue(b) ? 1 : 0;
    if (op == u"&") return double(toInt64(a) & toInt64(b));
    if (op == u"|") return double(toInt64(a) | toInt64(b));
    if (op == u"^") return double(toInt64(a) ^ toInt64(b));
    double count = b;
    int n = std::isnan(count) ? 0 : count >= 2147483648.0 ? 2147483647 : count <= -2147483649.0 ? -2147483648 : int(count);
    n &= 63;
    const qint64 v = toInt64(a);
    if (op == u"<<") return double(qint64(quint64(v) << n));
    return double(v >> n);
}

double unary(const QString &op, double x)
{
    if (op == u"!") return isZero(x) ? 1 : 0;
    if (op == u"~") return double(~toInt64(x));
    return -x;
}

// The built-in functions the model knows, each with the number of values it
// needs (fewer give 0). The history of recorded values is never recorded on
// these paths, so the functions that read it give 0.
double builtin(const QString &function, const std::vector<double> &v, int records)
{
    const size_t n = v.size();
    const auto needs = [n](size_t count) { return n >= count; };
    if (function == u"sin") return needs(1) ? std::sin(v[0]) : 0;
    if (function == u"cos") return needs(1) ? std::cos(v[0]) : 0;
    if (function == u"tan") return needs(1) ? std::tan(v[0]) : 0;
    if (function == u"asin") return needs(1) ? std::asin(v[0]) : 0;
    if (function == u"acos") return needs(1) ? std::acos(v[0]) : 0;
    if (function == u"atan") return needs(1) ? std::atan(v[0]) : 0;
    if (function == u"sqrt") return needs(1) ? std::sqrt(v[0]) : 0;
    if (function == u"abs") return needs(1) ? std::fabs(v[0]) : 0;
    if (function == u"exp") return needs(1) ? std::exp(v[0]) : 0;
    if (function == u"log") return needs(1) && v[0] > 0 ? std::log(v[0]) : 0;
    if (function == u"log10") return needs(1) && v[0] > 0 ? std::log10(v[0]) : 0;
    if (function == u"pow") return needs(2) ? std::pow(v[0], v[1]) : 0;
    if (function == u"recip") return needs(1) && v[0] != 0 ? 1.0 / v[0] : 0;
    if (function == u"round") return needs(1) ? std::nearbyint(v[0]) : 0;
    if (function == u"floor") return needs(1) ? std::floor(v[0]) : 0;
    if (function == u"ceil") return needs(1) ? std::ceil(v[0]) : 0;
    if (function == u"isnan") return needs(1) ? (std::isnan(v[0]) ? 1 : 0) : 0;
    if (function == u"min") {
        if (!needs(1)) return 0;
        double result = v[0];
        for (size_t i = 1; i < n; ++i) {
            if (result > v[i])
                result = v[i];
            else if (std::isnan(v[i]))
                return kNaN;
        }
        return result;
    }
    if (function == u"max") {
        if (!needs(1)) return 0;
        double result = kNaN;
        for (const double x : v) {
            if (!std::isnan(x) && (std::isnan(result) || x > result))
                result = x;
        }
        return result;
    }
    if (function == u"selectexpression") {
        if (!needs(2)) return 0;
        int i = toInt32(v[0]);
        i = std::clamp(i, 0, int(n) - 2);
        return v[size_t(i) + 1];
    }
    if (function == u"table") return needs(1) ? v[0] : 0;
    if (function == u"isadvancedmathavaliable") return 1;
    if (function == u"accelhp") return needs(4) && v[2] != 0 ? (v[3] * v[1]) / (v[2] * 375.0) : 0;
    if (function == u"aerodynamicdraghp")
        return needs(4) ? (v[2] * (0.5 * v[1]) * v[3] * v[0] * v[0] * v[0]) / 375.0 : 0;
    if (function == u"rollingdraghp")
        return needs(3) && v[1] > 0 ? ((1.5e-06 * v[0] * v[0] + ((1.0 / v[1]) * 0.01 + 0.005)) * v[2] * v[0]) / 375.0 : 0;
    if (function == u"highspeedrecordnumber") return double(records);
    // tablelookup, getworkinglocalcanid, bitstringvalue, stringvalue, and
    // lastvalue, minvalue, maxvalue, pastvalue, historicalvalue over a
    // history nothing was recorded in.
    return 0;
}

// What the history-keeping functions keep on one path, across evaluations.
struct History {
    QHash<int, double> sums;
    QHash<QString, double> smoothed;
    int records = 0; // the cycles begun
};

// The evaluations of one frame (a poll, or the evaluations between a
// script's cycles): a named formula is worked out once for all of them,
// when a branch taken first reads it; one read again while it is worked out
// reads itself, and so does every one worked out around that read: an
// evaluation that reads any of them has no number. A text is read as the
// language reads it: a conditional of the whole text reads its condition
// and then the branch chosen, each a text of its own; any other text first
// makes every function call in it, innermost and leftmost first (also the
// calls inside a conditional that is a call's argument, whichever branch it
// then chooses), each call reading its arguments as it is made, and then
// reads what stands outside the calls, from the left.
class Reference
{
public:
    Reference(const std::vector<Node> &formulas, const double *channels, History &history)
        : m_formulas(formulas), m_channels(channels), m_history(history)
    {
    }

    double outermost(const Node &node)
    {
        m_refused = callsIn(node) > kCallBound;
        if (m_refused)
            return kNaN;
        m_readsItself = false;
        const double value = text(node);
        m_refused = m_readsItself;
        return m_readsItself ? kNaN : value;
    }

    // Whether the last outermost evaluation has no number (it read itself,
    // or made more calls than a text may), rather than a number that is NaN.
    bool refused() const { return m_refused; }

    // Texts worked out so far in this frame: named formulas and outermost
    // texts alike.
    int textsRun() const { return m_textsRun; }

private:
    using CallValues = QHash<const Node *, double>;

    static bool isCall(const Node &node)
    {
        return node.kind == Node::Call || node.kind == Node::Accumulate || node.kind == Node::Smooth;
    }

    double text(const Node &node)
    {
        if (node.kind == Node::Conditional) {
            const bool holds = isTrue(text(node.terms[0]));
            return text(node.terms[holds ? 1 : 2]);
        }
        CallValues values;
        makeCalls(node, values);
        return run(node, values);
    }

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
            values.insert(&node, m_history.sums[node.value] += node.value);
            return;
        }
        std::vector<double> arguments;
        for (const Node &argument : node.terms)
            arguments.push_back(argumentValue(argument, values));
        if (node.kind == Node::Smooth) {
            const bool filtered = node.text == u"smoothfiltered";
            const double sample = arguments.empty() ? 0.0 : arguments[0];
            const double factor = !filtered && arguments.size() >= 2 ? arguments[1] : 0.5;
            const QString key = (filtered ? QStringLiteral("F:") : QStringLiteral("B:")) + QString::number(node.value);
            const auto previous = m_history.smoothed.constFind(key);
            const double result = previous == m_history.smoothed.constEnd() ? sample
                                                                            : (sample - *previous) * factor + *previous;
            m_history.smoothed.insert(key, result);
            values.insert(&node, result);
            return;
        }
        values.insert(&node, builtin(node.text, arguments, m_history.records));
    }

    // An argument is a text whose calls were made: a conditional of the
    // whole argument reads its condition and the branch chosen.
    double argumentValue(const Node &node, const CallValues &values)
    {
        if (node.kind == Node::Conditional)
            return argumentValue(node.terms[isTrue(run(node.terms[0], values)) ? 1 : 2], values);
        return run(node, values);
    }

    double run(const Node &node, const CallValues &values)
    {
        switch (node.kind) {
        case Node::Number: return node.value;
        case Node::Constant: return node.constant;
        case Node::Channel: return m_channels[node.value];
        case Node::Name: return named(node.value);
        case Node::Call:
        case Node::Smooth:
        case Node::Accumulate: return values.value(&node);
        case Node::Conditional: return argumentValue(node, values);
        case Node::Unary: return unary(node.text, run(node.terms[0], values));
        case Node::Group: return run(node.terms[0], values);
        case Node::Operation: {
            // Operands from the left; an operator waits while the next one
            // binds tighter, so that each level reads from the left.
            std::vector<double> operands{run(node.terms[0], values)};
            QStringList pending;
            const auto reduce = [&] {
                const double right = operands.back();
                operands.pop_back();
                operands.back() = binary(pending.takeLast(), operands.back(), right);
            };
            for (size_t i = 1; i < node.terms.size(); ++i) {
                const QString &op = node.ops[qsizetype(i - 1)];
                while (!pending.isEmpty() && levelOf(pending.last()) >= levelOf(op))
                    reduce();
                pending.append(op);
                operands.push_back(run(node.terms[i], values));
            }
            while (!pending.isEmpty())
                reduce();
            return operands[0];
        }
        }
        return 0;
    }

    double named(int index)
    {
        if (const auto known = m_known.constFind(index); known != m_known.constEnd()) {
            if (m_tainted.contains(index))
                m_readsItself = true;
            return *known;
        }
        if (m_evaluating.contains(index)) {
            m_readsItself = true;
            return kNaN;
        }
        ++m_textsRun;
        m_evaluating.insert(index);
        const bool outer = m_readsItself;
        m_readsItself = false;
        const double value = text(m_formulas[size_t(index)]);
        if (m_readsItself)
            m_tainted.insert(index);
        m_readsItself = m_readsItself || outer;
        m_evaluating.remove(index);
        m_known.insert(index, value);
        return value;
    }

    const std::vector<Node> &m_formulas;
    const double *m_channels;
    History &m_history;
    QHash<int, double> m_known;
    QSet<int> m_tainted;
    QSet<int> m_evaluating;
    bool m_readsItself = false;
    bool m_refused = false;
    int m_textsRun = 0;
};

// ---------------------------------------------------------------------------
// The generator.

struct Shape {
    int names = 0;
    bool sums = false; // history-keeping functions in some formulas
};

struct Function {
    const char *name;
    int fewest; // values it is given, at least
    int most;
};

// The functions whose value follows from their values alone, besides those
// that read a history nothing recorded.
constexpr Function kFunctions[] = {
    {"sin", 1, 1}, {"cos", 1, 1}, {"tan", 1, 1}, {"asin", 1, 1}, {"acos", 1, 1}, {"atan", 1, 1},
    {"sqrt", 1, 1}, {"abs", 1, 1}, {"exp", 1, 1}, {"log", 1, 1}, {"log10", 1, 1}, {"pow", 1, 2},
    {"recip", 1, 1}, {"round", 1, 1}, {"floor", 1, 1}, {"ceil", 1, 1}, {"isnan", 1, 1}, {"min", 1, 4},
    {"max", 1, 4}, {"selectexpression", 1, 4}, {"table", 1, 2}, {"tablelookup", 0, 2},
    {"getworkinglocalcanid", 0, 1}, {"isadvancedmathavaliable", 0, 1}, {"bitstringvalue", 0, 1},
    {"stringvalue", 0, 1}, {"accelhp", 3, 4}, {"aerodynamicdraghp", 3, 4}, {"rollingdraghp", 2, 3},
    {"lastvalue", 1, 1}, {"minvalue", 1, 1}, {"maxvalue", 1, 1}, {"pastvalue", 1, 2}, {"historicalvalue", 1, 2},
};

const char *const kOperators[] = {"+", "-", "*", "/", "+", "-", "*", "/", "%", "&&", "||", "==", "!=",
                                  ">", "<", ">=", "<=", "&", "|", "^", "<<", ">>"};

class Generator
{
public:
    explicit Generator(quint64 seed) : m_random(seed) {}

    int below(int n) { return int(m_random() % quint64(std::max(n, 1))); }
    bool chance(int percent) { return below(100) < percent; }

    // The formulas of a definition: a ring of some length among them that
    // closes (each member reads the next, the last the first, now and then
    // through a conditional that may leave it open), the others reading the
    // ones after them (chains and fans), now and then one before them (more
    // rings) or one they read already, through operations, calls and
    // conditionals.
    std::vector<Node> definition(const Shape &shape)
    {
        m_names = shape.names;
        m_sums = shape.sums;
        std::vector<Node> formulas(size_t(shape.names));
        int ringLength = 1 + below(shape.names);
        if (chance(50)) {
            const int lengths[] = {1, 2, 31, 32, 63, 64, 65, 127, 128, 129, 200, 256, 300};
            ringLength = std::min(lengths[below(13)], shape.names);
        }
        const int ringStart = below(shape.names - ringLength + 1);
        for (int i = 0; i < shape.names; ++i) {
            m_self = i;
            m_read.clear();
            if (i >= ringStart && i < ringStart + ringLength) {
                const int next = i + 1 < ringStart + ringLength ? i + 1 : ringStart;
                Node read{Node::Name, next, 0, {}, {}, {}};
                m_read.push_back(next);
                formulas[size_t(i)] = chance(20) ? conditional(read, expression(1, false), false)
                                                 : operation({read, term(1, false)}, {randomOperator()});
            } else {
                formulas[size_t(i)] = chance(35) ? conditional(expression(2, false), expression(2, false), false)
                                                 : expression(2, false);
            }
        }
        return formulas;
    }

    // A text of many calls, near the calls one text may make.
    Node manyCalls()
    {
        const int count = kCallBound - 3 + below(7) + (chance(20) ? kCallBound : 0);
        Node text{Node::Operation, 0, 0, {}, {}, {}};
        if (chance(50)) {
            text.terms.push_back(number());
            text.ops.push_back(QStringLiteral("+"));
        }
        for (int i = 0; i < count; ++i) {
            Node call{Node::Call, 0, 0, chance(50) ? QStringLiteral("abs") : QStringLiteral("min"), {}, {}};
            call.terms.push_back(chance(50) ? Node{Node::Channel, below(3), 0, {}, {}, {}} : number());
            if (call.text == u"min")
                call.terms.push_back(number());
            text.terms.push_back(call);
            if (i + 1 < count)
                text.ops.push_back(QStringLiteral("+"));
        }
        return text;
    }

    // A formula without names, for a math channel; it may read the number
    // of the record.
    Node standalone()
    {
        m_names = 0;
        m_sums = chance(40);
        m_records = true;
        return chance(35) ? conditional(expression(3, false), expression(3, false), false) : expression(3, false);
    }

private:
    Node number() { return {Node::Number, below(20), 0, {}, {}, {}}; }

    Node constant()
    {
        static const std::pair<const char *, double> constants[] = {
            {"nan", kNaN}, {"NaN", kNaN}, {"infinity", std::numeric_limits<double>::infinity()},
            {"Infinity", std::numeric_limits<double>::infinity()}, {"2.5", 2.5}, {"0.125", 0.125}, {".5", 0.5},
            {"1e3", 1000.0}, {"2E-2", 0.02}, {"5.", 5.0}};
        const auto &[text, value] = constants[below(10)];
        return {Node::Constant, 0, value, QString::fromLatin1(text), {}, {}};
    }

    QString randomOperator() { return QString::fromLatin1(kOperators[below(22)]); }

    Node operation(std::vector<Node> terms, QStringList ops)
    {
        return {Node::Operation, 0, 0, {}, std::move(terms), std::move(ops)};
    }

    Node name()
    {
        // A name read already by this formula, or mostly a later name
        // (chains and fans), now and then any name.
        if (!m_read.empty() && chance(20))
            return {Node::Name, m_read[size_t(below(int(m_read.size())))], 0, {}, {}, {}};
        const int later = m_self + 1 + below(4);
        const int index = chance(85) && later < m_names ? later : below(m_names);
        m_read.push_back(index);
        return {Node::Name, index, 0, {}, {}, {}};
    }

    Node history(int depth)
    {
        if (m_records && chance(15))
            return {Node::Call, 0, 0, QStringLiteral("highspeedrecordnumber"), {}, {}};
        if (chance(50))
            return {Node::Accumulate, 100 + m_self * 10 + below(10), 0, {}, {}, {}};
        // The sample is a channel or a number, so that its key is the same
        // text wherever the formula is read.
        Node smooth{Node::Smooth, 1000 + m_calls++, 0, chance(50) ? QStringLiteral("smoothbasic") : QStringLiteral("smoothfiltered"), {}, {}};
        smooth.terms.push_back(chance(70) ? Node{Node::Channel, below(3), 0, {}, {}, {}} : number());
        if (smooth.text == u"smoothbasic" && chance(70))
            smooth.terms.push_back(chance(50) ? constant() : term(depth, true));
        return smooth;
    }

    Node call(int depth)
    {
        const Function &function = kFunctions[below(int(std::size(kFunctions)))];
        Node node{Node::Call, 0, 0, QString::fromLatin1(function.name), {}, {}};
        const int count = function.fewest + below(function.most - function.fewest + 1);
        for (int i = 0; i < count; ++i)
            node.terms.push_back(chance(15) ? conditional(expression(depth - 1, true), expression(depth - 1, true), true)
                                            : expression(depth - 1, true));
        return node;
    }

    Node term(int depth, bool inCall)
    {
        const int pick = below(100);
        if (pick < 16)
            return number();
        if (pick < 22)
            return constant();
        if (pick < 40)
            return {Node::Channel, below(3), 0, {}, {}, {}};
        if (pick < 65 && m_names > 0)
            return name();
        if (pick < 72 && m_sums)
            return history(depth);
        if (pick < 78) {
            static const char *const ops[] = {"-", "!", "~", "-"};
            return {Node::Unary, 0, 0, QString::fromLatin1(ops[below(4)]), {term(depth, inCall)}, {}};
        }
        if (pick < 84 && depth > 0 && !inCall)
            return {Node::Group, 0, 0, {}, {expression(depth - 1, false)}, {}};
        if (depth > 0)
            return call(depth);
        return number();
    }

    Node expression(int depth, bool inCall)
    {
        const int count = 1 + below(4);
        std::vector<Node> terms;
        QStringList ops;
        for (int i = 0; i < count; ++i) {
            terms.push_back(term(depth, inCall));
            if (i + 1 < count)
                ops.push_back(randomOperator());
        }
        return count == 1 ? terms[0] : operation(std::move(terms), std::move(ops));
    }

    Node conditional(const Node &whenTrue, const Node &whenFalse, bool inCall)
    {
        Node node{Node::Conditional, 0, 0, {}, {}, {}};
        node.terms.push_back(chance(50) ? operation({Node{Node::Channel, below(3), 0, {}, {}, {}}, number()},
                                                    {QString::fromLatin1(std::array{">", "<", "==", ">=", "<=", "!="}[size_t(below(6))])})
                                        : expression(1, inCall));
        node.terms.push_back(whenTrue);
        node.terms.push_back(chance(20) ? conditional(expression(1, inCall), expression(1, inCall), inCall) : whenFalse);
        return node;
    }

    std::mt19937_64 m_random;
    int m_names = 0;
    int m_self = 0;
    int m_calls = 0;
    bool m_sums = false;
    bool m_records = false;
    std::vector<int> m_read;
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
        const QString word = value.toString();
        const double infinity = std::numeric_limits<double>::infinity();
        const double number = !value.isString()          ? value.toDouble()
                              : word == u"Infinity"      ? infinity
                              : word == u"-Infinity"     ? -infinity
                                                         : kNaN;
        reads.push_back({number,
                         record.toObject().value(QStringLiteral("Refused")).toString()});
    }
    return reads;
}

// A definition of named formulas given as texts, in the order given, each
// a computed channel too, over the model's three channels.
vl::ini::IniFile definitionOfTexts(const QList<std::pair<QString, QString>> &formulas)
{
    vl::ini::IniFile definition = definitionOf({});
    for (const auto &[name, text] : formulas) {
        vl::ini::IniField field;
        field.Name = name;
        field.DataType = QStringLiteral("F32");
        field.Expression = "{ " + text + " }";
        definition.OutputChannels.insertOrAssign(name, field);
        definition.ExpressionDefinitions.insertOrAssign(name, text);
    }
    return definition;
}

QByteArray iniOfTexts(const QList<std::pair<QString, QString>> &formulas)
{
    QByteArray text = iniOf({});
    for (const auto &[name, text2] : formulas)
        text += (name + " = { " + text2 + " }\n").toUtf8();
    return text;
}

// A chain of named formulas h0 ... h<length>, each read by the next
// through a conditional: `first` is h0, `link` the branch taken, with %1
// for the one before and %2 for the member's number.
QList<std::pair<QString, QString>> chainOf(int length, const QString &first, const QString &link, bool deepestFirst)
{
    QList<std::pair<QString, QString>> chain{{QStringLiteral("h0"), first}};
    for (int i = 1; i <= length; ++i) {
        QString branch = link;
        branch.replace(QStringLiteral("%1"), QStringLiteral("h%1").arg(i - 1)).replace(QStringLiteral("%2"), QString::number(i + 1));
        chain.append({QStringLiteral("h%1").arg(i), "rpm > 1 ? " + branch + " : 0"});
    }
    if (!deepestFirst)
        std::reverse(chain.begin(), chain.end());
    return chain;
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
        // The texts a frame may run for each formula: once each, and once
        // more for each member of a group that reads one another. A history
        // first worked out deep inside another's chain, past the bound of
        // nesting, has its working out undone and is tried again where it
        // is read less deep: at most once for each two levels, which only
        // long chains of histories reach.
        QTest::addColumn<int>("tries");
        // Long chains of histories read through conditionals reach past the
        // bound of nesting, which the model does not count: where a path
        // refuses a formula with the sentence of that bound (the model
        // reading a number, or a ring that closes past the bound), the
        // model's histories part from the program's, and the seed is
        // compared with the model no further. The rule then holds
        // that a formula has or has not its number whatever was read before
        // it: the names read in the opposite order read the same, and
        // dump-expr reads what the evaluator offline reads.
        QTest::addColumn<bool>("pastBound");
        constexpr int kTriesPastBound = 2 + vl::expr::ExpressionEvaluator::kMaxDepth / 2;
        QTest::newRow("small definitions") << quint64(1) << 60 << 8 << false << 2 << false;
        QTest::newRow("a few hundred names") << quint64(1001) << 6 << 300 << false << 2 << false;
        QTest::newRow("running sums") << quint64(2001) << 40 << 12 << true << 2 << false;
        QTest::newRow("long rings") << quint64(3001) << 8 << 260 << false << 2 << false;
        QTest::newRow("streaming histories") << quint64(4001) << 16 << 30 << true << 2 << false;
        QTest::newRow("long streaming histories") << quint64(4101) << 16 << 300 << true << kTriesPastBound << true;
    }

    void namedFormulasOnEveryPath()
    {
        QFETCH(quint64, firstSeed);
        QFETCH(int, seeds);
        QFETCH(int, names);
        QFETCH(bool, sums);
        QFETCH(int, tries);
        QFETCH(bool, pastBound);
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
            History referenceHistory;
            ChannelHost host;
            host.known = &definition;
            host.values = {{"rpm", channels[0]}, {"map", channels[1]}, {"tps", channels[2]}};
            vl::expr::ExpressionEvaluator evaluator(&host);
            vl::expr::EvaluationState state;
            evaluator.state = &state;
            vl::expr::ExpressionEvaluator reversed(&host);
            vl::expr::EvaluationState reversedState;
            reversed.state = &reversedState;
            bool metBound = false;
            std::vector<double> expected;
            std::vector<char> expectedRefused;
            QByteArray script = QStringLiteral("set rpm %1\nset map %2\nset tps %3\n")
                                    .arg(channels[0]).arg(channels[1]).arg(channels[2]).toUtf8();
            m_channelScript = script;
            bool agreed = true;
            for (int round = 0; round < 3 && agreed; ++round) {
                // A round is a frame: the evaluations in it share the named
                // formulas they work out, as a script's between two cycles.
                state.nextCycle();
                evaluator.shareNamedValues();
                ++referenceHistory.records;
                script += "cycle\n";
                Reference reference(formulas, channels, referenceHistory);
                QHash<int, std::pair<double, QString>> readThisRound;
                for (const int name : order) {
                    double want = reference.outermost(Node{Node::Name, name, 0, {}, {}, {}});
                    bool wantRefused = reference.refused();
                    script += QStringLiteral("expr n%1\n").arg(name).toUtf8();
                    const double read = evaluator.evaluate(QStringLiteral("n%1").arg(name));
                    readThisRound.insert(name, {read, evaluator.refusal()});
                    // Met where the model reads a number or finds a ring
                    // (the bound met before the ring closes).
                    if (pastBound && evaluator.refusal().startsWith(QStringLiteral("The formula nests deeper than")))
                        metBound = true;
                    if (metBound) {
                        want = read;
                        wantRefused = evaluator.refused();
                    }
                    expected.push_back(want);
                    expectedRefused.push_back(wantRefused ? 1 : 0);
                    if (!sameNumber(read, want)) {
                        failed(seed, QStringLiteral("offline"),
                               QStringLiteral("round %1: n%2 reads %3, the model %4 (%5)")
                                   .arg(round).arg(name).arg(numberText(read), numberText(want), evaluator.refusal()),
                               formulas);
                        agreed = false;
                        break;
                    }
                    if (wantRefused == evaluator.refusal().isEmpty()) {
                        failed(seed, QStringLiteral("offline"),
                               QStringLiteral("n%1: the model %2, the sentence \"%3\"")
                                   .arg(name)
                                   .arg(wantRefused ? QStringLiteral("has no value") : QStringLiteral("reads a number"),
                                        evaluator.refusal()),
                               formulas);
                        agreed = false;
                        break;
                    }
                }
                if (!pastBound || !agreed)
                    continue;
                reversedState.nextCycle();
                reversed.shareNamedValues();
                for (auto name = order.crbegin(); name != order.crend() && agreed; ++name) {
                    const double read = reversed.evaluate(QStringLiteral("n%1").arg(*name));
                    const std::pair<double, QString> &before = readThisRound[*name];
                    // Which ring, or which bound, the sentence names may
                    // follow from what was read first.
                    if (!sameNumber(read, before.first) || reversed.refusal().isEmpty() != before.second.isEmpty()) {
                        failed(seed, QStringLiteral("offline, the opposite order"),
                               QStringLiteral("round %1: n%2 reads %3 (%4), in the seeded order %5 (%6)")
                                   .arg(round).arg(*name).arg(numberText(read), reversed.refusal(),
                                                              numberText(before.first), before.second),
                               formulas);
                        agreed = false;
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
                        || bool(expectedRefused[i]) == reads[i].refused.isEmpty()) {
                        failed(seed, QStringLiteral("dump-expr"),
                               QStringLiteral("line %1 reads %2, the model %3 (%4)")
                                   .arg(i).arg(numberText(reads[i].value), numberText(expected[i]), reads[i].refused),
                               formulas);
                        break;
                    }
                }
            }

            // The live data service frame after frame: every computed
            // channel as the model reads it by name in a frame where every
            // one is worked out, a history advancing once a frame; a frame
            // costs what its formulas cost.
            ChannelHost liveHost;
            liveHost.known = &definition;
            vl::expr::ExpressionEvaluator liveEvaluator(&liveHost);
            vl::expr::EvaluationState liveState;
            liveEvaluator.state = &liveState;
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
            History liveHistory;
            const int frames = sums ? 8 : 2;
            bool liveMetBound = false;
            for (int frame = 0; frame < frames && !liveMetBound; ++frame) {
                const qint64 before = liveEvaluator.formulasRun();
                service.applyStreamFrame(block, 1);
                const qint64 run = liveEvaluator.formulasRun() - before;
                const vl::comms::LiveDataService::ValueTable values = service.snapshot();
                Reference reference(formulas, channels, liveHistory);
                bool same = true;
                for (int i = 0; i < names && same; ++i) {
                    const double want = reference.outermost(Node{Node::Name, i, 0, {}, {}, {}});
                    const double read = values.value(QStringLiteral("n%1").arg(i), -12345);
                    if (pastBound && service.refusal(QStringLiteral("n%1").arg(i)).startsWith(QStringLiteral("The formula nests deeper than"))) {
                        liveMetBound = true;
                        break;
                    }
                    if (!sameNumber(read, want)) {
                        failed(seed, QStringLiteral("live data"),
                               QStringLiteral("frame %1: n%2 reads %3, the model %4 (%5)")
                                   .arg(frame).arg(i).arg(numberText(read), numberText(want), service.refusal(QStringLiteral("n%1").arg(i))),
                               formulas);
                        same = false;
                    } else if (reference.refused() == service.refusal(QStringLiteral("n%1").arg(i)).isEmpty()) {
                        failed(seed, QStringLiteral("live data"),
                               QStringLiteral("frame %1: n%2: the model %3, the sentence \"%4\"")
                                   .arg(frame)
                                   .arg(i)
                                   .arg(reference.refused() ? QStringLiteral("has no value") : QStringLiteral("reads a number"),
                                        service.refusal(QStringLiteral("n%1").arg(i))),
                               formulas);
                        same = false;
                    }
                }
                if (same && !liveMetBound && run > tries * qint64(names)) {
                    failed(seed, QStringLiteral("live data"),
                           QStringLiteral("frame %1: %2 texts run for %3 formulas").arg(frame).arg(run).arg(names), formulas);
                    same = false;
                }
                if (!same)
                    break;
            }
        }
        report();
    }

    // Small fixtures beside the seeds: a named formula first worked out
    // inside another's chain, past the bound of nesting, has no number
    // there, with the sentence; read where it nests within the bound, later
    // in the same frame, it has its number, and its history has advanced
    // once a frame, on every path. A frame lists the names read, in order,
    // each with its number or NaN (refused); the live data works out every
    // channel in the order of the definition and reads the same numbers.
    void aFormulaPastTheBoundHasItsNumberWithin_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("frames");
        const auto row = [](const char *tag, const QList<std::pair<QString, QString>> &formulas,
                            const QStringList &frames) {
            QStringList names;
            QStringList texts;
            for (const auto &[name, text] : formulas) {
                names << name;
                texts << text;
            }
            QTest::newRow(tag) << names << texts << frames;
        };
        row("a sum, past a chain of 31", chainOf(31, QStringLiteral("accumulate(1)"), QStringLiteral("%1"), false),
            {"h31:NaN h0:1 h5:1 h30:1", "h31:NaN h5:2 h0:2", "h0:3 h31:NaN h30:3"});
        row("a sum, deepest first", chainOf(31, QStringLiteral("accumulate(1)"), QStringLiteral("%1"), true),
            {"h31:NaN h0:1 h5:1 h30:1", "h31:NaN h5:2 h0:2", "h0:3 h31:NaN h30:3"});
        // Each member's sum is made before it reads the next: past the
        // bound that is undone, and made once where it is worked out.
        row("sums on every member, past a chain of 40",
            chainOf(40, QStringLiteral("accumulate(1)"), QStringLiteral("accumulate(%2) + %1"), false),
            {"h40:NaN h31:NaN h30:496 h12:91 h0:1", "h12:182 h40:NaN h30:992 h0:2", "h0:3 h30:1488"});
        // A smoothing made past the bound would take a sample it was never
        // given.
        row("a smoothing, past a chain of 31",
            chainOf(31, QStringLiteral("smoothbasic(rpm, 0.5)"), QStringLiteral("%1"), false),
            {"h31:NaN h0:5000 h30:5000", "h31:NaN h0:5000", "h30:5000 h0:5000"});
        // A formula that keeps no history, first worked out at the end of
        // a chain, past the bound.
        QList<std::pair<QString, QString>> pure =
            chainOf(31, QStringLiteral("accumulate(1) + p"), QStringLiteral("%1"), false);
        pure.append({QStringLiteral("p"), QStringLiteral("abs(rpm) * 2")});
        row("a formula without history, past a chain of 31", pure,
            {"h31:NaN p:10000 h0:10001 h30:10001", "h31:NaN h30:10002 p:10000"});
    }

    void aFormulaPastTheBoundHasItsNumberWithin()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, frames);
        QList<std::pair<QString, QString>> formulas;
        for (qsizetype i = 0; i < names.size(); ++i)
            formulas.append({names[i], texts[i]});
        const vl::ini::IniFile definition = definitionOfTexts(formulas);
        const QString sentence = QStringLiteral("The formula nests deeper than 64 levels");
        struct Read {
            QString name;
            double value;
        };
        std::vector<std::vector<Read>> wanted;
        for (const QString &frame : frames) {
            wanted.emplace_back();
            for (const QString &read : frame.split(u' ')) {
                const QStringList parts = read.split(u':');
                wanted.back().push_back({parts[0], parts[1] == u"NaN" ? kNaN : parts[1].toDouble()});
            }
        }
        // What differs, empty where the path reads what is wanted.
        const auto compare = [&](const QString &path, size_t frame, const Read &want, double read, const QString &refusal) {
            const bool refused = std::isnan(want.value);
            if (sameNumber(read, want.value) && refusal.startsWith(sentence) == refused)
                return QString();
            return QStringLiteral("%1, frame %2: %3 reads %4, wanted %5 (%6)")
                .arg(path).arg(frame + 1).arg(want.name, numberText(read), numberText(want.value), refusal);
        };

        // Offline, a frame's evaluations sharing what they work out.
        ChannelHost host;
        host.known = &definition;
        host.values = {{"rpm", 5000}, {"map", 100}, {"tps", 10}};
        vl::expr::ExpressionEvaluator evaluator(&host);
        vl::expr::EvaluationState state;
        evaluator.state = &state;
        QByteArray script = "set rpm 5000\nset map 100\nset tps 10\n";
        for (size_t frame = 0; frame < wanted.size(); ++frame) {
            state.nextCycle();
            evaluator.shareNamedValues();
            script += "cycle\n";
            for (const Read &want : wanted[frame]) {
                script += "expr " + want.name.toUtf8() + "\n";
                const double read = evaluator.evaluate(want.name);
                const QString differs = compare(QStringLiteral("offline"), frame, want, read, evaluator.refusal());
                QVERIFY2(differs.isEmpty(), qPrintable(differs));
            }
        }

        // dump-expr over the same script.
        if (!cliPath().isEmpty()) {
            const std::vector<ScriptRead> reads = dumpExpr(m_dir, iniOfTexts(formulas), script);
            size_t line = 0;
            for (size_t frame = 0; frame < wanted.size(); ++frame) {
                for (const Read &want : wanted[frame]) {
                    QVERIFY2(line < reads.size(), "dump-expr gave too few records");
                    const QString differs =
                        compare(QStringLiteral("dump-expr"), frame, want, reads[line].value, reads[line].refused);
                    QVERIFY2(differs.isEmpty(), qPrintable(differs));
                    ++line;
                }
            }
        }

        // The live data, every channel worked out each frame.
        ChannelHost liveHost;
        liveHost.known = &definition;
        vl::expr::ExpressionEvaluator liveEvaluator(&liveHost);
        vl::expr::EvaluationState liveState;
        liveEvaluator.state = &liveState;
        vl::comms::EcuCommandService commands(nullptr);
        vl::comms::LiveDataService service(&commands);
        service.configure(&definition, &liveEvaluator);
        QByteArray block(8, '\0');
        block[0] = char(5000 & 0xFF);
        block[1] = char(5000 >> 8);
        block[2] = char(100);
        block[4] = char(10);
        for (size_t frame = 0; frame < wanted.size(); ++frame) {
            service.applyStreamFrame(block, 1);
            const vl::comms::LiveDataService::ValueTable values = service.snapshot();
            for (const Read &want : wanted[frame]) {
                const QString differs = compare(QStringLiteral("live data"), frame, want, values.value(want.name, -12345),
                                                service.refusal(want.name));
                QVERIFY2(differs.isEmpty(), qPrintable(differs));
            }
        }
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
            History referenceHistory;
            std::vector<double> expected;
            ChannelHost host;
            vl::expr::ExpressionEvaluator evaluator(&host);
            vl::expr::EvaluationState state;
            evaluator.state = &state;
            QByteArray script;
            bool agreed = true;
            for (int r = 0; r < kRecords && agreed; ++r) {
                state.nextCycle();
                ++referenceHistory.records;
                Reference reference(none, records[size_t(r)].data(), referenceHistory);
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
