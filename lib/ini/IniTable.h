#pragma once

// Tables of the [TableEditor] section.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniTable {};

} // namespace vl::ini
