#pragma once

// Small per-cell rules of the table editors: heat positions, the edit mark
// against the baseline, the digit count for sizing cell text, the live
// point's closeness weight and the table size the editors accept.

#include "tableops/Colormap.h"

#include <QString>

#include <optional>
#include <vector>

namespace vl::tableops {

// Position of a value in a range for a heat colour: clamped to 0..1, NaN as
// 0, and 0.5 for an empty or invalid range.
double heatPosition(double value, double min, double max);

// The same for a grid cell: no clamping, and 0.5 for an empty range too.
double cellHeatPosition(double value, double min, double max);

// The heat colour at a position: eased, then looked up in the map.
ColormapStop heatStop(const Colormap &map, ColormapEasing easing, double position);

// -1, 0 or 1: whether the value lies below, at (relative tolerance 1e-9,
// absolute near zero) or above its baseline.
int editDirection(double value, double baseline);

// Integer digits of the largest absolute value plus the decimals.
int digitCount(const std::vector<double> &values, int digits);

// Bilinear closeness of grid cell (row, col) to the live point; 0 for
// header cells and before a trace exists.
double traceWeight(int row, int col, double rowPosition, double colPosition);

// "Table too large: %1 × %2" for more than 4095 rows or columns or more
// than 65 536 cells; nothing otherwise.
std::optional<QString> tableSizeRefusal(qint64 rows, qint64 cols);

} // namespace vl::tableops
