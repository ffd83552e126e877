#pragma once

// Edits of a whole catalogue and its check against the engine tables.

#include "catalog/Issue.h"
#include "catalog/Parts.h"
#include "json/JsonValue.h"

#include <map>
#include <string>
#include <vector>

namespace vl::primecal {

// Validates one part given as JSON (the keys of a parts.json entry of the
// category) and stores it, replacing the first record with the same id in
// place or appending it. False when refused: parts is unchanged and issues
// holds at least one new entry, located at "<category>.<key>".
bool upsertPart(Parts &parts, std::string const &category, json::Value const &part, std::vector<Issue> &issues);

// Removes the first record of the category with that id.
bool removePart(Parts &parts, std::string const &category, std::string const &id);

// One issue per engine that names tables the map does not hold.
void crossCheck(Parts const &parts, std::map<std::string, EngineTables> const &tables, std::vector<Issue> &issues);

} // namespace vl::primecal
