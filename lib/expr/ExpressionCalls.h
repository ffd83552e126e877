#pragma once

// The prepared form of a text that calls built-in functions. Preparing runs
// the call substitution once with a stand-in character for each call's
// value: what is left is the list of calls in the order the substitution
// makes them, each with its argument texts, and the text the value is read
// from, each piece shaped as the compiler shapes the text it stands for
// once the values are written into it. An evaluation then calls the
// functions and runs the programs; it searches, tokenizes and converts
// nothing (but the few characters around a value that glues to its
// neighbours, when that value changes), and its cost is that of the text.

#include "expr/ExpressionEvaluator.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace vl::expr {

// A piece of text that may hold call values, read as evaluateCached reads
// the text it becomes.
struct ExpressionEvaluator::PreparedPiece {
    enum Kind : std::uint8_t {
        Cached = 0,  // holds no value: the text goes through the compile cache
        Ternary = 1, // a conditional of three pieces
        Run = 2,     // a program with Slot steps
        Program = 3, // holds no value and compiles to a program, held here
        Filled = 4,  // a value glues to a neighbour, or its minus sign
                     // binds to one: the values are written into the
                     // text, which is then read as a text (written)
    };
    Kind kind = Cached;
    QString text;
    std::shared_ptr<const PreparedPiece> condition;
    std::shared_ptr<const PreparedPiece> whenTrue;
    std::shared_ptr<const PreparedPiece> whenFalse;
    QList<Step> program;
    std::shared_ptr<const WrittenText> written;
    // Holds a "?" or ":" that no conditional reads: no number as a field's formula.
    bool unreadableAsField = false;
};

// A text whose call values are written into it and then read as a text. It
// is cut where its tokens part whatever is written (partsTokens): the words
// that hold values are written and tokenized again only when their values
// change, the tokens between them are read once, and the program of the
// whole text is built once for each way its words read (which of their
// tokens are numbers, names, which operators), the numbers and names the
// words give standing in it as Written and WrittenName steps. The few
// latest ways are kept.
struct ExpressionEvaluator::WrittenText {
    struct Word {
        QString text;     // with the values' stand-ins
        QList<int> calls; // the calls whose values it holds, as they stand
    };
    // between[i] is the text before words[i], tokenized only to build a
    // program; the last, the text after the last word.
    QStringList between;
    QList<Word> words;
    // The calls of every word, one word after another, and where each
    // word's end; for a word of decimal digits and one value after them
    // ("1min(x, 1)"), what the digits read as, -1 for any other word.
    QList<int> calls;
    std::vector<qsizetype> callsEnd;
    std::vector<double> digitsBefore;

    // How a word reads under the values it last wrote into it.
    struct WordReading {
        QString shape; // its tokens, each number "N", name "A", dropped token "D"
        bool oneNumber = false; // it reads as one number
        std::vector<double> numbers;
        QStringList names;
        QStringList tokens;
        qsizetype namesAt = 0; // where its names begin among the text's
    };
    // How the text reads under the values of `values` (those of calls): its
    // words' numbers and names one word after another, where each word's
    // numbers begin and whether it reads as one number. A word of digits
    // and a value whose new value reads as digits has its number changed
    // here only.
    struct Reading {
        bool read = false;
        std::vector<double> values;
        std::vector<WordReading> words;
        std::vector<size_t> numbersAt;
        std::vector<std::uint8_t> oneNumber;
        std::vector<double> numbers;
        QList<QString> names;
        std::shared_ptr<const QList<Step>> program;
        QHash<QString, std::shared_ptr<const QList<Step>>> programs;
    };
    static constexpr qsizetype kProgramsKept = 4;
    // One evaluator at a time reads the text through a form it shares.
    mutable std::mutex mutex;
    mutable Reading reading;
};

struct ExpressionEvaluator::PreparedCalls {
    struct Call {
        QString name;
        int function = -1;
        QStringList rawArguments; // value stand-ins still in them when rawHasValues
        bool rawHasValues = false;
        // One per non-empty argument; null for an "array." one (NaN).
        QList<std::shared_ptr<const PreparedPiece>> values;
    };
    QList<Call> calls;
    // A call was left unmade when the calls one text may make ran out.
    bool pastCallBudget = false;
    PreparedPiece result;
    // The result's program with each call's arguments and the call in
    // place of its value, when every argument is a program and every call
    // is met once; for a result whose values are written into it, the
    // calls alone, made in order before it is read; empty otherwise. Its
    // steps are small, their names and operators kept apart in texts.
    struct CallStep {
        Step::Kind kind = Step::Number;
        std::int8_t function = -1; // Call: the built-in function
        bool readsTexts = false;   // Call: it reads its argument texts
        // A name's or an operator's place in texts; an ArgumentStart's
        // ArgumentEnd; a Call's call.
        std::uint32_t index = 0;
        double number = 0; // a Number's value; a Call's count of values
    };
    std::vector<CallStep> program;
    QStringList texts;
    // For a result whose values are written into it, each of them a word
    // of its own or glued after decimal digits ("1min(x, 1) * 2"), and
    // whose calls read nothing but their values: the whole text's program
    // with each call where its word's number is read, that number being
    // the digits before it followed by the value's while the value is a
    // whole number of at most 15 digits (digitsNumber). Such a call is a
    // Written step: a Call that leaves that number. gluedDigits holds, by
    // call, what the digits before it read as (0 for none). Empty
    // otherwise, or where the calls would meet the text's names in another
    // order than when they are made first.
    std::vector<CallStep> gluedProgram;
    std::vector<double> gluedDigits;
};

// The steps of a postfix token list, as a Program holds them.
QList<ExpressionEvaluator::Step> programSteps(const QStringList &postfix);

// The number a whole value of at most 15 digits reads as when written
// after decimal digits that read as digitsBefore, while the two together
// stay exact: such a value is written with every digit. Nothing for any
// other value.
inline std::optional<double> digitsNumber(double digitsBefore, double value)
{
    if (!(value >= 0) || std::signbit(value) || value >= 1e15 || value != std::trunc(value))
        return std::nullopt;
    static constexpr double kScales[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                         1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    int digits = 0;
    while (kScales[digits] <= value)
        ++digits;
    const double number = digitsBefore * kScales[digits] + value;
    if (number >= 0x1p53)
        return std::nullopt;
    return number;
}

// The number a call's value reads back as once written into the text.
double valueAsWritten(double value);

// The text a call's value takes in the text.
QString callResultText(double value);

// The text with the value of each call written where its stand-in is.
QString withCallValues(const QString &text, const double *values);

// The written form of a text that holds the values' stand-ins.
std::shared_ptr<const ExpressionEvaluator::WrittenText> writtenText(const QString &text);

} // namespace vl::expr
