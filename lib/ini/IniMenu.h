#pragma once

// Menus of the [Menu] section.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniMenuItem {};
struct IniMenu {};

} // namespace vl::ini
