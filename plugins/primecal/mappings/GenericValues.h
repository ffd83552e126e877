#pragma once

// Generic values: one value per generic key that the wizard's choices can
// supply, independent of any firmware. Resolution later decides through the
// project's mapping which of them reach definition fields.

#include "catalog/Issue.h"
#include "catalog/Parts.h"
#include "plugin/Selection.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vl::primecal {

// The alternatives stand in the order of GenericKey::Kind.
using GenericValue = std::variant<double, std::string, Curve, Table>;
using GenericValues = std::map<std::string, GenericValue>;

GenericValues genericValues(Selection const &selection, std::vector<Issue> &issues);

} // namespace vl::primecal
