#pragma once

// Shared checks of the edit commands: a value is written only when it is a
// number and its element lies inside the field.

#include "agent/AgentOutput.h"

#include "project/ProjectManager.h"

#include <QString>

namespace vl::cli {

// The number of elements a numeric field holds: 1 for a scalar or bits
// field, the array's length for an array. Throws for a text field.
qint64 elementCount(project::ProjectManager &manager, const ini::IniField &field);

// Throws "<what> <index> is outside <name> (0 to <count - 1>)" unless
// 0 <= index < count.
void checkElement(const QString &what, qint64 index, qint64 count, const QString &name);

// The answer, with a "note" of what the field's limits did to the numbers
// just written, in the words of the window's status line, when they held
// any.
json::JsonValue withLimitNote(ResultObject &result, const QString &note);

// Two sentences of a note, either of which may be empty.
QString joinedNote(const QString &first, const QString &second);

} // namespace vl::cli
