#pragma once

// Curves of the [CurveEditor] section.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniCurve {};

} // namespace vl::ini
