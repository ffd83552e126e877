#pragma once

// The curve text a user types for a custom part ("8:1.6, 12:0.9, 16:0.6":
// x:y points separated by commas) and the wording of the catalogue's issues
// about a custom part.

#include "catalog/Issue.h"
#include "catalog/Parts.h"
#include "json/JsonValue.h"

#include <optional>
#include <string>

namespace vl::primecal {

// The points in text order; nothing, with a message beginning with name in
// error, for the first piece that is not a pair of finite numbers or when
// there is no point at all. Numbers never take a decimal comma.
std::optional<Curve> parseCurveText(std::string const &text, std::string const &name, std::string &error);

// {"x": [...], "y": [...]}
json::Value curveJson(Curve const &curve);

// The user's words for the part field an issue names ("mapSensors.highV"
// reads "high voltage").
std::string fieldLabel(Issue const &issue);

// The message with field keys in plain words ("must be above lowV" reads
// "must be above low voltage").
std::string plainWords(std::string message);

} // namespace vl::primecal
