#pragma once

// The formulas a definition gives its fields' scale and translate, read with
// the definition's own expression language over a tune: the engine the
// output channels are evaluated with, so that a formula may name another
// formula, compare, combine conditions, nest conditionals and call the
// built-in functions.
//
// A name reads, in this order: a formula of [OutputChannels] (the engine's
// own rule), a scalar's value or a bits field's raw value in the tune, a
// formula of [PcVariables], a define that holds a number. A name of none of
// these gives NaN, so a formula that needs it gives no number.
//
// Each text is compiled once per thread and kept, so evaluating a formula
// again (every field of every page decode) does not parse it again.

#include "expr/ExpressionEvaluator.h"
#include "ini/IniFile.h"
#include "tune/Tune.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vl::tune {

// The text trimmed and without one pair of enclosing braces.
QString formulaBody(const QString &text);

// The value of a formula over the tune; braces around the whole text are
// allowed. NaN or an infinity when it gives no number; 0 for a blank text.
double formulaValue(const QString &text, const Tune &tune, const ini::IniFile &definition);

// The number a formula reads for a name of the tune: a scalar's value or a
// bits field's raw value; nothing for a name of no such value.
std::optional<double> tuneNumber(const Tune &tune, const QString &name);

// Every name a formula reads, each once, in order of first mention: its own
// names and, through each name of a formula of the definition
// ([OutputChannels], [PcVariables] or a define), that formula's names in
// turn, to the end of every chain; a formula is followed once, so
// formulas that name each other end, and a walk follows at most as many
// formulas as the definition has (formulasFollowed, when given, counts
// them). Names of nothing are among them.
QStringList namesReadBy(const QString &expression, const ini::IniFile &definition,
                        qsizetype *formulasFollowed = nullptr);

} // namespace vl::tune
