#pragma once

// parts.json: the catalogue document and its reader. The reader is lenient:
// every element that is an object becomes a record whatever its problems;
// only a document that is not an object or not of schema 1 gives an empty
// catalogue. Issue locations start with the label ("parts.json").

#include "catalog/Issue.h"
#include "catalog/Parts.h"
#include "json/JsonValue.h"

#include <string>
#include <vector>

namespace vl::primecal {

Parts partsFromJson(json::Value const &document, std::string const &label, std::vector<Issue> &issues);

// The document's "schema" is the number 1.
bool hasSchemaOne(json::Object const &object);

} // namespace vl::primecal
