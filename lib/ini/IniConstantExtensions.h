#pragma once

#include "ini/IniFile.h"

namespace vl::ini {

// After the last line: marks the first field (in page and field order,
// page 0 included) named by each NoMsqSave, DisplayInHex and
// ControllerPriority extension. Output channels are not searched.
void applyConstantExtensions(IniFile &definition);

} // namespace vl::ini
