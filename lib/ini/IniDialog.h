#pragma once

// Dialogs and panels of the [UserDefined] section.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniDialogItem {};
struct IniDialog {};

} // namespace vl::ini
