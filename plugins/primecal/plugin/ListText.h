#pragma once

// Small text helpers of the wizard's lists and the plan's rows.

#include "mappings/MappingCheck.h"

#include <string>
#include <vector>

namespace vl::primecal {

// The cells joined by single TABs.
std::string joinTabs(std::vector<std::string> const &cells);

// "16 values" for a 1-D field, "16 x 12 table" for a 2-D one.
std::string shapeText(FieldInfo const &field);

} // namespace vl::primecal
