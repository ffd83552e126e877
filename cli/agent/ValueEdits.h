#pragma once

// Shared checks of the edit commands: a value is written only when it is a
// number and its element lies inside the field.

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"

#include "project/ProjectManager.h"

#include <QString>

namespace vl::cli {

// The number of elements a numeric field holds: 1 for a scalar or bits
// field, the array's length for an array. Throws for a text field.
qint64 elementCount(project::ProjectManager &manager, const ini::IniField &field);

// The digits the program shows the named field's numbers at (heldNumber);
// 0 for a name no field of the definition has.
int shownDigits(project::ProjectManager &manager, const QString &name);

// Throws "<what> <index> is outside <name> (0 to <count - 1>)" unless
// 0 <= index < count.
void checkElement(const QString &what, qint64 index, qint64 count, const QString &name);

// The answer, with a "note" of what the field's limits did to the numbers
// just written, in the words of the window's status line, when they held
// any.
json::JsonValue withLimitNote(ResultObject &result, const QString &note);

// Two sentences of a note, either of which may be empty.
QString joinedNote(const QString &first, const QString &second);

// The number of a value option: a decimal number, or the text get-field and
// get-table answer for an element that holds no finite number ("NaN",
// "Infinity", "-Infinity"). Throws for anything else.
double requireValueNumber(const AgentOptions &options, const QString &name);

// A value that is no finite number is only ever given back: it is taken
// where the element holds that very value (its bytes then stay); anywhere
// else this throws, naming the element by `where`.
void checkGivenBack(project::ProjectManager &manager, const QString &name, qsizetype index, double number,
                    const QString &where);

} // namespace vl::cli
