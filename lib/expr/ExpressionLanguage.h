#pragma once

// The lexical side of the expression language: tokens, number literals,
// operator precedence, the top-level search used by the ternary split and the
// pattern of a function call. All of these are pure and thread-safe.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace vl::expr {

// The tokens of a text: two-character operators, runs of letters, digits,
// "_" and "." (with an exponent sign inside a number), and every other
// non-blank character on its own. Never fails; blank text gives no tokens.
QStringList tokenize(const QString &text);

// Whether tokenize parts its tokens on both sides of the character, whatever
// stands around it: a blank, or a character that is always a token of its
// own (no letter, digit, "_" or ".", no character that begins or ends a
// two-character operator, no sign an exponent may take). A text cut at such
// characters tokenizes as the tokens of its pieces one after another.
bool partsTokens(QChar c);

// True, with the value, when the whole token is a number literal: decimal
// digits with optional fraction and exponent, or "nan" / "infinity" in any
// letter case. No sign, no hexadecimal, nothing beyond the range of a double.
bool parseNumber(const QString &token, double *value);

// Whether the postfix conversion keeps a token that is neither a number nor
// an operator as a name: it begins with a letter or "_".
bool startsLikeName(const QString &token);

// 1 ("||") to 11 (the unary "!", "~", "u-") for operator tokens, 0 otherwise.
int precedence(const QString &token);

// Index of the first ch at or after from that is outside double quotes and
// outside (), [] and {}; -1 when there is none.
int findTopLevel(const QString &text, QChar ch, qsizetype from);

// "(\w+)\s*\(([^()]*)\)": an innermost function call; group 1 is the name,
// group 2 the argument text. Built once for the whole process.
const QRegularExpression &callPattern();

} // namespace vl::expr
