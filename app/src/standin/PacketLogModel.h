#pragma once

// Stand-in until the diagnostics views are built: an empty packet list.

#include <QAbstractListModel>
#include <QString>

class PacketLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit PacketLogModel(QObject *parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    Q_INVOKABLE QString details(int) const { return {}; }
};
