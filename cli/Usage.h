#pragma once

namespace vl::cli {

// The usage text on standard error.
void printUsage();

} // namespace vl::cli
