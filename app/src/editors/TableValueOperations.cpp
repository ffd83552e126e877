// The table editor's editing commands: set, add, scale and drag the
// selected cells (weighted by the live point under smart tune), the
// interpolations, smoothing, whole-table scaling, fill, revert and paste.
// Each builds a changed copy of the value grid and commits it as one undo
// step in one edit group.

#include "editors/TableEditorController.h"

#include "tableops/GridOperations.h"
#include "tableops/GridText.h"

#include <algorithm>
#include <cmath>

using vl::tableops::kCellKeyStride;
using vl::tableops::TableSnapshot;
using vl::tableops::ValueGrid;

// Turns the selection's display keys into table cells with weights scaled so the largest is 1.
// Without smart tune, or while either trace position is below 1, each cell weighs 1, so the
// commands below change the cells in full.
std::vector<TableEditorController::WeightedCell> TableEditorController::selectedCellWeights() const
{
    const vl::tableops::GridLayout grid = layout();
    const bool smart = m_smartTune && m_traceRowPosition >= 1.0 && m_traceColPosition >= 1.0;
    std::vector<WeightedCell> cells;
    cells.reserve(std::size_t(m_selection.size()));
    double largest = 0;
    for (const int key : m_selection) {
        // A key holds row times stride plus column, so division gives the row and the remainder
        // the column. This holds only while the column is smaller than the stride.
        const int row = key / kCellKeyStride;
        const int col = key % kCellKeyStride;
        // Keys that match no table cell in the present layout are dropped here, so callers can
        // index the grid without a check.
        const auto at = grid.toTable(row, col);
        if (!at)
            continue;
        const double weight = smart ? traceWeightAt(row, col) : 1.0;
        largest = std::max(largest, weight);
        cells.push_back({at->yIndex, at->xIndex, weight});
    }
    // Raw weights 0.2 and 0.4 become 0.5 and 1. When the largest is 0, every cell gets 1 instead
    // of a division by zero.
    for (WeightedCell &cell : cells)
        cell.weight = largest > 0 ? cell.weight / largest : 1.0;
    return cells;
}

// Calls change with each selected cell's old value and its weight, and stores what it returns in a
// copy of the grid. m_grid itself is not written here; commitGrid gets the copy and the cells in
// table coordinates, not display ones.
template <typename Change>
void TableEditorController::changeSelected(Change change)
{
    if (!hasTable() || m_selection.isEmpty())
        return;
    ValueGrid changed = m_grid;
    vl::tableops::CellList asked;
    for (const WeightedCell &cell : selectedCellWeights()) {
        changed.at(cell.row, cell.col) = change(changed.at(cell.row, cell.col), cell.weight);
        asked.emplace_back(cell.row, cell.col);
    }
    commitGrid(changed, asked);
}

void TableEditorController::setSelectedValue(double value)
{
    if (!std::isfinite(value))
        return;
    // The weight is ignored: under smart tune too, each selected cell gets the same number.
    changeSelected([value](double, double) { return value; });
}

void TableEditorController::addToSelected(double delta)
{
    if (!std::isfinite(delta))
        return;
    // With a delta of 2, a cell of weight 0.5 rises by 1 and one of weight 1 by 2.
    changeSelected([delta](double v, double w) { return v + w * delta; });
}

void TableEditorController::scaleSelected(double factor)
{
    if (!std::isfinite(factor))
        return;
    // The weight scales the distance of the factor from 1: factor 1.2 at weight 0.5 gives 1.1, so
    // 100 becomes 110. Weight 0 leaves the cell alone.
    changeSelected([factor](double v, double w) { return v * (1 + w * (factor - 1)); });
}

// Must run before dragAdjust: it records the single undo step of the whole drag and keeps the grid
// that each move is counted from.
void TableEditorController::beginDragAdjust()
{
    if (!hasTable() || m_selection.isEmpty() || !m_writer.allows(false))
        return;
    history().push(takeSnapshot());
    m_dragBase = m_grid;
    emit undoChanged();
}

// The total is the distance from the start of the drag, not from the last move. A cell that began
// at 50 shows 53 for a total of 3 and then 55 for a total of 5, so moves do not add up.
void TableEditorController::dragAdjust(double total)
{
    // The size comparison refuses a move when no base of this grid's size was kept, since the loop
    // reads m_dragBase at the same cells.
    if (!hasTable() || m_selection.isEmpty() || !std::isfinite(total) || m_dragBase.values.size() != m_grid.values.size()
        || !m_writer.allows(false))
        return;
    ValueGrid changed = m_grid;
    for (const WeightedCell &cell : selectedCellWeights())
        changed.at(cell.row, cell.col) = m_dragBase.at(cell.row, cell.col) + cell.weight * total;
    // The drag's step was recorded at its start: each move only writes.
    TableSnapshot target = takeSnapshot();
    // Only the values are replaced in a snapshot of the present state, so whatever else it holds
    // is written back as it is now.
    target.values = changed.values;
    writeTarget(target);
    notifyAllCells();
}

void TableEditorController::interpolateSelected()
{
    if (!hasTable())
        return;
    ValueGrid changed = m_grid;
    vl::tableops::interpolateBlock(changed, selectedValueCells());
    commitGrid(changed);
}

