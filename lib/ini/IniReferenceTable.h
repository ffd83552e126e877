#pragma once

// Reference tables of the [ReferenceTables] section.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniReferenceTable {};

} // namespace vl::ini
