#pragma once

// tables/<engine>.json: one engine's base tables (ve, ignition, lambda) and
// idle curve. The reader lists every problem and keeps tables and curves
// that have some; locations are `where` followed by ".<member>" per level.

#include "catalog/Issue.h"
#include "catalog/Parts.h"
#include "json/JsonValue.h"

#include <string>
#include <vector>

namespace vl::primecal {

EngineTables tablesFromJson(json::Value const &document, std::string const &where, std::vector<Issue> &issues);

struct ValueRange
{
    double low;
    double high;
};

// The allowed values of a table kind ("ve" 0 to 200, "ignition" -20 to 70,
// "lambda" 0.6 to 1.6).
ValueRange tableValueRange(std::string const &kind);

} // namespace vl::primecal
