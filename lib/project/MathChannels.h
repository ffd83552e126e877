#pragma once

// How a project's math channel is logged: the datalog entry's type and
// display format.

#include "project/Project.h"

#include "ini/IniDatalog.h"
#include "ini/IniGauge.h"

#include <QString>

namespace vl::project {

struct MathChannelLogFormat {
    QString type;   // "float" or "int"
    QString format; // "%.<n>f", "%d" or a named format such as "yesNo"
};

// "float" (any case) gives a float format with 0 … 6 decimals, "int" and an
// empty text give "%d", the definition's named formats pass unchanged. The
// text comes from a project file, so anything else (a printf format with
// more than one plain conversion, for example) is refused and logged as a
// float like the default.
MathChannelLogFormat mathChannelLogFormat(const MathChannel &channel);

// The datalog entry and the gauge ("<name>MathGauge") a math channel adds
// to the definition when asked to.
ini::IniDatalogEntry mathChannelDatalogEntry(const MathChannel &channel);
ini::IniGauge mathChannelGauge(const MathChannel &channel);

} // namespace vl::project
