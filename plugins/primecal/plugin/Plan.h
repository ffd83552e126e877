#pragma once

// Plan building, the wizard's last step: the generic values resolved through
// the project's mapping into the cells that would change in the tune, one
// summary row per written field, the keys the mapping cannot set, the
// problems that block the plan, and preview grids of the tables and curves.
// No input or output, no state: the same inputs give the same plan.

#include "mappings/GenericValues.h"
#include "mappings/Mapping.h"
#include "mappings/MappingCheck.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vl::primecal {

// One tune field as the project's definition and the current tune have it.
struct FieldState
{
    FieldInfo info;
    // The current values in the field's own order; one for a scalar or bits.
    std::vector<double> values;
    bool readOnly = false;
    // The expression from which the definition keeps this field (its
    // firmware derives it from other settings); empty for a field of its own.
    std::string derivedFrom;
    // Decimals the definition shows.
    std::int32_t digits = 2;
};

struct PlanCell
{
    std::string field;
    std::int32_t index = 0;
    double before = 0;
    double after = 0;
};

struct PlanRow
{
    std::string title;
    std::string field;
    std::string before;
    std::string after;
    // 0: the field already holds the planned value.
    std::int32_t changedCells = 0;
    bool fitted = false;
};

struct PreviewGrid
{
    std::string key;
    std::string title;
    std::string field;
    std::string units;
    std::int32_t columns = 0;
    std::int32_t rows = 1;
    std::int32_t digits = 2;
    // Row after row, row 0 at the lowest y bin.
    std::vector<double> current;
    std::vector<double> proposed;
    std::vector<double> xCurrent;
    std::vector<double> xProposed;
    std::vector<double> yCurrent;
    std::vector<double> yProposed;
};

struct Plan
{
    // Every value that differs from the tune, in write order.
    std::vector<PlanCell> cells;
    std::vector<PlanRow> summary;
    // Titles of the keys with a value that the mapping cannot set.
    std::vector<std::string> unsupported;
    // A plan is applicable only when this is empty.
    std::vector<std::string> issues;
    // Writes left out because the definition derives the field from other
    // settings, and curves or tables the mapping has no field of their form
    // for, one line each.
    std::vector<std::string> notes;
    // Tables first, then curves.
    std::vector<PreviewGrid> previews;
};

// One tune change holds at most this many cells.
inline constexpr std::size_t MaxPlanCells = 4096;

Plan buildPlan(GenericValues const &values, Mapping const &mapping,
               std::map<std::string, FieldState> const &fieldStates);

} // namespace vl::primecal
