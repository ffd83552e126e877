#pragma once

// Stand-in until the table editor is built: an empty grid.

#include <QAbstractTableModel>

class TableGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TableGridModel(QObject *parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex & = {}) const override { return 0; }
    int columnCount(const QModelIndex & = {}) const override { return 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
};
