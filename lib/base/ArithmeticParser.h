#pragma once

// Recursive-descent parser of + - * / %, parentheses and unary minus over
// numbers. It knows no names: callers put values in as number text first.

#include <QStringView>

namespace vl::project {

struct ArithmeticParser
{
    struct Result {
        double value = 0;
        // Written as literals without fraction or exponent and combined only
        // by unary minus, +, -, * and %.
        bool integral = false;
    };

    explicit ArithmeticParser(QStringView source) : text(source) {}

    void skipSpaces();
    Result parsePrimary();
    Result parseTerm();
    Result parseExpression();

    // Parses the whole text; true with the value when it is one expression.
    static bool evaluate(QStringView source, double &value);

    QStringView text;
    qint64 position = 0;
    bool ok = true;

private:
    Result parseNumber();
    Result fail();
    bool atEnd() const { return position >= text.size(); }
    QChar peek() const { return text[position]; }
};

} // namespace vl::project