// Horizontal is meant as seen on the screen. With flipXy the axes are swapped, so the
// interpolation runs along the table's columns instead of its rows.
void TableEditorController::interpolateHorizontal()
{
    if (!hasTable())
        return;
    ValueGrid changed = m_grid;
    if (layout().orientation.flipXy)
        vl::tableops::interpolateColumns(changed, selectedValueCells());
    else
        vl::tableops::interpolateRows(changed, selectedValueCells());
    commitGrid(changed);
}

// The mirror of interpolateHorizontal: the two must keep opposite choices for the same flipXy.
void TableEditorController::interpolateVertical()
{
    if (!hasTable())
        return;
    ValueGrid changed = m_grid;
    if (layout().orientation.flipXy)
        vl::tableops::interpolateRows(changed, selectedValueCells());
    else
        vl::tableops::interpolateColumns(changed, selectedValueCells());
    commitGrid(changed);
}

void TableEditorController::smoothSelected()
{
    if (!hasTable())
        return;
    ValueGrid changed = m_grid;
    vl::tableops::smoothCells(changed, selectedValueCells());
    commitGrid(changed);
}

void TableEditorController::scaleAllZ(double factor)
{
    if (!hasTable() || !std::isfinite(factor))
        return;
    ValueGrid changed = m_grid;
    vl::tableops::CellList asked;
    // The whole table counts as asked for, whatever the selection is.
    for (int row = 0; row < changed.rows; ++row)
        for (int col = 0; col < changed.cols; ++col)
            asked.emplace_back(row, col);
    for (double &value : changed.values)
        value *= factor;
    commitGrid(changed, asked);
}

void TableEditorController::revertSelected()
{
    if (!hasTable() || m_selection.isEmpty() || m_baseline.values.size() != m_grid.values.size())
        return;
    ValueGrid changed = m_grid;
    for (const auto &[row, col] : selectedValueCells()) {
        // The values lie row after row: with 16 columns, row 2 and column 3 give index 35. The
        // size check above lets one index serve both grids.
        const std::size_t i = std::size_t(row) * m_grid.cols + col;
        changed.values[i] = m_baseline.values[i];
    }
    // The numbers from then come back as they were held.
    const TuneWriter::Restoring restoring(m_writer);
    commitGrid(changed);
}

// Copies the cursor cell's value over the display rectangle from row 1 to the cursor's row and
// from its column to the last one. A cursor at row 4, column 3 fills rows 1 to 4 from column 3 on.
void TableEditorController::fillUpAndRight()
{
    const vl::tableops::GridLayout grid = layout();
    const auto cursor = grid.toTable(m_cursorRow, m_cursorCol);
    if (!hasTable() || !cursor)
        return;
    // A cell that holds no number gives none and keeps what it holds.
    const double value = m_grid.at(cursor->yIndex, cursor->xIndex);
    if (std::isnan(value))
        return;
    ValueGrid changed = m_grid;
    vl::tableops::CellList asked;
    for (int r = 1; r <= m_cursorRow; ++r)
        for (int c = m_cursorCol; c < grid.gridColumnCount(); ++c)
            if (const auto at = grid.toTable(r, c); at && !std::isnan(changed.at(at->yIndex, at->xIndex))) {
                changed.at(at->yIndex, at->xIndex) = value;
                asked.emplace_back(at->yIndex, at->xIndex);
            }
    commitGrid(changed, asked);
}

void TableEditorController::pasteAtCursor()
{
    pasteSpecial(QStringLiteral("replace"));
}

void TableEditorController::pasteSpecial(const QString &operation)
{
    static const QStringList kOperations{QStringLiteral("replace"), QStringLiteral("add"), QStringLiteral("subtract"),
                                         QStringLiteral("multiply"), QStringLiteral("percent")};
    // The position in kOperations picks the entry of results below, so both lists must keep the
    // same order. An unknown name gives -1 and is refused.
    const int kind = int(kOperations.indexOf(operation));
    if (!hasTable() || kind < 0)
        return;
    const QString text = readClipboard ? readClipboard() : QString();
    if (text.isEmpty())
        return;
    const std::vector<std::vector<double>> rows = vl::tableops::parseGridText(text);
    if (rows.empty())
        return;

    const vl::tableops::GridLayout grid = layout();
    ValueGrid changed = m_grid;
    vl::tableops::CellList asked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            const double pasted = rows[i][j];
            // The cursor is the top left corner of the pasted block, counted in display order.
            // Numbers that fall outside the table are dropped, and the rest are still pasted.
            const auto at = grid.toTable(m_cursorRow + int(i), m_cursorCol + int(j));
            if (!std::isfinite(pasted) || !at)
                continue;
            double &cell = changed.at(at->yIndex, at->xIndex);
            // For percent, a cell of 80 and a pasted 10 give 88.
            const double results[] = {pasted, cell + pasted, cell - pasted, cell * pasted, cell * (1 + pasted / 100)};
            // A result that overflows, or sums on a cell holding no number, leave the cell as it
            // was. Replace does put a number into such a cell.
            if (std::isfinite(results[kind])) {
                cell = results[kind];
                asked.emplace_back(at->yIndex, at->xIndex);
            }
        }
    }
    commitGrid(changed, asked);
}
