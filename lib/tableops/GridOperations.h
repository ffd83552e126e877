#pragma once

// Interpolation and smoothing over listed cells of a value grid. Cells
// outside the grid are ignored; distances are counted in cells. A cell
// that holds no number (NaN) is read by none and keeps what it holds.

#include "tableops/ValueGrid.h"

namespace vl::tableops {

// Fills the bounding box of the cells bilinearly from its four corners.
void interpolateBlock(ValueGrid &grid, const CellList &cells);
// Fills each value row between its first and last listed cell.
void interpolateRows(ValueGrid &grid, const CellList &cells);
// Fills each value column between its first and last listed cell.
void interpolateColumns(ValueGrid &grid, const CellList &cells);
// Replaces each listed cell by the mean of its 3 x 3 neighbourhood (one pass).
void smoothCells(ValueGrid &grid, const CellList &cells);

} // namespace vl::tableops
