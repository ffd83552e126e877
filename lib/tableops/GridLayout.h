#pragma once

// How a table is laid out as a grid with one header row and one header
// column: the orientation preferences (swap axes, mirror columns, mirror
// rows) and the mapping from grid cells to table indices. Value cells start
// at grid (1, 1); a cell key is row * 4096 + column.

#include <QtGlobal>

#include <optional>

namespace vl::tableops {

inline constexpr int kCellKeyStride = 4096;
inline constexpr int kMaxAxisLength = 4095;
inline constexpr qint64 kMaxTableCells = 65536;

struct GridOrientation {
    bool flipXy = false;
    bool invertX = false;
    bool invertY = false;
};

struct TableIndex {
    int yIndex = 0;
    int xIndex = 0;
};

struct GridLayout {
    int rows = 0; // y breakpoints
    int cols = 0; // x breakpoints
    GridOrientation orientation;

    int gridRowCount() const { return 1 + (orientation.flipXy ? cols : rows); }
    int gridColumnCount() const { return 1 + (orientation.flipXy ? rows : cols); }

    std::optional<TableIndex> toTable(int row, int col) const
    {
        if (row <= 0 || col <= 0 || row >= gridRowCount() || col >= gridColumnCount())
            return std::nullopt;
        const int r = orientation.invertY ? gridRowCount() - 1 - row : row - 1;
        const int c = orientation.invertX ? gridColumnCount() - 1 - col : col - 1;
        return orientation.flipXy ? TableIndex{c, r} : TableIndex{r, c};
    }

    // The grid position of a position in the table, both counted in cells
    // and fractional where the table position is (a live point between
    // breakpoints): the inverse of toTable, so every view that places a
    // table position on the grid agrees with the cells it shows.
    struct GridPosition {
        double row = 0;
        double col = 0;
    };
    GridPosition toGrid(double yIndex, double xIndex) const
    {
        const double r = orientation.flipXy ? xIndex : yIndex;
        const double c = orientation.flipXy ? yIndex : xIndex;
        return {orientation.invertY ? gridRowCount() - 1 - r : r + 1,
                orientation.invertX ? gridColumnCount() - 1 - c : c + 1};
    }
};

inline int cellKey(int row, int col) { return row * kCellKeyStride + col; }

} // namespace vl::tableops
