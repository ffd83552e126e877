#pragma once

// What the plug-in knows of one definition field, and the check of a whole
// mapping against the project's definition: every field a mapping names
// must exist and have the shape its value needs.

#include "catalog/Issue.h"
#include "mappings/Mapping.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl::primecal {

struct FieldInfo
{
    // 0 scalar, 1 bits (one of a list of named options), 2 array.
    std::int32_t kind = 0;
    // x positions of an array, then y positions (1 for a 1-D array).
    std::int32_t columns = 1;
    std::int32_t rows = 1;
    std::string units;
    std::vector<std::string> options;
    std::vector<std::int32_t> optionValues;
    // Both a lower and an upper limit are given.
    bool hasRange = false;
    double minimum = 0;
    double maximum = 0;

    bool operator==(FieldInfo const &) const = default;
};

// Empty when the definition has no field of that name.
using FieldInfoLookup = std::function<std::optional<FieldInfo>(std::string const &)>;

// Reports are located at "mappings/<id>.json: constants[<i>]" or
// "mappings/<id>.json: values.<key>" and suffixes.
void checkMapping(Mapping const &mapping, FieldInfoLookup const &lookup, std::vector<Issue> &issues);

// The number stored for an option text: its option value, or its position
// when the field gives no value for it; empty when not an option.
std::optional<double> optionValue(FieldInfo const &field, std::string const &text);

} // namespace vl::primecal
