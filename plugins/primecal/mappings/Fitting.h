#pragma once

// Moving curves and tables between bin sets and between generic units and a
// definition field's units. Pure functions; the callers check the bins
// (2 or more, strictly increasing) before they fit.

#include "catalog/Parts.h"
#include "mappings/Mapping.h"

#include <optional>
#include <string>
#include <vector>

namespace vl::primecal {

// Piecewise linear, held flat beyond the ends; 0 for no bins.
double interpolate(std::vector<double> const &xs, std::vector<double> const &ys, double x);

// Bilinear on the new grid, held flat beyond the edges; row after row.
std::vector<double> resampleTable(Table const &table, std::vector<double> const &xs, std::vector<double> const &ys);

// A definition curve or table, in the field's units on its own bins, back
// into a generic one through the entry; nothing, with the reason in error,
// when the shape or the bins do not fit.
std::optional<Curve> importCurve(MapEntry const &entry, std::string const &units, std::vector<double> const &bins,
                                 std::vector<double> const &values, std::string &error);
std::optional<Table> importTable(MapEntry const &entry, std::string const &units, std::vector<double> const &xBins,
                                 std::vector<double> const &yBins, std::vector<double> const &values,
                                 std::string &error);

} // namespace vl::primecal
