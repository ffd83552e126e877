#pragma once

// The cell model of a table editor: a grid with one header row and one
// header column. Every role is computed on demand from the editor; the views
// edit through the editor, never through the model.

#include <QAbstractTableModel>
#include <QList>

class TableEditorController;

class TableGridModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_PROPERTY(QList<int> traceRoles READ traceRoles CONSTANT)

public:
    enum Role {
        DisplayRole = 257,
        BackgroundRole,
        SelectedRole,
        IsHeaderRole,
        IsTraceRole,
        EditableRole,
        EditedRole,
        EditDirectionRole,
        TraceWeightRole,
        TrailRole,
    };

    explicit TableGridModel(TableEditorController *editor);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<int> traceRoles() const { return {IsTraceRole, TraceWeightRole, TrailRole}; }

    void reset();
    // Every role of every cell changed.
    void notifyAll();
    // The roles changed within a rectangle, clipped to the grid; nothing
    // when no cell remains.
    void notifyArea(int firstRow, int firstCol, int lastRow, int lastCol, const QList<int> &roles);

private:
    TableEditorController *m_editor;
};
