#pragma once

// A firmware mapping (mappings/<id>.json): for one firmware family, which
// definition field takes each generic value and how (scale, offset, option
// texts, axis fields), and the constants set with every base calibration.
// One mapping serves every ECU whose signature starts with one of its
// prefixes; the longest matching prefix wins.

#include "catalog/DataFiles.h"
#include "catalog/Issue.h"
#include "json/JsonValue.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vl::primecal {

struct UnitScale
{
    double scale = 1;
    double offset = 0;

    bool operator==(UnitScale const &) const = default;
};

struct MapEntry
{
    std::string field;
    // field value = generic value * scale + offset
    double scale = 1;
    double offset = 0;
    // Used instead of scale and offset when the field's units match the
    // (lower-case) key, compared without regard to case.
    std::map<std::string, UnitScale> byUnits;
    // Generic word -> the field's option text.
    std::map<std::string, std::string> labels;
    std::string x;
    std::string y;
    // For a curve in a 2-D field: "x" or "y", the axis it runs along.
    std::string along;

    bool operator==(MapEntry const &) const = default;
};

struct MapConstant
{
    std::string field;
    // A number for a scalar, an option text for a bits field.
    std::variant<double, std::string> value;

    bool operator==(MapConstant const &) const = default;
};

struct Mapping
{
    std::string id;
    std::string name;
    std::vector<std::string> signaturePrefixes;
    std::vector<MapConstant> constants;
    // Every key is a generic key; an empty entry (null in the file) means the
    // firmware has no field for the value.
    std::map<std::string, std::optional<MapEntry>> values;

    bool operator==(Mapping const &) const = default;
};

Mapping mappingFromJson(json::Value const &document, std::string const &where, std::vector<Issue> &issues);
json::Value mappingToJson(Mapping const &mapping);

// The mappings/<id>.json files of the map, in name order, whatever their
// problems; the issues of each file are bounded as FileIssues.h says.
std::vector<Mapping> loadMappings(FileMap const &files, std::vector<Issue> &issues);
std::vector<Mapping> loadMappings(std::filesystem::path const &dataDir, std::vector<Issue> &issues);

// The mapping with the longest prefix of the signature; null when none.
Mapping const *findMapping(std::vector<Mapping> const &mappings, std::string const &signature);

// The scale and offset for a field of these units.
UnitScale scaleFor(MapEntry const &entry, std::string const &units);

// ASCII lower case, whatever the process locale.
std::string lowerAscii(std::string text);

} // namespace vl::primecal
