// Entry points, the cached evaluation, the two stack machines, the symbol
// rule and the binary operators.

#include "expr/ExpressionCalls.h"

#include "expr/DefinitionLookup.h"
#include "expr/ExpressionHost.h"
#include "expr/ExpressionLanguage.h"
#include "expr/SaturatingConversion.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vl::expr {
namespace {

// Points a member at what one call hands over, and back at what it held
// when the call ends, however it ends.
template <typename T>
class SetForThisCall
{
public:
    SetForThisCall(const T *&slot, const T *value) : m_slot(slot), m_saved(slot) { slot = value; }
    SetForThisCall(const SetForThisCall &) = delete;
    SetForThisCall &operator=(const SetForThisCall &) = delete;
    ~SetForThisCall() { m_slot = m_saved; }

private:
    const T *&m_slot;
    const T *m_saved;
};

// The smallest positive subnormal double: a value is zero below it and
// true above it; NaN is neither.
constexpr double kZeroThreshold = 5e-324;

bool isZero(double x)
{
    return std::fabs(x) < kZeroThreshold;
}

bool isTrue(double x)
{
    return std::fabs(x) > kZeroThreshold;
}

// The text trimmed and without one pair of enclosing braces.
QString stripBraces(const QString &expression)
{
    QString t = expression.trimmed();
    if (t.startsWith(u'{') && t.endsWith(u'}') && t.size() >= 2)
        t = t.sliced(1, t.size() - 2).trimmed();
    return t;
}

// The same, as a view into the text.
QStringView strippedBraces(const QString &expression)
{
    QStringView t = QStringView(expression).trimmed();
    if (t.startsWith(u'{') && t.endsWith(u'}') && t.size() >= 2)
        t = t.sliced(1, t.size() - 2).trimmed();
    return t;
}

using Stack = QVarLengthArray<double, 32>;

double pop(Stack &stack)
{
    const double value = stack.last();
    stack.removeLast();
    return value;
}

double applyUnary(const QString &op, double x)
{
    if (op.size() == 1 && op[0] == u'!')
        return isZero(x) ? 1.0 : 0.0;
    if (op.size() == 1 && op[0] == u'~')
        return double(~toInt64(x));
    return -x;
}

bool isUnaryOperator(const QString &token)
{
    return token == u"!" || token == u"~" || token == u"u-";
}

double shift(double value, double count, bool left)
{
    const std::int64_t base = toInt64(value);
    const int bits = int(std::uint32_t(toInt32(count)) & 63U);
    if (left)
        return double(std::int64_t(std::uint64_t(base) << bits));
    return double(base >> bits);
}

constexpr qsizetype kStackBuffer = 32;

// The stack's values moved into grown, with twice the room.
[[gnu::noinline]] double *grownStack(std::vector<double> &grown, const double *stack, qsizetype size)
{
    std::vector<double> values(stack, stack + size);
    values.resize(size_t(size) * 2);
    grown.swap(values);
    return grown.data();
}

// The number a value glued after digits reads as; where it reads otherwise
// (the text is then read with the values written in), 0 and read false.
// Kept out of the loop that runs calls, whose every step it would slow.
[[gnu::noinline]] double gluedNumber(double digitsBefore, double value, bool &read)
{
    const std::optional<double> number = digitsNumber(digitsBefore, value);
    read = read && number.has_value();
    return number.value_or(0.0);
}

} // namespace

class ExpressionEvaluator::DepthGuard
{
public:
    explicit DepthGuard(int &depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    int &m_depth;
};

// Within one evaluation what a name reads does not change (the resolver's
// table, a named expression worked out once, the tune), so a name that a
// text reads in several places is read once a run: a long formula that
// reads a few channels over and over costs its arithmetic, not a look-up
// for every place.
class ExpressionEvaluator::NamesRead
{
public:
    // The value of the name at `place`, read by `read` unless this run read
    // that name there already. A place that holds another name (a program
    // not numbered so) is read again.
    template <typename Read>
    double value(qsizetype place, const QString &name, Read read)
    {
        while (m_read.size() <= place)
            m_read.append({nullptr, 0.0});
        Entry &entry = m_read[place];
        if (entry.name && (entry.name == &name || sameText(*entry.name, name)))
            return entry.value;
        const double value = read(name);
        m_read[place] = {&name, value};
        return value;
    }

private:
    // A compiled program's steps of one name share its text: their texts
    // compare by where they are held, without reading them.
    static bool sameText(const QString &a, const QString &b)
    {
        return a.size() == b.size() && (a.constData() == b.constData() || a == b);
    }

