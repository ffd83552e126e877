#pragma once

// Evaluates the definition's expression language to a double. A text is
// compiled once into a cached form (a ternary split, a postfix program, or a
// text that calls built-in functions, prepared once into the calls it makes
// and the program its value then runs) and evaluated against the owner's host. Nothing here reports an
// error: every text gives a number.
//
// One evaluator is used by one thread at a time; every thread that evaluates
// has its own.

#include "expr/DefinitionLookup.h"
#include "expr/NameTable.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vl::expr {

class EvaluationState;
class ExpressionHost;

using SymbolResolver = std::function<double(const QString &)>;
using NamePredicate = std::function<bool(const QString &)>;

class ExpressionEvaluator
{
public:
    // One instruction of a compiled program, in postfix order.
    struct Step {
        // Slot: the value of the call number `number` of a prepared text.
        // The calls of a prepared text run inside its program: an argument
        // runs from its ArgumentStart (`number`: the index of its
        // ArgumentEnd) to its ArgumentEnd, which leaves its value; an
        // ArrayArgument leaves NaN; a NumberArgument or SymbolArgument is an
        // argument of that one step; Call makes the call number `number` of
        // the values its arguments left.
        enum Kind : std::uint8_t {
            Number = 0,
            UnaryOperator = 1,
            BinaryOperator = 2,
            Symbol = 3,
            Slot = 4,
            ArgumentStart = 5,
            ArgumentEnd = 6,
            ArrayArgument = 7,
            NumberArgument = 9,
            SymbolArgument = 10,
            Call = 8,
            // A number or a name that values written into a text make:
            // `number` is its place among those of the run.
            Written = 11,
            WrittenName = 12,
        };
        Kind kind = Number;
        // A Number's value; a Slot's call; a Symbol's place among the
        // program's names in the order they are first met (0, 1, ...), so
        // that a name met again in one run reads the value of its first.
        double number = 0;
        QString text; // operator text ("!", "~", "u-", "+", ...) or symbol name
    };

    // A text that calls built-in functions, prepared once (ExpressionCalls.h).
    struct PreparedPiece;
    struct PreparedCalls;
    struct WrittenText;

    // The compile-cache entry of one text.
    struct Compiled {
        enum Kind : std::uint8_t { Ternary = 0, Program = 1, Dynamic = 2 };
        Kind kind = Dynamic;
        QString condition;
        QString whenTrue;
        QString whenFalse;
        std::shared_ptr<const QList<Step>> program;
        // Dynamic: the calls and the program of the text; null when the text
        // is one whose call values could read otherwise than as numbers
        // standing alone (a value glued to a name), which is then
        // substituted again at every evaluation.
        std::shared_ptr<const PreparedCalls> prepared;
    };

    // The compiled form of one formula, found once by a caller that
    // evaluates the same formula again and again (a computed channel at
    // every poll), so that an evaluation neither trims the text nor looks
    // it up in the compile cache. It holds the text it was compiled from
    // and is made only from that text (formulaOf), so it can stand for no
    // other: a caller whose formula changes takes the form of the new text.
    // A conditional holds the forms of its condition and branches.
    class Formula
    {
    public:
        Formula() = default;
        // The text as evaluate() reads it: trimmed, without one pair of
        // enclosing braces.
        const QString &text() const { return m_text; }

    private:
        friend class ExpressionEvaluator;
        QString m_text;
        bool m_blank = true; // evaluate() gives 0 for it without a look
        Compiled m_compiled;
        std::shared_ptr<const Formula> m_condition;
        std::shared_ptr<const Formula> m_whenTrue;
        std::shared_ptr<const Formula> m_whenFalse;
    };

