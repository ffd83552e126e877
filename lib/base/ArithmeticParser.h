#pragma once

// Recursive-descent parser of + - * / %, parentheses and unary minus over
// numbers. It knows no names: callers put values in as number text first.

#include <QStringView>

#include <stdexcept>

namespace vl::project {

// A text whose parentheses nest deeper than ArithmeticParser::kMaxNesting;
// the text begins with "Arithmetic expression:".
class ArithmeticDepthError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ArithmeticParser
{
    struct Result {
        double value = 0;
        // Written as literals without fraction or exponent and combined only
        // by unary minus, +, -, * and %.
        bool integral = false;
    };

    // Deepest nesting of parentheses a parse follows; one more throws
    // ArithmeticDepthError, long before the stack could run out (each level
    // takes three parse steps). Real expressions nest a handful of levels.
    static constexpr int kMaxNesting = 256;

    explicit ArithmeticParser(QStringView source) : text(source) {}

    void skipSpaces();
    Result parsePrimary();
    Result parseTerm();
    Result parseExpression();

    // Parses the whole text; true with the value when it is one expression.
    // ArithmeticDepthError past the bound.
    static bool evaluate(QStringView source, double &value);
    // The deepest count of "(" not yet closed anywhere in the text: no parse
    // of the text, nor of one with names replaced by numbers, nests deeper.
    static int nestingDepth(QStringView source);

    QStringView text;
    qint64 position = 0;
    bool ok = true;

private:
    Result parseGroupOrNumber();
    Result parseNumber();
    Result fail();
    bool atEnd() const { return position >= text.size(); }
    QChar peek() const { return text[position]; }

    int m_depth = 0; // parentheses open around the position
};

} // namespace vl::project
