#pragma once

// Indicator panels, readout panels, live graphs and display-only fields of [UserDefined].
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniIndicatorPanel {};
struct IniReadoutPanel {};
struct IniLiveGraph {};
struct IniDisplayOnlyField {};

} // namespace vl::ini