    // Nesting of cached evaluations (ternary branches, function arguments)
    // beyond which a text evaluates to 0. A named expression is worked out
    // after the named expressions it reads, so a chain of them, however
    // long, nests no deeper than its longest text.
    static constexpr int kMaxDepth = 64;
    // Cached evaluations one outermost evaluation may start; past it every
    // further nested text gives 0. A named expression is evaluated once an
    // evaluation and one that reads itself is found at once, so the pieces
    // of every text an evaluation reads stay far below it.
    static constexpr int kEvaluationBudget = 1 << 20;
    // Function-call matches handled per text preparation, each call made
    // and each name passed over counting one: far more than the calls a
    // formula of a definition can hold, so every call of one is made.
    static constexpr int kSubstitutionBudget = 6400;
    // The longest formula a user writes (a math channel, typed or read
    // from a file), in characters: far more than any formula needs, and too
    // short to make more calls than one text may.
    static constexpr qsizetype kMaxUserFormulaLength = 16384;
    // How near two numbers of a field formula are to compare equal.
    static constexpr double kFormulaTolerance = 0.0001;

    explicit ExpressionEvaluator(ExpressionHost *host);
    ExpressionEvaluator(const ExpressionEvaluator &) = delete;
    ExpressionEvaluator &operator=(const ExpressionEvaluator &) = delete;
    ~ExpressionEvaluator();

    // The text trimmed and without one pair of enclosing braces; empty gives 0.
    double evaluate(const QString &expression);
    // As evaluate, with the resolver answering symbols for this one call. An
    // empty resolver answers nothing: symbols then come from the host.
    double evaluateWith(const QString &expression, const SymbolResolver &resolver);
    // As evaluateWith; a name `published` holds is answered by the resolver
    // even when the definition gives it a formula: the caller has the value
    // that formula gave already (a computed channel a poll published).
    double evaluateWith(const QString &expression, const SymbolResolver &resolver, const NamePredicate &published);
    // The compiled form of the expression, as evaluate() would find it; the
    // evaluation of that form gives what evaluateWith of the expression
    // gives.
    Formula formulaOf(const QString &expression);
    double evaluateWith(const Formula &formula, const SymbolResolver &resolver, const NamePredicate &published);
    // From here until forgetNamedValues(), the outermost evaluations share
    // the named formulas they work out: each is worked out once for all of
    // them, and one that has no value (it reads itself, or met a bound) is
    // found so once and read so by every evaluation. The owner starts it
    // when what the evaluations read is set (a poll's values, a script's
    // frame) and ends it before that changes, so that a named formula that
    // keeps a history advances it once for them all. Starting it again
    // forgets what was shared.
    void shareNamedValues();
    void forgetNamedValues();
    bool sharesNamedValues() const { return m_sharesNamed; }
    // As evaluateWith of the formula, which is the one the definition names
    // `name`: while named values are shared, one already worked out reads
    // that value and its refusal, and the value worked out here is shared.
    double evaluateNamedWith(const QString &name, const Formula &formula, const SymbolResolver &resolver,
                             const NamePredicate &published);
    // How many texts this evaluator has run as a whole: each outermost
    // evaluation of a text and each named formula worked out (one read as
    // it was worked out already runs nothing).
    qint64 formulasRun() const { return m_formulasRun; }
    // How many times this evaluator has found, from the texts of named
    // formulas, that they stand in a ring: once for a ring, and again only
    // after a text of it changed.
    qint64 ringsFound() const { return m_ringsFound; }
    // Empty text is true; otherwise true when the value is non-zero and not NaN.
    bool evaluateCondition(const QString &expression);
    // Evaluation of a text through the compile cache.
    double evaluateCached(const QString &text);

    double runProgram(const QList<Step> &program);
    double runTokens(const QStringList &postfix);

    static QStringList toPostfix(const QStringList &tokens);
    static Compiled compile(const QString &text);
    // The text with every built-in function call replaced by its value.
    QString substituteCalls(QString text);
    // The prepared form of a text that compiles Dynamic; null when a call's
    // value could read otherwise than as a number standing alone.
    static std::shared_ptr<const PreparedCalls> prepareCalls(const QString &text);

