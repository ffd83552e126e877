#pragma once

// Positions on a breakpoint axis, the bilinear table lookup and the checks
// that a proposed set of breakpoints must pass before it may replace a
// table's axes (rebin, table file import).

#include "tableops/ValueGrid.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vl::tableops {

// Fractional index of x on the axis (ascending or descending), the nearest
// end outside it; -1 for a non-finite x, an empty axis or no finite breakpoint.
double axisPosition(const std::vector<double> &breakpoints, double x);

// Value of the table at (x, y), clamped to the axes' ends; 0 for an empty
// axis or grid, NaN for a NaN argument. The grid's row stride is its cols.
double interpolateAt(const std::vector<double> &xs, const std::vector<double> &ys, const ValueGrid &grid, double x,
                     double y);

// Not empty, every element finite, every step the same non-zero direction.
bool isStrictlyMonotonic(const std::vector<double> &breakpoints);

// What the tune allows for one axis field.
struct AxisRule {
    bool fieldExists = false;
    std::optional<double> low;
    std::optional<double> high;
    std::function<double(double)> quantize; // the value as the tune stores it; identity when empty
};

struct RebinRequest {
    std::vector<double> currentX;
    std::vector<double> currentY;
    ValueGrid grid;               // the table's values
    std::vector<double> proposedX; // table index order, already checked finite
    std::vector<double> proposedY;
    bool xReadOnly = false;
    bool yReadOnly = false;
    AxisRule xRule;
    AxisRule yRule;
    bool interpolate = false;
};

struct RebinPlan {
    QString message; // empty when accepted
    std::vector<double> xBins;
    std::vector<double> yBins;
    ValueGrid grid;
};

inline const char *const kRebinCountMessage = "Keep the existing number of breakpoints on each axis.";
inline const char *const kRebinFiniteMessage = "Enter a finite number for every breakpoint.";
inline const char *const kRebinReadOnlyMessage = "This definition makes that axis read-only.";
inline const char *const kRebinLimitsMessage = "Breakpoints must stay within the INI limits.";
inline const char *const kRebinOrderMessage =
    "Breakpoints must increase or decrease without duplicates after rounding to ECU precision.";
inline const char *const kRebinCurrentOrderMessage =
    "Current breakpoints must be ordered before interpolation. Use Apply axes only to fix them.";

// The read-only, limit, rounding and order checks and the new values of a
// rebin; changes nothing. The count and finiteness checks are the caller's.
RebinPlan planRebin(const RebinRequest &request);

// The grid sampled at new breakpoints (the old surface, edges clamped).
ValueGrid resampleGrid(const std::vector<double> &xs, const std::vector<double> &ys, const ValueGrid &grid,
                       const std::vector<double> &newXs, const std::vector<double> &newYs);

} // namespace vl::tableops
