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
};

inline int cellKey(int row, int col) { return row * kCellKeyStride + col; }

} // namespace vl::tableops
