/*
 * Rewrites listed cells of a grid in place, either by linear filling between end cells or by
 * averaging neighbours. Each operation first drops the listed cells that lie outside the grid,
 * then returns without a change if too few remain. The fills take their end values from the grid
 * before they write, and smoothing collects its results before it writes. Writes go through
 * setNumber, so a NaN cell stays NaN and a result that is not finite is dropped.
 */
#include "tableops/GridOperations.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vl::tableops {

namespace {

// Besides the position, this checks that the value array is long enough for rows x cols. A grid
// with a short array therefore yields an empty list, and callers can use grid.at() on what is
// returned. Order and duplicates of the input are kept.
CellList cellsInside(const ValueGrid &grid, const CellList &cells)
{
    CellList inside;
    inside.reserve(cells.size());
    for (const ValueCell &cell : cells) {
        if (grid.contains(cell.first, cell.second) && grid.values.size() >= std::size_t(grid.rows) * grid.cols)
            inside.push_back(cell);
    }
    return inside;
}

// A cell that holds no number (a single the ECU holds as NaN) is no
// number to work from and keeps what it holds: every operation writes its
// cells through here.
bool holdsNumber(double value) { return !std::isnan(value); }

void setNumber(double &cell, double value)
{
    if (holdsNumber(cell) && std::isfinite(value))
        cell = value;
}

// Linear fill of one line of cells from index `from` to `to` along `at`;
// a line whose end holds no number is left as it is.
template<typename Access>
void fillLine(int from, int to, Access at)
{
    // The ends are copied before the loop because at() returns references into the grid that the
    // loop itself writes. The caller must pass to > from, as the loop divides by their difference.
    // From 10 at index 2 to 40 at index 5, index 3 becomes 10 + 1/3 * 30 = 20.
    const double a = at(from);
    const double b = at(to);
    if (!holdsNumber(a) || !holdsNumber(b))
        return;
    for (int i = from; i <= to; ++i)
        setNumber(at(i), a + double(i - from) / double(to - from) * (b - a));
}

} // namespace

void interpolateBlock(ValueGrid &grid, const CellList &listed)
{
    const CellList cells = cellsInside(grid, listed);
    if (cells.size() < 2)
        return;
    int r0 = cells.front().first, r1 = r0, c0 = cells.front().second, c1 = c0;
    for (const ValueCell &cell : cells) {
        r0 = std::min(r0, cell.first);
        r1 = std::max(r1, cell.first);
        c0 = std::min(c0, cell.second);
        c1 = std::max(c1, cell.second);
    }
    // A block one row or one column wide would make a divisor below zero, so it is left unchanged.
    if (r0 == r1 || c0 == c1)
        return;
    const double tl = grid.at(r0, c0), tr = grid.at(r0, c1);
    const double bl = grid.at(r1, c0), br = grid.at(r1, c1);
    if (!holdsNumber(tl) || !holdsNumber(tr) || !holdsNumber(bl) || !holdsNumber(br))
        return;
    // Interpolates along the top and bottom edges first, then between those two results. With
    // corners 0 and 10 above 20 and 30, the centre of a 3 x 3 block gets top 5, bottom 25 and so
    // 15. Cells in the box are overwritten even if they were not listed.
    for (int r = r0; r <= r1; ++r) {
        const double fy = double(r - r0) / double(r1 - r0);
        for (int c = c0; c <= c1; ++c) {
            const double fx = double(c - c0) / double(c1 - c0);
            const double top = tl + (tr - tl) * fx;
            const double bottom = bl + (br - bl) * fx;
            setNumber(grid.at(r, c), top + (bottom - top) * fy);
        }
    }
}

void interpolateRows(ValueGrid &grid, const CellList &listed)
{
    const CellList cells = cellsInside(grid, listed);
    if (cells.size() < 2)
        return;
    std::map<int, std::pair<int, int>> spans; // row -> (first column, last column)
    std::map<int, int> counts;
    for (const ValueCell &cell : cells) {
        auto [it, fresh] = spans.try_emplace(cell.first, cell.second, cell.second);
        if (!fresh) {
            it->second.first = std::min(it->second.first, cell.second);
            it->second.second = std::max(it->second.second, cell.second);
        }
        ++counts[cell.first];
    }
    for (const auto &[line, span] : spans) {
        const int row = line; // a named copy: clang 14 cannot capture a structured binding in a lambda
        // A cell listed twice reaches a count of 2 but still spans one column, so the span test is
        // what keeps fillLine from dividing by zero.
        if (counts[row] < 2 || span.first == span.second)
            continue;
        fillLine(span.first, span.second, [&](int c) -> double & { return grid.at(row, c); });
    }
}

void interpolateColumns(ValueGrid &grid, const CellList &listed)
{
    const CellList cells = cellsInside(grid, listed);
    if (cells.size() < 2)
        return;
    // The same steps as interpolateRows with the roles swapped: the key is the column and the span
    // runs over rows.
    std::map<int, std::pair<int, int>> spans; // column -> (first row, last row)
    std::map<int, int> counts;
    for (const ValueCell &cell : cells) {
        auto [it, fresh] = spans.try_emplace(cell.second, cell.first, cell.first);
        if (!fresh) {
            it->second.first = std::min(it->second.first, cell.first);
            it->second.second = std::max(it->second.second, cell.first);
        }
        ++counts[cell.second];
    }
    for (const auto &[line, span] : spans) {
        const int col = line; // see interpolateRows
        if (counts[col] < 2 || span.first == span.second)
            continue;
        fillLine(span.first, span.second, [&](int r) -> double & { return grid.at(r, col); });
    }
}

void smoothCells(ValueGrid &grid, const CellList &listed)
{
    const CellList cells = cellsInside(grid, listed);
    if (cells.size() < 3)
        return;
    // Means are held here until all are computed, so a cell smoothed early does not feed into the
    // mean of its neighbour.
    std::vector<double> smoothed;
    smoothed.reserve(cells.size());
    for (const auto &[r, c] : cells) {
        double sum = 0;
        int count = 0;
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                // Neighbours count whether listed or not. At a grid corner only four positions
                // exist, so the sum is divided by at most 4 rather than 9.
                if (grid.contains(r + i, c + j) && holdsNumber(grid.at(r + i, c + j))) {
                    sum += grid.at(r + i, c + j);
                    ++count;
                }
            }
        }
        smoothed.push_back(count > 0 ? sum / count : grid.at(r, c));
    }
    for (std::size_t k = 0; k < cells.size(); ++k)
        setNumber(grid.at(cells[k].first, cells[k].second), smoothed[k]);
}

} // namespace vl::tableops
