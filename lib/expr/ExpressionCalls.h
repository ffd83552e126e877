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
        Filled = 4,  // a value glues to a neighbour: the values are written
                     // into the text, which is then read as a text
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
    // is met once; empty otherwise. Its steps are small, their names and
    // operators kept apart in texts.
    struct CallStep {
        Step::Kind kind = Step::Number;
        std::int8_t function = -1; // Call: the built-in function
        bool readsTexts = false;   // Call: it reads its argument texts, or they hold values
        // A name's or an operator's place in texts; an ArgumentStart's
        // ArgumentEnd; a Call's call.
        std::uint32_t index = 0;
        double number = 0; // a Number's value; a Call's count of values
    };
    std::vector<CallStep> program;
    QStringList texts;
};

// The steps of a postfix token list, as a Program holds them.
QList<ExpressionEvaluator::Step> programSteps(const QStringList &postfix);

// The number a call's value reads back as once written into the text.
double valueAsWritten(double value);

// The text a call's value takes in the text.
QString callResultText(double value);

// The text with the value of each call written where its stand-in is.
QString withCallValues(const QString &text, const double *values);

} // namespace vl::expr
