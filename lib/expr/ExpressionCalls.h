#pragma once

// The prepared form of a text that calls built-in functions. Preparing runs
// the call substitution once with a stand-in character for each call's
// value: what is left is the list of calls in the order the substitution
// makes them, each with its argument texts, and the text the value is read
// from, each piece shaped as the compiler shapes the text it stands for
// once the values are written into it. An evaluation then calls the
// functions and runs the programs; it searches, tokenizes and converts
// nothing, and its cost is that of the text.

#include "expr/ExpressionEvaluator.h"

namespace vl::expr {

// A piece of text that may hold call values, read as evaluateCached reads
// the text it becomes.
struct ExpressionEvaluator::PreparedPiece {
    enum Kind : std::uint8_t {
        Cached = 0,  // holds no value: the text goes through the compile cache
        Ternary = 1, // a conditional of three pieces
        Run = 2,     // a program with Slot steps
    };
    Kind kind = Cached;
    QString text;
    std::shared_ptr<const PreparedPiece> condition;
    std::shared_ptr<const PreparedPiece> whenTrue;
    std::shared_ptr<const PreparedPiece> whenFalse;
    QList<Step> program;
    // A value stands where its minus sign would bind to a neighbour: the
    // tokens, with each value's own tokens put in, are converted at every
    // evaluation.
    bool spliced = false;
    QStringList tokens;
    // Holds a "?" or ":" that no conditional reads: no number as a field's formula.
    bool unreadableAsField = false;
};

struct ExpressionEvaluator::PreparedCalls {
    struct Call {
        QString name;
        QStringList rawArguments; // value stand-ins still in them when rawHasValues
        bool rawHasValues = false;
        // One per non-empty argument; null for an "array." one (NaN).
        QList<std::shared_ptr<const PreparedPiece>> values;
    };
    QList<Call> calls;
    PreparedPiece result;
};

// The steps of a postfix token list, as a Program holds them.
QList<ExpressionEvaluator::Step> programSteps(const QStringList &postfix);

// The number a call's value reads back as once written into the text.
double valueAsWritten(double value);

// The text a call's value takes in the text.
QString callResultText(double value);

} // namespace vl::expr
