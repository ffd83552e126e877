#pragma once

// Analysis maps of the [VeAnalyze] and [WueAnalyze] sections.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniVeAnalyze {};
struct IniWueAnalyze {};

} // namespace vl::ini
