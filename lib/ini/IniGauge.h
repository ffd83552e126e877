#pragma once

// Gauges, indicators and the front page ([GaugeConfigurations], [FrontPage]).
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniGauge {};
struct IniFrontPage {};

} // namespace vl::ini
