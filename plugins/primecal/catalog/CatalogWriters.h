#pragma once

// The catalogue and engine tables as JSON documents, in the formats of
// parts.json and tables/<engine>.json. Keys whose value equals the readers'
// default are left out, so a record that passes the rules loses nothing.

#include "catalog/Parts.h"
#include "json/JsonValue.h"

namespace vl::primecal {

json::Value partsToJson(Parts const &parts);
json::Value tablesToJson(EngineTables const &tables);

} // namespace vl::primecal