    // One built-in function call; unknown names, too few values or a missing
    // state give 0.
    double callFunction(const QString &name, const QStringList &rawArguments, const QList<double> &values);
    // The 49 built-in names, sorted ignoring case.
    static QStringList functionNames();
    // The built-in function of a name in any letter case, -1 for none, and
    // whether it reads the texts of its arguments (a history's key, an
    // array's name) besides their values.
    static int functionIndex(const QString &name);
    static bool readsArgumentTexts(int function);
    // Whether the function changes the history or the persistent sums.
    static bool changesHistory(int function);
    // Whether the function's value follows from its argument values alone:
    // it reads and changes nothing else (no history, host or clock).
    static bool readsOnlyValues(int function);

    // The bound an evaluation met, if any: it then has no number.
    enum class Bound : std::uint8_t { None, Nesting, NamedNesting, Evaluations, Calls };
    // Why an evaluation has no number, told apart without its sentence:
    // two alike are told in the same sentence (sentenceOf).
    struct Refusal {
        bool readItself = false;
        QString ringName; // the named formula read that reads itself
        Bound bound = Bound::None;
        bool operator==(const Refusal &) const = default;
    };
    // Why the last outermost evaluation has no number: a sentence naming
    // the bound it met (its nesting, its evaluations, the calls of one
    // text) or the named formula that reads itself. Empty when it read its
    // number. Past a bound no evaluation reads a number: it reads NaN.
    QString refusal() const { return sentenceOf(lastRefusal()); }
    Refusal lastRefusal() const;
    static QString sentenceOf(const Refusal &refusal);
    bool refused() const { return m_lastReadItself || m_lastBound != Bound::None; }

    ExpressionHost *host() const { return m_host; }
    qsizetype cacheSize() const { return m_cache.size(); }
    // How many times this evaluator has read a text into a program: each
    // text it compiled, and each reading again of a text whose call values
    // are written into it.
    qint64 textsRead() const { return m_textsRead; }

    // History of the stateful functions; not owned, may be null.
    EvaluationState *state = nullptr;
    // Sums of "persistentaccumulate"; not owned, may be null.
    QHash<QString, double> *persistentStore = nullptr;
    // The formulas of fields (scale, translate, limits, digits) read
    // stricter than output channels: "==" and "!=" compare within
    // kFormulaTolerance (a byte-decoded 147 x 0.1 equals 14.7), and a text
    // the language reads only by dropping or cutting something gives no
    // number (NaN) instead of a number made by that: a division by zero, a
    // "?" or ":" that is not a conditional of the whole text or of a
    // function argument, an operator without its operands, a nesting past kMaxDepth (a formula that reads
    // itself) or an evaluation past its budget.
    bool readsFieldFormulas = false;
    // Off, a text with calls is substituted again at every evaluation
    // instead of running its prepared form: the two give the same numbers,
    // which the tests compare.
    bool usesPreparedCalls = true;

private:
    class DepthGuard;
    class NamesRead;

