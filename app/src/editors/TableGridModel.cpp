/*
 * Serves the table to Qt's views by passing their questions on to the editor, and keeps no cell
 * data that could go stale. Because of that it can't notice a change by itself: the change has to
 * be announced through it, by a reset when the shape may differ and by the notify methods when
 * only cell contents do. Row 0 and column 0 are the headers, so value cells count from 1 in both
 * directions.
 */
#include "editors/TableGridModel.h"

#include "editors/TableEditorController.h"

#include <algorithm>

// The editor is also the QObject parent, so it deletes the model and the pointer stays valid for
// the model's life.
TableGridModel::TableGridModel(TableEditorController *editor) : QAbstractTableModel(editor), m_editor(editor) {}

// A cell has no children: a valid parent counts nothing.
int TableGridModel::rowCount(const QModelIndex &parent) const
{
    return m_editor->hasTable() && !parent.isValid() ? m_editor->gridRowCount() : 0;
}

int TableGridModel::columnCount(const QModelIndex &parent) const
{
    return m_editor->hasTable() && !parent.isValid() ? m_editor->gridColumnCount() : 0;
}

QVariant TableGridModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    const int col = index.column();
    if (!index.isValid() || row < 0 || col < 0)
        return {};
    // Qt's own display role and the custom one give the same text, which serves both standard
    // views and delegates that bind by role name.
    switch (role) {
    case Qt::DisplayRole:
    case DisplayRole:
        return m_editor->displayText(row, col);
    case BackgroundRole:
        return m_editor->cellColor(row, col);
    case SelectedRole:
        return m_editor->isSelected(row, col);
    case IsHeaderRole:
        return row == 0 || col == 0;
    case IsTraceRole:
        return row == m_editor->traceRow() && col == m_editor->traceCol();
    case EditableRole:
        return m_editor->isEditable(row, col);
    case EditedRole:
        return m_editor->editDirection(row, col) != 0;
    case EditDirectionRole:
        return m_editor->editDirection(row, col);
    case TraceWeightRole:
        return m_editor->traceWeightAt(row, col);
    case TrailRole:
        return m_editor->trailIntensity(row, col);
    default:
        return {};
    }
}

QHash<int, QByteArray> TableGridModel::roleNames() const
{
    return {{DisplayRole, "display"},         {BackgroundRole, "background"},  {SelectedRole, "selected"},
            {IsHeaderRole, "isHeader"},       {IsTraceRole, "isTrace"},        {EditableRole, "editable"},
            {EditedRole, "edited"},           {EditDirectionRole, "editDirection"},
            {TraceWeightRole, "traceWeight"}, {TrailRole, "trail"}};
}

// Makes views drop their indexes and ask for the size again, which a dataChanged signal would not
// do.
void TableGridModel::reset()
{
    beginResetModel();
    endResetModel();
}

void TableGridModel::notifyAll()
{
    const int rows = rowCount();
    const int cols = columnCount();
    // With an empty grid the last index would be row or column -1, so nothing is sent.
    if (rows > 0 && cols > 0)
        emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
}

void TableGridModel::notifyArea(int firstRow, int firstCol, int lastRow, int lastCol, const QList<int> &roles)
{
    firstRow = std::max(firstRow, 0);
    firstCol = std::max(firstCol, 0);
    lastRow = std::min(lastRow, rowCount() - 1);
    lastCol = std::min(lastCol, columnCount() - 1);
    if (firstRow <= lastRow && firstCol <= lastCol)
        emit dataChanged(index(firstRow, firstCol), index(lastRow, lastCol), roles);
}
