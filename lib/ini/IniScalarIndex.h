#pragma once

#include "ini/IniFile.h"

namespace vl::ini {

// Fills Scalars with one entry per scalar constant without a shape, in page
// and field order; the first definition of a name wins. The title is the
// label of the first dialog (in definition order) whose first item editing
// the constant has a label, else the constant's name.
void buildScalarIndex(IniFile &definition);

} // namespace vl::ini