    struct Entry {
        const QString *name;
        double value;
    };
    QVarLengthArray<Entry, 16> m_read;
};

ExpressionEvaluator::ExpressionEvaluator(ExpressionHost *host) : m_host(host) {}

ExpressionEvaluator::~ExpressionEvaluator() = default;

double ExpressionEvaluator::evaluate(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return readsNothing(0.0);
    return evaluateCached(stripBraces(expression));
}

double ExpressionEvaluator::evaluateWith(const QString &expression, const SymbolResolver &resolver)
{
    if (expression.trimmed().isEmpty())
        return readsNothing(0.0);
    return evaluateWithResolver(stripBraces(expression), nullptr, resolver);
}

double ExpressionEvaluator::evaluateWith(const QString &expression, const SymbolResolver &resolver,
                                         const NamePredicate &published)
{
    if (!published)
        return evaluateWith(expression, resolver);
    const SetForThisCall keep(m_published, &published);
    return evaluateWith(expression, resolver);
}

ExpressionEvaluator::Formula ExpressionEvaluator::formulaOf(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return {};
    const std::shared_ptr<const Formula> formula = formulaOfStripped(stripBraces(expression), 0);
    return *formula;
}

// The form of a text and, for a conditional, of its pieces, as deep as an
// evaluation can go; a piece below that is looked up when it is run.
std::shared_ptr<const ExpressionEvaluator::Formula> ExpressionEvaluator::formulaOfStripped(const QString &text,
                                                                                           int depth)
{
    auto formula = std::make_shared<Formula>();
    formula->m_text = text;
    formula->m_blank = false;
    auto it = m_cache.constFind(text);
    if (it == m_cache.constEnd())
        it = m_cache.insert(text, compileCounted(text));
    formula->m_compiled = *it;
    if (formula->m_compiled.kind == Compiled::Ternary && depth + 1 < kMaxDepth) {
        const Compiled parts = formula->m_compiled;
        formula->m_condition = formulaOfStripped(parts.condition, depth + 1);
        formula->m_whenTrue = formulaOfStripped(parts.whenTrue, depth + 1);
        formula->m_whenFalse = formulaOfStripped(parts.whenFalse, depth + 1);
    }
    return formula;
}

double ExpressionEvaluator::evaluateWith(const Formula &formula, const SymbolResolver &resolver,
                                         const NamePredicate &published)
{
    if (formula.m_blank)
        return readsNothing(0.0);
    if (!published)
        return evaluateWithResolver(formula.m_text, &formula, resolver);
    const SetForThisCall keep(m_published, &published);
    return evaluateWithResolver(formula.m_text, &formula, resolver);
}

double ExpressionEvaluator::evaluateWithResolver(const QString &text, const Formula *formula,
                                                 const SymbolResolver &resolver)
{
    if (!resolver)
        return evaluateStripped(text, formula);
    const SetForThisCall keep(m_resolver, &resolver);
    if (m_depth == 0)
        return evaluateStripped(text, formula);
    // Named values worked out over the other resolver stand for nothing here.
    const NameTable<double> outer = m_named;
    const NameTable<Unread> outerRings = m_ringNamed;
    const NameTable<int> outerHeights = m_historyHeight;
    const NameTable<int> outerPastBound = m_pastBoundFrom;
    forgetWorkedOut();
    const double value = evaluateStripped(text, formula);
    m_named = outer;
    m_ringNamed = outerRings;
    m_historyHeight = outerHeights;
    m_pastBoundFrom = outerPastBound;
    return value;
}

bool ExpressionEvaluator::evaluateCondition(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return readsNothing(1.0) != 0.0;
    return isTrue(evaluateCached(stripBraces(expression)));
}

double ExpressionEvaluator::evaluateCached(const QString &text)
{
    return evaluateStripped(text, nullptr);
}

double ExpressionEvaluator::evaluateStripped(const QString &text, const Formula *formula)
{
    if (m_depth > 0)
        return formula ? evaluateNested(*formula) : evaluateNested(text);
    return outermost([&] {
        ++m_formulasRun;
        return formula ? evaluateNested(*formula) : evaluateNested(text);
    });
}

void ExpressionEvaluator::shareNamedValues()
{
    forgetWorkedOut();
    m_sharesNamed = true;
}

void ExpressionEvaluator::forgetNamedValues()
{
    forgetWorkedOut();
    m_sharesNamed = false;
}

void ExpressionEvaluator::forgetWorkedOut()
{
    m_named.clear();
    m_ringNamed.clear();
    m_historyHeight.clear();
    m_pastBoundFrom.clear();
}

double ExpressionEvaluator::evaluateNamedWith(const QString &name, const Formula &formula,
                                              const SymbolResolver &resolver, const NamePredicate &published)
{
    const ini::IniFile *definition = m_host->definition();
    const QString *named = definition && !formula.m_blank ? namedExpression(*definition, name) : nullptr;
    if (!named || m_depth > 0 || !resolver || strippedBraces(*named) != formula.m_text)
        return evaluateWith(formula, resolver, published);
    const SetForThisCall keepPublished(m_published, published ? &published : nullptr);
    const SetForThisCall keepResolver(m_resolver, &resolver);
    return outermost([&] {
        if (const double *known = m_named.find(name)) {
            --m_evaluationsLeft;
            return knownValue(name, *known);
        }
        // As where it is read by name, one level down: what it reads is
        // worked out first, and then its own form, as it was found once.
        --m_evaluationsLeft;
        DepthGuard guard(m_depth);
        workOutReads(name, *named);
        return evaluateNamed(name, *named, &formula);
    });
}

template <typename Body>
double ExpressionEvaluator::outermost(Body body)
{
    m_evaluationsLeft = kEvaluationBudget;
    m_unreadable = false;
    m_readsItself = false;
    m_bound = Bound::None;
    // The last evaluation's named values (unless they are shared), and what
    // an exception left half done; the tables keep their room.
    if (!m_sharesNamed)
        forgetWorkedOut();
    m_historyWrites.clear();
    m_reached = 0;
    m_keptHistory = false;
    m_readsThroughConditional = false;
    m_evaluatingNamed.clear();
    m_waitingNamed.clear();
    m_deferredNamed.clear();
    m_readsRing = false;
    m_readFirst.clear();
    const double value = body();
    m_lastBound = m_bound;
    m_lastReadItself = m_readsItself;
    m_lastRingName = m_readsItself ? m_ringName : QString();
    if (m_readsItself || m_bound != Bound::None || (readsFieldFormulas && m_unreadable))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

double ExpressionEvaluator::evaluateNested(const QString &text)
{
    if (pastBound())
        return 0.0;
    --m_evaluationsLeft;
    DepthGuard guard(m_depth);

    auto it = m_cache.constFind(text);
    if (it == m_cache.constEnd())
        it = m_cache.insert(text, compileCounted(text));
    return runCompiled(*it, text, nullptr);
}

ExpressionEvaluator::Compiled ExpressionEvaluator::compileCounted(const QString &text)
{
    ++m_textsRead;
    return compile(text);
}

double ExpressionEvaluator::evaluateNested(const Formula &formula)
{
    if (pastBound())
        return 0.0;
    --m_evaluationsLeft;
    DepthGuard guard(m_depth);
    return runCompiled(formula.m_compiled, formula.m_text, &formula);
}

double ExpressionEvaluator::runCompiled(const Compiled &compiled, const QString &text, const Formula *parts)
{
    // Evaluating may add cache entries and rehash the cache, so whatever
    // the evaluation needs is copied out of the entry first.
    switch (compiled.kind) {
    case Compiled::Program: {
        const std::shared_ptr<const QList<Step>> program = compiled.program;
        return program ? runProgram(*program) : 0.0;
    }
    case Compiled::Ternary:
        return runConditional(compiled, parts);
    case Compiled::Dynamic:
        if (usesPreparedCalls && compiled.prepared) {
            const std::shared_ptr<const PreparedCalls> prepared = compiled.prepared;
            return runPrepared(*prepared);
        }
        break;
    }
    return runFilledText(substituteCalls(text));
}

// A branch chosen that is a conditional itself is taken in turn at the same
// level, so that a chain of conditionals, however long, reads its value.
double ExpressionEvaluator::runConditional(const Compiled &compiled, const Formula *parts)
{
    while (parts && parts->m_condition) {
        const Formula &chosen = isTrue(evaluateNested(*parts->m_condition)) ? *parts->m_whenTrue
                                                                            : *parts->m_whenFalse;
        if (chosen.m_compiled.kind != Compiled::Ternary || pastBound())
            return evaluateNested(chosen);
        --m_evaluationsLeft;
        if (!chosen.m_condition)
            return runConditional(chosen.m_compiled, nullptr);
        parts = &chosen;
    }
    Compiled current = compiled;
    for (;;) {
        const QString condition = current.condition;
        const QString chosen = isTrue(evaluateCached(condition)) ? current.whenTrue : current.whenFalse;
        auto it = m_cache.constFind(chosen);
        if (it == m_cache.constEnd())
            it = m_cache.insert(chosen, compileCounted(chosen));
        if (it->kind != Compiled::Ternary || pastBound())
            return evaluateCached(chosen);
        --m_evaluationsLeft;
        current = *it;
    }
}

double ExpressionEvaluator::runFilledText(const QString &text)
{
    // What is left of a "?" or ":" after the calls are replaced is no
    // conditional the language reads: an output channel drops it.
    if (readsFieldFormulas && (text.contains(u'?') || text.contains(u':'))) {
        m_unreadable = true;
        return 0.0;
    }
    ++m_textsRead;
    return runTokens(toPostfix(tokenize(text)));
}

// As evaluateCached of the text the piece stands for, inside a call.
double ExpressionEvaluator::evaluatePiece(const PreparedPiece &piece)
{
    if (piece.kind == PreparedPiece::Cached)
        return evaluateCached(piece.text);
    if (pastBound())
        return 0.0;
    --m_evaluationsLeft;
    DepthGuard guard(m_depth);
    if (piece.kind == PreparedPiece::Program)
        return runProgram(piece.program);
    if (piece.kind == PreparedPiece::Ternary)
        return isTrue(evaluatePiece(*piece.condition)) ? evaluatePiece(*piece.whenTrue) : evaluatePiece(*piece.whenFalse);
    return runPiece(piece);
}

// A value stack of at least the given size for one run of a prepared
// text, taken from those the evaluator keeps and given back at the end of
// the run, however it ends.
class ExpressionEvaluator::HeldStack
{
public:
    HeldStack(ExpressionEvaluator &evaluator, size_t size) : m_inUse(evaluator.m_heldStacksInUse)
    {
        std::vector<std::vector<double>> &stacks = evaluator.m_heldStacks;
        if (m_inUse == stacks.size())
            stacks.emplace_back();
        std::vector<double> &stack = stacks[m_inUse++];
        if (stack.size() < size)
            stack.resize(size);
        m_data = stack.data();
    }
    ~HeldStack() { --m_inUse; }
    HeldStack(const HeldStack &) = delete;
    HeldStack &operator=(const HeldStack &) = delete;

    double *data() const { return m_data; }

private:
    size_t &m_inUse;
    double *m_data = nullptr;
};

// The calls of a prepared text made where its program meets them, in the
// order the substitution makes them, each argument evaluated as its own
// program is: one level below the text, within the evaluation budget, an
// operator short of operands ending that argument with 0. One short of
// operands outside every argument ends the text with 0, its later calls
// still made.
template <bool Glued>
double ExpressionEvaluator::runCallsInProgram(const PreparedCalls &prepared, double *callValues, bool *digitsRead)
{
    // A text whose values are written into it is read after its calls,
    // unless they are glued after digits and read so.
    const bool callsOnly = !Glued && prepared.result.kind == PreparedPiece::Filled;
    if (readsFieldFormulas && prepared.result.unreadableAsField && !callsOnly) {
        m_unreadable = true;
        return 0.0;
    }
    struct Argument {
        qsizetype base;
        qsizetype end;
    };
    const std::vector<PreparedCalls::CallStep> &program = Glued ? prepared.gluedProgram : prepared.program;
    // A step pushes at most one value: the stack is sized once.
    const HeldStack held(*this, program.size());
    double *const stack = held.data();
    qsizetype size = 0;
    QVarLengthArray<Argument, 8> arguments;
    const int depth = m_depth;
    struct RestoreDepth {
        int &depth;
        int saved;
        ~RestoreDepth() { depth = saved; }
    } restoreDepth{m_depth, depth};
    bool ended = false;
    // True when the operator may run; otherwise the argument it is in
    // ends (at moves to its end) or the text does.
    const auto hasOperands = [&](qsizetype needed, qsizetype &at) {
        const qsizetype base = arguments.isEmpty() ? 0 : arguments.last().base;
        if (size - base >= needed)
            return true;
        m_unreadable = true;
        if (arguments.isEmpty()) {
            ended = true;
        } else {
            size = base;
            at = arguments.last().end - 1;
        }
        return false;
    };
    const QStringList &texts = prepared.texts;
    // Each name has one place in texts.
    NamesRead names;
    const auto resolve = [this](const QString &name) { return resolveSymbol(name); };
    for (qsizetype at = 0; at < qsizetype(program.size()); ++at) {
        const PreparedCalls::CallStep &step = program[size_t(at)];
        if (ended && arguments.isEmpty() && (step.kind < Step::ArgumentStart || step.kind == Step::ArgumentEnd))
            continue;
        switch (step.kind) {
        case Step::Number:
            stack[size++] = step.number;
            break;
        case Step::Symbol:
            stack[size++] = names.value(qsizetype(step.index), texts[step.index], resolve);
            break;
        case Step::NumberArgument:
        case Step::SymbolArgument:
            if (pastBound(depth)) {
                stack[size++] = 0.0;
                break;
            }
            --m_evaluationsLeft;
            if (step.kind == Step::NumberArgument) {
                stack[size++] = step.number;
            } else {
                m_depth = depth + 1;
                stack[size++] = names.value(qsizetype(step.index), texts[step.index], resolve);
                if (arguments.isEmpty())
                    m_depth = depth;
            }
            break;
        case Step::UnaryOperator:
            if (hasOperands(1, at))
                stack[size - 1] = applyUnary(texts[step.index], stack[size - 1]);
            break;
        case Step::BinaryOperator:
            if (hasOperands(2, at)) {
                const double right = stack[size - 1];
                --size;
                stack[size - 1] = binary(texts[step.index], stack[size - 1], right);
            }
            break;
        case Step::ArgumentStart:
            arguments.append({size, qsizetype(step.index)});
            if (pastBound(depth)) {
                at = qsizetype(step.index) - 1;
                break;
            }
            --m_evaluationsLeft;
            m_depth = depth + 1;
            break;
        case Step::ArgumentEnd: {
            const qsizetype base = arguments.last().base;
            const double value = size > base ? stack[size - 1] : 0.0;
            size = base;
            stack[size++] = value;
            arguments.removeLast();
            if (arguments.isEmpty())
                m_depth = depth;
            break;
        }
        case Step::ArrayArgument:
            stack[size++] = std::numeric_limits<double>::quiet_NaN();
            break;
        case Step::Call: {
            const auto index = qsizetype(step.index);
            const auto count = size_t(step.number);
            const std::span<const double> values(stack + size - qsizetype(count), count);
            static const QStringList unread;
            const PreparedCalls::Call *texts = step.readsTexts ? &prepared.calls[index] : nullptr;
            if (!texts) {
                callValues[index] = callBuiltin(step.function, unread, values);
            } else if (const PreparedCalls::Call &call = *texts; call.rawHasValues) {
                QStringList raw;
                raw.reserve(call.rawArguments.size());
                for (const QString &text : call.rawArguments)
                    raw.append(withCallValues(text, callValues));
                callValues[index] = callBuiltin(call.function, raw, values);
            } else {
                callValues[index] = callBuiltin(call.function, call.rawArguments, values);
            }
            size -= qsizetype(count);
            // A call of a text whose values are written into it leaves its
            // value only where an argument reads it.
            if (callsOnly && arguments.isEmpty())
                break;
            // Whole numbers read back as they are; others as written.
            const double value = callValues[index];
            stack[size++] = value != 0 && std::fabs(value) < 1e15 && value == std::trunc(value) ? value
                                                                                              : valueAsWritten(value);
            break;
        }
        case Step::Written:
            if constexpr (Glued) {
                // A call whose value is glued after digits, of a function
                // that reads only its values: it leaves the number its word
                // reads.
                const auto index = qsizetype(step.index);
                const auto count = size_t(step.number);
                static const QStringList none;
                callValues[index] = callBuiltin(step.function, none, std::span<const double>(stack + size - qsizetype(count), count));
                size -= qsizetype(count);
                stack[size++] = gluedNumber(prepared.gluedDigits[size_t(index)], callValues[index], *digitsRead);
            }
            break;
        default:
            break;
        }
    }
    if (ended)
        return 0.0;
    return size == 0 ? 0.0 : stack[size - 1];
}

template double ExpressionEvaluator::runCallsInProgram<false>(const PreparedCalls &, double *, bool *);
template double ExpressionEvaluator::runCallsInProgram<true>(const PreparedCalls &, double *, bool *);

double ExpressionEvaluator::runProgram(const QList<Step> &program)
{
    // The stack lives in registers and a small buffer; growing it past the
    // buffer is a call apart, so that the steps never wait on memory for it.
    double buffer[kStackBuffer];
    std::vector<double> grown;
    double *stack = buffer;
    qsizetype capacity = kStackBuffer;
    qsizetype size = 0;
    const auto room = [&] {
        if (size == capacity) {
            stack = grownStack(grown, stack, size);
            capacity = qsizetype(grown.size());
        }
    };
    NamesRead names;
    const auto resolve = [this](const QString &name) { return resolveSymbol(name); };
    for (const Step &step : program) {
        switch (step.kind) {
        case Step::Number:
            room();
            stack[size++] = step.number;
            break;
        case Step::UnaryOperator:
            if (size == 0)
                return missingOperand();
            stack[size - 1] = applyUnary(step.text, stack[size - 1]);
            break;
        case Step::BinaryOperator: {
            if (size < 2)
                return missingOperand();
            const double right = stack[--size];
            stack[size - 1] = binary(step.text, stack[size - 1], right);
            break;
        }
        case Step::Symbol:
            room();
            if (step.number >= 0 && step.number < double(program.size()))
                stack[size++] = names.value(qsizetype(step.number), step.text, resolve);
            else
                stack[size++] = resolveSymbol(step.text);
            break;
        case Step::Written:
            room();
            stack[size++] = m_writtenNumbers[qsizetype(step.number)];
            break;
        default: // in prepared texts only
            room();
            stack[size++] = preparedValue(step);
            break;
        }
    }
    return size == 0 ? 0.0 : stack[size - 1];
}

// Kept out of runProgram, whose every step it would otherwise slow down.
[[gnu::noinline]] double ExpressionEvaluator::preparedValue(const Step &step)
{
    const auto place = qsizetype(step.number);
    switch (step.kind) {
    case Step::Written: return m_writtenNumbers[place];
    case Step::WrittenName: return resolveSymbol(m_writtenNames[place]);
    default: return valueAsWritten(m_slotValues[place]); // Slot
    }
}

double ExpressionEvaluator::runTokens(const QStringList &postfix)
{
    Stack stack;
    for (const QString &token : postfix) {
        double number = 0;
        if (parseNumber(token, &number)) {
            stack.append(number);
        } else if (precedence(token) > 0) {
            if (isUnaryOperator(token)) {
                if (stack.isEmpty())
                    return missingOperand();
                stack.last() = applyUnary(token, stack.last());
            } else {
                if (stack.size() < 2)
                    return missingOperand();
                const double right = pop(stack);
                stack.last() = binary(token, stack.last(), right);
            }
        } else {
            stack.append(resolveSymbol(token));
        }
    }
    return stack.isEmpty() ? 0.0 : stack.last();
}

double ExpressionEvaluator::resolveSymbol(const QString &name)
{
    const ini::IniFile *definition = m_host->definition();
    if (m_resolver && m_published && (*m_published)(name)) {
        if (!m_historyHeight.isEmpty() && !chargeHistory(name))
            return 0.0;
        return (*m_resolver)(name);
    }
    if (definition) {
        if (const QString *named = namedExpression(*definition, name))
            return namedValue(name, *named);
    }
    if (m_resolver) {
        const double answer = (*m_resolver)(name);
        // A zero answer stands only for an output channel; for any other
        // name it hands over to the host (a tune constant, for example).
        if (answer == 0.0 && (!definition || !isOutputChannel(*definition, name)))
            return m_host->value(name);
        return answer;
    }
    return m_host->value(name);
}

// A named expression is worked out once an evaluation, and only after the
// named expressions it reads: those are worked out first, each after its
// own, so that every one of them nests no deeper than its own text however
// long the chain they make. One that is read again while it is evaluated
// reads itself: the evaluation then has no number.
double ExpressionEvaluator::namedValue(const QString &name, const QString &text)
{
    if (!m_readFirst.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    if (const double *known = m_named.find(name))
        return knownValue(name, *known);
    if (m_probing && m_waitingNamed.contains(name) && !m_evaluatingNamed.contains(name)) {
        m_readFirst = name;
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (m_evaluatingNamed.contains(name)) {
        if (!m_readsItself)
            m_ringName = name;
        m_readsItself = true;
        m_readsRing = true;
        m_unreadable = true;
        return std::numeric_limits<double>::quiet_NaN();
    }
    // One still waiting for what it reads is read by one of those, through
    // a name the branch taken reads: it is evaluated now.
    if (!m_waitingNamed.contains(name) && !m_deferredNamed.contains(name))
        workOutReads(name, text);
    return evaluateNamed(name, text);
}

double ExpressionEvaluator::evaluateNamed(const QString &name, const QString &text, const Formula *formula)
{
    if (const double *known = m_named.find(name))
        return knownValue(name, *known);
    // Worked out from here or less deep, it met the bound of nesting
    // already: from here it meets it again.
    if (const int *from = m_pastBoundFrom.find(name); from && m_depth >= *from) {
        m_unreadable = true;
        if (m_bound == Bound::None)
            m_bound = Bound::NamedNesting;
        return 0.0;
    }
    // Whether this text, through what it reads, reads a ring or meets a
    // bound; kept with its value, so that reading it later does too.
    struct Evaluating {
        ExpressionEvaluator &evaluator;
        const QString &name;
        bool outerReadsRing;
        Bound outerBound;
        Evaluating(ExpressionEvaluator &e, const QString &n)
            : evaluator(e), name(n), outerReadsRing(e.m_readsRing), outerBound(e.m_bound)
        {
            e.m_evaluatingNamed.insert(n, true);
            e.m_readsRing = false;
            e.m_bound = Bound::None;
        }
        ~Evaluating()
        {
            evaluator.m_evaluatingNamed.remove(name);
            evaluator.m_readsRing = outerReadsRing || evaluator.m_readsRing;
            if (outerBound != Bound::None)
                evaluator.m_bound = outerBound;
        }
    } evaluating(*this, name);
    // Its nesting is measured from here, and whether it keeps a history.
    struct Measuring {
        ExpressionEvaluator &evaluator;
        int outerReached;
        bool outerKept;
        bool outerThroughConditional;
        Measuring(ExpressionEvaluator &e, const QString &text)
            : evaluator(e), outerReached(e.m_reached), outerKept(e.m_keptHistory),
              outerThroughConditional(e.m_readsThroughConditional)
        {
            e.m_reached = e.m_depth;
            e.m_keptHistory = e.keepsHistory(text);
            e.m_readsThroughConditional = outerThroughConditional || text.contains(u'?');
        }
        ~Measuring()
        {
            evaluator.m_reached = std::max(outerReached, evaluator.m_reached);
            evaluator.m_keptHistory = outerKept || evaluator.m_keptHistory;
            evaluator.m_readsThroughConditional = outerThroughConditional;
        }
    } measuring(*this, text);
    const int start = m_depth;
    ++m_formulasRun;
    const bool unreadable = m_unreadable;
    const size_t writesBefore = m_historyWrites.size();
    const double value = formula ? evaluateNested(*formula) : evaluateCached(text);
    // It read one of its group to be worked out first: it is worked out
    // again after that one.
    if (!m_readFirst.isEmpty()) {
        undoHistorySince(writesBefore);
        return value;
    }
    // Past the bound of nesting it has no number here, and what it changed
    // in a history is undone (the named expressions worked out within it
    // keep theirs): worked out where it nests within the bound, it gives
    // its number, its history advancing then.
    if (m_bound == Bound::Nesting || m_bound == Bound::NamedNesting) {
        undoHistorySince(writesBefore);
        m_pastBoundFrom.insert(name, start);
        return value;
    }
    // Worked out, what it changed holds.
    m_historyWrites.resize(writesBefore);
    m_named.insert(name, value);
    if (m_keptHistory)
        m_historyHeight.insert(name, m_reached - start);
    if (m_readsRing || m_bound != Bound::None || (m_unreadable && !unreadable))
        m_ringNamed.insert(name, {m_readsRing, m_bound});
    return value;
}

// Walks the named expressions the text reads, depth first without
// recursion, and works out each group of them (those that read one another
// in a ring, or one alone) once everything the group reads is known, the
// deepest first. Names a resolver publishes are answered by it and not
// followed. A group that keeps a history, or reads one that does, is worked
// out beforehand only where it is read for certain (through texts without a
// conditional, from the name asked for); otherwise it is left to be worked
// out where a branch taken reads it, so that a history advances only where
// its formula is read.
void ExpressionEvaluator::workOutReads(const QString &name, const QString &text)
{
    const ini::IniFile *definition = m_host->definition();
    if (!definition)
        return;
    // One that reads no named expression still to be worked out is worked
    // out by the caller; one of a ring found from its texts is worked out
    // with the ring.
    const QStringList &rootReads = namesIn(text);
    if (std::none_of(rootReads.cbegin(), rootReads.cend(), [&](const QString &read) {
            return !m_named.contains(read) && !isPublished(read) && namedExpression(*definition, read);
        }))
        return;
    if (workOutKnownRing(name))
        return;
    struct Node {
        QString name;
        QString text;
        int low;
        int finished = -1;
        bool stacked = true;
        bool keepsHistory;
        bool certain;
    };
    struct Frame {
        int node;
        qsizetype next = 0;
    };
    QList<Node> nodes;
    QHash<QString, int> visited;
    QList<int> group; // the nodes of the groups not yet complete, in visit order
    QList<Frame> frames;
    int finishedCount = 0;
    const auto visit = [&](const QString &visitedName, const QString &visitedText, bool certain) {
        const int at = int(nodes.size());
        nodes.append({visitedName, visitedText, at, -1, true, keepsHistory(visitedText), certain});
        visited.insert(visitedName, at);
        group.append(at);
        frames.append({at, 0});
        m_waitingNamed.insert(visitedName, true);
    };
    visit(name, text, true);
    while (!frames.isEmpty()) {
        const int current = frames.last().node;
        const QStringList &reads = namesIn(nodes[current].text);
        if (frames.last().next < reads.size()) {
            const QString &read = reads.at(frames.last().next++);
            if (m_named.contains(read) || isPublished(read))
                continue;
            // Every name of a text without a conditional is read whenever
            // the text is.
            const bool certain = nodes[current].certain && !nodes[current].text.contains(u'?');
            if (const auto seen = visited.constFind(read); seen != visited.constEnd()) {
                Node &known = nodes[*seen];
                known.certain = known.certain || certain;
                if (known.stacked)
                    nodes[current].low = std::min(nodes[current].low, *seen);
                else if (known.keepsHistory)
                    nodes[current].keepsHistory = true;
                continue;
            }
            if (m_deferredNamed.contains(read) || m_evaluatingNamed.contains(read) || m_waitingNamed.contains(read)) {
                nodes[current].keepsHistory = true;
                continue;
            }
            if (workOutKnownRing(read))
                continue;
            if (const QString *formula = namedExpression(*definition, read))
                visit(read, *formula, certain);
            continue;
        }
        frames.removeLast();
        nodes[current].finished = finishedCount++;
        if (!frames.isEmpty()) {
            Node &parent = nodes[frames.last().node];
            parent.low = std::min(parent.low, nodes[current].low);
            parent.keepsHistory = parent.keepsHistory || nodes[current].keepsHistory;
        }
        if (nodes[current].low != current)
            continue;
        // current completes a group: the nodes from it on.
        const qsizetype from = group.lastIndexOf(current);
        QList<int> members = group.sliced(from);
        group.resize(from);
        bool keeps = false;
        for (const int member : std::as_const(members))
            keeps = keeps || nodes[member].keepsHistory;
        if (members.size() > 1)
            std::sort(members.begin(), members.end(),
                      [&nodes](int a, int b) { return nodes[a].finished < nodes[b].finished; });
        QList<std::pair<QString, QString>> pure;
        for (const int member : std::as_const(members)) {
            nodes[member].keepsHistory = keeps;
            if (!keeps)
                pure.append({nodes[member].name, nodes[member].text});
            else if (!nodes[member].certain)
                m_deferredNamed.insert(nodes[member].name, true);
            else if (member != 0)
                workOutBeforehand(nodes[member].name, nodes[member].text, false);
        }
        // A group whose texts make a ring is kept as one, and worked out
        // as one without running its texts.
        if (!pure.isEmpty() && (!formsRing(pure) || !markRing(*keepRing(pure))))
            workOutGroup(pure);
        for (const int member : std::as_const(members)) {
            nodes[member].stacked = false;
            m_waitingNamed.remove(nodes[member].name);
        }
    }
}

// A named expression's value once worked out: one worked out beforehand
// that read itself, read now, makes the evaluation read itself.
double ExpressionEvaluator::knownValue(const QString &name, double value)
{
    if (!m_historyHeight.isEmpty() && !chargeHistory(name))
        return 0.0;
    if (const Unread *unread = m_ringNamed.find(name)) {
        m_unreadable = true;
        if (unread->ring) {
            m_readsRing = true;
            if (!m_readsItself)
                m_ringName = name;
            m_readsItself = true;
        }
        if (unread->bound != Bound::None && m_bound == Bound::None)
            m_bound = unread->bound;
    }
    return value;
}

void ExpressionEvaluator::undoHistorySince(size_t writes)
{
    while (m_historyWrites.size() > writes) {
        HistoryWrite &write = m_historyWrites.back();
        if (write.had)
            write.table->insert(write.key, write.before);
        else
            write.table->remove(write.key);
        m_historyWrites.pop_back();
    }
}

void ExpressionEvaluator::noteHistoryWrite(QHash<QString, double> &table, const QString &key)
{
    if (m_evaluatingNamed.isEmpty())
        return;
    const auto held = table.constFind(key);
    const bool had = held != table.constEnd();
    m_historyWrites.push_back({&table, key, had, had ? *held : 0.0});
}

bool ExpressionEvaluator::chargeHistory(const QString &name)
{
    const int *height = m_historyHeight.find(name);
    if (!height)
        return true;
    m_keptHistory = true;
    if (!m_readsThroughConditional)
        return true;
    const int reach = m_depth + *height;
    if (reach > kMaxDepth) {
        m_unreadable = true;
        if (m_bound == Bound::None)
            m_bound = Bound::NamedNesting;
        return false;
    }
    m_reached = std::max(m_reached, reach);
    return true;
}

// A named expression worked out before a branch taken reads it: one that
// reads itself has no number, which tells only where it is read.
void ExpressionEvaluator::workOutBeforehand(const QString &name, const QString &text, bool firstWhatItReads)
{
    struct Keep {
        ExpressionEvaluator &evaluator;
        bool readItself;
        bool unreadable;
        Bound bound;
        bool probing;
        bool readsRing;
        QString ringName;
        ~Keep()
        {
            evaluator.m_readsRing = readsRing;
            evaluator.m_readsItself = readItself;
            evaluator.m_unreadable = unreadable;
            evaluator.m_bound = bound;
            evaluator.m_probing = probing;
            evaluator.m_ringName = ringName;
        }
    } keep{*this, m_readsItself, m_unreadable, m_bound, m_probing, m_readsRing, m_ringName};
    m_probing = firstWhatItReads;
    evaluateNamed(name, text);
}

// A group of named expressions that read one another, each worked out
// after the ones of the group its branches taken read, without nesting one
// in another: one that reads another not yet known is left (its evaluation
// runs to its end reading no other named expression), that one is worked
// out first, and it starts again (the group keeps no history, so a new
// start changes nothing). Those that so wait on one another in a ring
// read themselves: they have no number.
void ExpressionEvaluator::workOutGroup(const QList<std::pair<QString, QString>> &members)
{
    const ini::IniFile *definition = m_host->definition();
    QList<std::pair<QString, QString>> order;
    QHash<QString, qsizetype> placeInOrder;
    const auto pop = [&] {
        placeInOrder.remove(order.last().first);
        order.removeLast();
    };
    for (const std::pair<QString, QString> &member : members) {
        order = {member};
        placeInOrder = {{member.first, 0}};
        while (!order.isEmpty()) {
            const std::pair<QString, QString> top = order.last();
            if (m_named.contains(top.first)) {
                pop();
                continue;
            }
            workOutBeforehand(top.first, top.second, true);
            if (m_readFirst.isEmpty()) {
                pop();
                continue;
            }
            const QString read = std::exchange(m_readFirst, QString());
            if (const auto ring = placeInOrder.constFind(read); ring != placeInOrder.constEnd()) {
                // Each from the one read to the last reads the next
                // through the branches it takes, and the last the
                // first: each reads itself.
                const qsizetype from = *ring;
                while (order.size() > from) {
                    m_named.insert(order.last().first, std::numeric_limits<double>::quiet_NaN());
                    m_ringNamed.insert(order.last().first, {true, Bound::None});
                    pop();
                }
            } else if (const QString *formula = definition ? namedExpression(*definition, read) : nullptr) {
                placeInOrder.insert(read, order.size());
                order.append({read, *formula});
            } else {
                workOutBeforehand(top.first, top.second, false);
                pop();
            }
        }
    }
}

const QStringList &ExpressionEvaluator::namesIn(const QString &text)
{
    auto it = m_namesOfText.constFind(text);
    if (it == m_namesOfText.constEnd()) {
        QStringList names;
        QSet<QString> seen;
        for (const QString &token : tokenize(text)) {
            if ((token.front() == u'_' || token.front().isLetter()) && !seen.contains(token)) {
                seen.insert(token);
                names.append(token);
            }
        }
        it = m_namesOfText.insert(text, names);
    }
    return *it;
}

bool ExpressionEvaluator::isPublished(const QString &name) const
{
    return m_resolver && m_published && (*m_published)(name);
}

bool ExpressionEvaluator::keepsHistory(const QString &text)
{
    auto it = m_keepsHistory.constFind(text);
    if (it == m_keepsHistory.constEnd()) {
        bool keeps = false;
        for (const QString &token : tokenize(text)) {
            const int function = functionIndex(token);
            if (function >= 0 && changesHistory(function)) {
                keeps = true;
                break;
            }
        }
        it = m_keepsHistory.insert(text, keeps);
    }
    return *it;
}

double ExpressionEvaluator::readsNothing(double value)
{
    if (m_depth == 0) {
        m_lastBound = Bound::None;
        m_lastReadItself = false;
    }
    return value;
}

bool ExpressionEvaluator::pastBound()
{
    return pastBound(m_depth);
}

bool ExpressionEvaluator::pastBound(int depth)
{
    if (depth < kMaxDepth && m_evaluationsLeft > 0) {
        m_reached = std::max(m_reached, depth + 1);
        return false;
    }
    m_unreadable = true;
    if (m_bound == Bound::None)
        m_bound = depth < kMaxDepth             ? Bound::Evaluations
                  : m_evaluatingNamed.isEmpty() ? Bound::Nesting
                                                : Bound::NamedNesting;
    return true;
}

void ExpressionEvaluator::meetCallBound()
{
    m_unreadable = true;
    if (m_bound == Bound::None)
        m_bound = Bound::Calls;
}

ExpressionEvaluator::Refusal ExpressionEvaluator::lastRefusal() const
{
    return {m_lastReadItself, m_lastRingName, m_lastBound};
}

QString ExpressionEvaluator::sentenceOf(const Refusal &refusal)
{
    if (refusal.readItself)
        return QStringLiteral("The formula %1, or a formula it reads, reads itself through the formulas it reads: it "
                              "has no value.")
            .arg(refusal.ringName);
    switch (refusal.bound) {
    case Bound::Nesting:
    case Bound::NamedNesting:
        // One bound, told in one sentence wherever it is met.
        return QStringLiteral("The formula nests deeper than %1 levels (conditionals, function arguments, and named "
                              "formulas read through a conditional, each of those two levels): it has no value.")
            .arg(kMaxDepth);
    case Bound::Evaluations:
        return QStringLiteral("The formula needs more than %1 evaluations of its parts: it has no value.")
            .arg(kEvaluationBudget);
    case Bound::Calls:
        return QStringLiteral("The formula makes more than %1 function calls in one text: it has no value.")
            .arg(kSubstitutionBudget);
    case Bound::None:
        break;
    }
    return {};
}

// An operator without its operands ends the evaluation with 0.
double ExpressionEvaluator::missingOperand()
{
    m_unreadable = true;
    return 0.0;
}

double ExpressionEvaluator::binary(const QString &op, double left, double right)
{
    if (!readsFieldFormulas)
        return applyBinary(op, left, right);
    // The operator's characters are looked at, not compared as texts: a
    // long formula meets an operator at nearly every other step.
    if (op.size() == 2 && op[1] == u'=' && (op[0] == u'=' || op[0] == u'!')) {
        const double apart = std::fabs(left - right);
        if (std::isnan(apart))
            return 0.0;
        return (apart < kFormulaTolerance) == (op[0] == u'=') ? 1.0 : 0.0;
    }
    if (op.size() == 1 && op[0] == u'/' && right == 0.0)
        m_unreadable = true;
    return applyBinary(op, left, right);
}

double ExpressionEvaluator::symbolValue(const QString &name)
{
    return m_resolver ? (*m_resolver)(name) : m_host->value(name);
}

double applyBinary(const QString &op, double a, double b)
{
    if (op.size() == 1) {
        switch (op[0].unicode()) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        case '/': return b == 0.0 ? 0.0 : a / b;
        case '%': return std::fmod(a, b);
        case '>': return a > b ? 1.0 : 0.0;
        case '<': return a < b ? 1.0 : 0.0;
        case '&': return double(toInt64(a) & toInt64(b));
        case '|': return double(toInt64(a) | toInt64(b));
        case '^': return double(toInt64(a) ^ toInt64(b));
        default: return 0.0;
        }
    }
    if (op.size() != 2)
        return 0.0;
    const char16_t first = op[0].unicode();
    const char16_t second = op[1].unicode();
    if (second == u'=') {
        switch (first) {
        case '>': return a >= b ? 1.0 : 0.0;
        case '<': return a <= b ? 1.0 : 0.0;
        case '=': return isZero(a - b) ? 1.0 : 0.0;
        case '!': return isTrue(a - b) ? 1.0 : 0.0;
        default: return 0.0;
        }
    }
    if (first == u'&' && second == u'&')
        return isTrue(a) && isTrue(b) ? 1.0 : 0.0;
    if (first == u'|' && second == u'|')
        return isTrue(a) || isTrue(b) ? 1.0 : 0.0;
    if (first == u'<' && second == u'<')
        return shift(a, b, true);
    if (first == u'>' && second == u'>')
        return shift(a, b, false);
    return 0.0;
}

} // namespace vl::expr
