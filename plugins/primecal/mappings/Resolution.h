#pragma once

// Resolution: generic values turned into writes of the open project's
// definition fields through the project's mapping. It converts units, turns
// words into option texts, fits curves and tables onto the tune's own bins
// (or onto evenly spaced bins it sets as well), checks every number against
// the field's range, writes the mapping's constants, and reports what cannot
// be written. It sees the project only through the two lookups.

#include "catalog/Issue.h"
#include "mappings/GenericValues.h"
#include "mappings/Mapping.h"
#include "mappings/MappingCheck.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vl::primecal {

struct FieldWrite
{
    std::string field;
    // A number, an option text, or every number of an array row after row.
    std::variant<double, std::string, std::vector<double>> value;
    // The generic key that made the write, or "constant".
    std::string source;
    // The numbers of a curve or a resampled table were fitted to the tune's bins.
    bool fitted = false;
    // For an option text: the number the field stores for it.
    double labelValue = 0;

    bool operator==(FieldWrite const &) const = default;
};

struct Resolution
{
    std::vector<FieldWrite> writes;
    // One per generic value the mapping leaves unmapped.
    std::vector<Issue> unsupported;
    // One per value that could not be written and per field written twice.
    std::vector<Issue> problems;
};

// The numbers a tune holds in an axis field; empty when the caller has none.
using AxisBinsLookup = std::function<std::optional<std::vector<double>>(std::string const &)>;

Resolution resolve(GenericValues const &values, Mapping const &mapping, FieldInfoLookup const &fieldInfo,
                   AxisBinsLookup const &axisBins);

} // namespace vl::primecal
