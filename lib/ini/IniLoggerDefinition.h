#pragma once

// Tooth, composite and CSV loggers of the [LoggerDefinition] section.
// The section reader fills these records; their members arrive with it.

namespace vl::ini {

struct IniLoggerDefinition {};

} // namespace vl::ini
