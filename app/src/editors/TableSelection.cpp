// The table editor's selection of value cells, its cursor and anchor, the
// copy of the selected block as clipboard text and the summary line.

#include "editors/TableEditorController.h"

#include "base/NumberText.h"

#include <algorithm>
#include <limits>
#include <utility>

using vl::tableops::cellKey;
using vl::tableops::kCellKeyStride;

// The common end of the methods that change the selection: the summary is brought up to date
// before listeners hear of the change, then the cells repaint.
void TableEditorController::selectionUpdated()
{
    updateSelectionSummary();
    emit selectionChanged();
    notifyAllCells();
}

void TableEditorController::updateSelectionSummary()
{
    QString summary = summaryOfSelection();
    if (summary == m_selectionSummary)
        return;
    m_selectionSummary = std::move(summary);
    emit selectionSummaryChanged();
}

bool TableEditorController::isSelected(int row, int col) const
{
    return m_selection.contains(cellKey(row, col));
}

// Replaces the selection with one cell, a rectangle or a whole row or column. The corner where the
// headers meet selects nothing.
void TableEditorController::selectCell(int row, int col, bool extend)
{
    const int rows = gridRowCount();
    const int cols = gridColumnCount();
    if (!hasTable() || row < 0 || col < 0 || row >= rows || col >= cols || (row == 0 && col == 0))
        return;
    m_selection.clear();
    if (row == 0 || col == 0) {
        // A header selects its whole column or row.
        const bool column = row == 0;
        const int last = column ? rows - 1 : cols - 1;
        for (int i = 1; i <= last; ++i)
            m_selection.insert(column ? cellKey(i, col) : cellKey(row, i));
        // The cursor goes to the first value cell of the line and the anchor to its last, so a
        // later extension starts from the far end. After a click on the header of column 3 in a
        // grid of 9 rows, the cursor is at row 1 and the anchor at row 8.
        m_cursorRow = column ? 1 : row;
        m_cursorCol = column ? col : 1;
        m_anchorRow = column ? last : row;
        m_anchorCol = column ? col : last;
    } else {
        // When extending, the anchor stays put and the rectangle is drawn anew between it and the
        // cell. With the anchor at (2, 2), extending to (4, 3) selects 6 cells.
        if (!extend) {
            m_anchorRow = row;
            m_anchorCol = col;
        }
        m_cursorRow = row;
        m_cursorCol = col;
        for (int r = std::min(row, m_anchorRow); r <= std::max(row, m_anchorRow); ++r)
            for (int c = std::min(col, m_anchorCol); c <= std::max(col, m_anchorCol); ++c)
                m_selection.insert(cellKey(r, c));
    }
    selectionUpdated();
}

void TableEditorController::moveCursor(int dRow, int dCol, bool extend)
{
    // Limited to the value cells, so moving up from row 1 stays there and never selects a header's
    // whole line.
    const int row = std::min(std::max(m_cursorRow + dRow, 1), gridRowCount() - 1);
    const int col = std::min(std::max(m_cursorCol + dCol, 1), gridColumnCount() - 1);
    selectCell(row, col, extend);
}

void TableEditorController::toggleCell(int row, int col)
{
    if (!hasTable() || row < 1 || col < 1 || row >= gridRowCount() || col >= gridColumnCount())
        return;
    const int key = cellKey(row, col);
    // The removal tells whether the cell was selected; if it was not, the cell is added.
    if (!m_selection.remove(key))
        m_selection.insert(key);
    // The anchor moves along even when the cell was switched off, so a following extension starts
    // here.
    m_cursorRow = m_anchorRow = row;
    m_cursorCol = m_anchorCol = col;
    selectionUpdated();
}

// Indices count value cells in display order, row by row. Mode 0 replaces the selection, mode 2
// toggles each cell and other modes add to it.
void TableEditorController::selectCells(const QVariantList &indices, int mode)
{
    const int valueCols = gridColumnCount() - 1;
    if (!hasTable() || indices.isEmpty() || valueCols < 1)
        return;
    if (mode == 0)
        m_selection.clear();
    for (const QVariant &entry : indices) {
        const int index = entry.toInt();
        if (index < 0)
            continue;
        // The + 1 steps over the headers: with 4 value columns, index 6 is row 2, column 3.
        // Indices past the last row are skipped.
        const int row = index / valueCols + 1;
        const int col = index % valueCols + 1;
        if (row >= gridRowCount())
            continue;
        const int key = cellKey(row, col);
        if (mode == 2 && m_selection.remove(key)) {
            // toggled off
        } else {
            m_selection.insert(key);
        }
        // Set for each accepted index, so cursor and anchor end on the last one.
        m_cursorRow = m_anchorRow = row;
        m_cursorCol = m_anchorCol = col;
    }
    selectionUpdated();
}

void TableEditorController::selectAll()
{
    m_selection.clear();
    if (hasTable()) {
        for (int r = 1; r < gridRowCount(); ++r)
            for (int c = 1; c < gridColumnCount(); ++c)
                m_selection.insert(cellKey(r, c));
    }
    selectionUpdated();
}

// Turns the selected display cells into table indices, which is what reading the grid needs when
// axes are swapped or inverted. A key holds row × stride + column, so division and remainder give
// them back; cells outside the layout are left out.
vl::tableops::CellList TableEditorController::selectedValueCells() const
{
    const vl::tableops::GridLayout grid = layout();
    vl::tableops::CellList cells;
    cells.reserve(std::size_t(m_selection.size()));
    for (const int key : m_selection)
        if (const auto at = grid.toTable(key / kCellKeyStride, key % kCellKeyStride))
            cells.emplace_back(at->yIndex, at->xIndex);
    return cells;
}

// Copies the smallest rectangle around the selection, as tabs and lines can't express gaps. With
// (1, 1) and (2, 3) selected, 2 rows of 3 cells are copied, the unselected ones included.
void TableEditorController::copySelection()
{
    if (m_selection.isEmpty())
        return;
    int firstRow = std::numeric_limits<int>::max();
    int firstCol = std::numeric_limits<int>::max();
    int lastRow = std::numeric_limits<int>::min();
    int lastCol = std::numeric_limits<int>::min();
    for (const int key : m_selection) {
        firstRow = std::min(firstRow, key / kCellKeyStride);
        lastRow = std::max(lastRow, key / kCellKeyStride);
        firstCol = std::min(firstCol, key % kCellKeyStride);
        lastCol = std::max(lastCol, key % kCellKeyStride);
    }
    QStringList lines;
    for (int r = firstRow; r <= lastRow; ++r) {
        QStringList cells;
        for (int c = firstCol; c <= lastCol; ++c)
            cells << displayText(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    if (writeClipboard)
        writeClipboard(lines.join(QLatin1Char('\n')));
}

QString TableEditorController::summaryOfSelection() const
{
    // A single cell needs no summary, so the text stays empty below two.
    if (m_selection.size() < 2)
        return {};
    const vl::tableops::CellList cells = selectedValueCells();
    if (cells.empty())
        return {};
    // Starting from the infinities lets the first value set both ends; the empty list has already
    // been turned away, which also keeps the average from dividing by zero.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    double sum = 0;
    for (const auto &[row, col] : cells) {
        const double value = m_grid.at(row, col);
        low = std::min(low, value);
        high = std::max(high, value);
        sum += value;
    }
    return QStringLiteral("%1 cells \u00b7 min %2 \u00b7 max %3 \u00b7 avg %4")
        .arg(cells.size())
        .arg(vl::fixedText(low, m_zDigits), vl::fixedText(high, m_zDigits),
             vl::fixedText(sum / double(cells.size()), m_zDigits));
}
