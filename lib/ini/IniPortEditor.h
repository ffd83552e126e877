#pragma once

// The output-port editor of the [PortEditor] section.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniPortEditor {};

} // namespace vl::ini
