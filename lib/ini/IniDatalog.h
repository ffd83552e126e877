#pragma once

// Datalog entries and datalog views ([Datalog], [DatalogViews]).
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniDatalogEntry {};
struct IniDatalogView {};

} // namespace vl::ini
