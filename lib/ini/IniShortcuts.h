#pragma once

// Page refresh triggers, user shortcuts and key actions.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniPageRefresh {};
struct IniUserShortcut {};
struct IniKeyAction {};

} // namespace vl::ini