    // A name in a program: named expression, then resolver, then host.
    double resolveSymbol(const QString &name);
    // A named expression's value, worked out once an evaluation after the
    // named expressions it reads (workOutReads).
    double namedValue(const QString &name, const QString &text);
    // Given its form, the text is run through it.
    double evaluateNamed(const QString &name, const QString &text, const Formula *formula = nullptr);
    void workOutReads(const QString &name, const QString &text);
    void workOutBeforehand(const QString &name, const QString &text, bool firstWhatItReads);
    void workOutGroup(const QList<std::pair<QString, QString>> &members);
    double knownValue(const QString &name, double value);
    // Named expressions that stand in a ring, or read one, whatever values
    // they read: each reads another of them whenever it is read (Ring).
    struct Ring;
    // Whether each of the group, as the definition gives it now, reads
    // another of the group whenever it is read.
    bool formsRing(const QList<std::pair<QString, QString>> &members);
    // The group kept as a ring found from these texts.
    std::shared_ptr<const Ring> keepRing(const QList<std::pair<QString, QString>> &members);
    // The ring the name was found to stand in, worked out as one where it
    // still stands (the definition gives each of it the text it was found
    // from) and the evaluation reads each of it by its formula.
    bool workOutKnownRing(const QString &name);
    // The ring's members read no number: worked out, they read themselves.
    // False, and nothing worked out, where the evaluation may not work them
    // out here (past a bound, which the walk then meets as it would).
    bool markRing(const Ring &ring);
    // A named expression that keeps a history, read as it was worked out
    // already (shared, or published by the caller): read through a
    // conditional, it costs the nesting its working out took, as it would
    // had it been worked out where it is read, so that the bound of nesting
    // is met at the same depth whichever was worked out first.
    bool chargeHistory(const QString &name);
    // What a named expression worked out past the bound of nesting changed
    // in a history is undone: the writes noted from `writes` on.
    void undoHistorySince(size_t writes);
    // Notes the value a history function's key holds before it changes it,
    // while a named expression is worked out.
    void noteHistoryWrite(QHash<QString, double> &table, const QString &key);
    void forgetWorkedOut();
    const QStringList &namesIn(const QString &text);
    bool isPublished(const QString &name) const;
    double evaluateNested(const QString &text);
    // compile, counted in textsRead.
    Compiled compileCounted(const QString &text);
    double evaluateNested(const Formula &formula);
    // A compiled text run one level down; `parts`, where given, holds the
    // forms of a conditional's pieces.
    double runCompiled(const Compiled &compiled, const QString &text, const Formula *parts);
    double runConditional(const Compiled &compiled, const Formula *parts);
    // The outermost evaluation of a text that is trimmed and without its
    // braces (or of its form), or a nested one when one runs.
    double evaluateStripped(const QString &text, const Formula *formula);
    // The outermost evaluation around `body`.
    template <typename Body>
    double outermost(Body body);
    double evaluateWithResolver(const QString &text, const Formula *formula, const SymbolResolver &resolver);
    std::shared_ptr<const Formula> formulaOfStripped(const QString &text, int depth);
    double runPrepared(const PreparedCalls &prepared);
    // The value of a Slot, Written or WrittenName step.
    double preparedValue(const Step &step);
    // The calls of prepared.program, and with them the text's own steps
    // unless its values are written into it. Given digitsRead, the program
    // is the text's whole program with its values glued after digits
    // (PreparedCalls::gluedProgram): false there when a value does not read
    // so, the text's number then being that of writing the values in.
    // Glued tells the two apart when compiled, so that the loop of other
    // texts holds no step of the glued program.
    template <bool Glued>
    double runCallsInProgram(const PreparedCalls &prepared, double *callValues, bool *digitsRead);
    double evaluatePiece(const PreparedPiece &piece);
    double runPiece(const PreparedPiece &piece);
    // A text whose calls' values are written in: tokenized and run.
    double runFilledText(const QString &text);
    // The written text under these call values, read as runFilledText
    // reads it.
    double runWritten(const WrittenText &written, const double *callValues);
    double binary(const QString &op, double left, double right);
    // One call of a built-in function by its index (functionIndex).
    double callBuiltin(int function, const QStringList &rawArguments, std::span<const double> values);
    double missingOperand();
    // True when a nested evaluation may not start (nesting or evaluations
    // spent); the bound met is kept for the outermost evaluation.
    bool pastBound();
    // The value of a blank text, which meets no bound.
    double readsNothing(double value);
    bool pastBound(int depth);
    // The text made more calls than one text may: the evaluation has no number.
    void meetCallBound();
    // Whether the walk before an evaluation may work out a named expression
    // that reads this text: not when the text keeps a history (its value is
    // worked out only when a branch taken reads it).
    bool keepsHistory(const QString &text);
    // A channel read by "getchannelvaluebyoffset": resolver, else host.
    double symbolValue(const QString &name);
    double arrayValue(const QStringList &rawArguments, std::span<const double> values);
    const OffsetChannel *channelByOffset(std::int32_t offset);

    ExpressionHost *m_host;
    const SymbolResolver *m_resolver = nullptr;
    const NamePredicate *m_published = nullptr;
    QHash<QString, Compiled> m_cache;
    qint64 m_textsRead = 0;
    qint64 m_formulasRun = 0;
    qint64 m_ringsFound = 0;
    bool m_sharesNamed = false;
    std::optional<QHash<std::int32_t, OffsetChannel>> m_channelsByOffset;
    // The call values of the prepared text being run.
    const double *m_slotValues = nullptr;
    // The numbers and names the values written into a text make, of the
    // written text being run.
    const double *m_writtenNumbers = nullptr;
    const QString *m_writtenNames = nullptr;
    int m_depth = 0;
    int m_evaluationsLeft = 0;
    // The value stacks of the prepared texts being run, one for each text
    // run within another, kept for the next runs: a run allocates nothing
    // once they are as long as its program.
    class HeldStack;
    std::vector<std::vector<double>> m_heldStacks;
    size_t m_heldStacksInUse = 0;
    // The named expressions worked out in this evaluation, those being
    // evaluated and those waiting for what they read; the names each text
    // reads, as its tokens give them.
    NameTable<double> m_named;
    // Of those worked out that keep a history, directly or through what
    // they read: the nesting their working out took, below where it began.
    NameTable<int> m_historyHeight;
    // Of those whose working out met the bound of nesting (which was
    // undone): the shallowest nesting it was begun at.
    NameTable<int> m_pastBoundFrom;
    // Each change to a history while a named expression is worked out and
    // not yet done: the table, the key and what it held before (had: it
    // held one).
    struct HistoryWrite {
        QHash<QString, double> *table;
        QString key;
        bool had;
        double before;
    };
    std::vector<HistoryWrite> m_historyWrites;
    // The deepest nesting the evaluation reached, while a named expression
    // is worked out from where its working out began.
    int m_reached = 0;
    // The named expression being worked out keeps a history (through what
    // it reads, too); the names read now are read through a conditional
    // (of the text being run or of one that reads it).
    bool m_keptHistory = false;
    bool m_readsThroughConditional = false;
    NameTable<bool> m_evaluatingNamed;
    NameTable<bool> m_waitingNamed;
    QHash<QString, QStringList> m_namesOfText;
    // A named expression read itself: the evaluation has no number.
    bool m_readsItself = false;
    QString m_ringName;
    // The named expression being worked out read a ring, directly or
    // through another.
    bool m_readsRing = false;
    // The bound the evaluation met, if any.
    Bound m_bound = Bound::None;
    Bound m_lastBound = Bound::None;
    bool m_lastReadItself = false;
    QString m_lastRingName;
    // The named expressions the walk leaves to be worked out when read, and
    // the texts that keep a history.
    NameTable<bool> m_deferredNamed;
    // Those worked out that read a ring, met a bound or met something a
    // field formula cannot read: reading them does too.
    struct Unread {
        bool ring;
        Bound bound;
    };
    NameTable<Unread> m_ringNamed;
    // The rings found from the texts of named expressions, by each member's
    // name; kept across evaluations, each stands while its texts do.
    QHash<QString, std::shared_ptr<const Ring>> m_rings;
    // A group is worked out: a name of it not yet known is read first.
    bool m_probing = false;
    // While a group is worked out, the one of it not yet known that the
    // one being worked out read: it is worked out first. The evaluation
    // that read it runs to its end reading no other named expression, and
    // neither it nor a named expression within it keeps its value.
    QString m_readFirst;
    QHash<QString, bool> m_keepsHistory;
    // A field formula met something it cannot read (see readsFieldFormulas).
    bool m_unreadable = false;
};

// The binary operators of the language on two values; unknown operators give 0.
double applyBinary(const QString &op, double left, double right);

// The lower-case built-in function names, built once for the whole process.
const QSet<QString> &builtinFunctionSet();

} // namespace vl::expr
