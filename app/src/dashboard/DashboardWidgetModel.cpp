/*
 * Mirrors the "widgets" property of a source object as a flat list model. When that property's
 * notify signal fires, reload reads the whole list again and sync brings the rows in line by
 * removing, moving, inserting and updating single rows, so the model is never reset. Rows are
 * matched by a key made from the widget id. Once the rows are right, sync refreshes the highest
 * zIndex and the text indicator count, then signals that it is done.
 */
#include "dashboard/DashboardWidgetModel.h"

#include "dash/DashboardLayout.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <QMetaProperty>

DashboardWidgetModel::DashboardWidgetModel(QObject *parent) : QAbstractListModel(parent) {}

void DashboardWidgetModel::setSource(QObject *source)
{
    if (source == m_source)
        return;
    disconnect(m_connection);
    m_source = source;
    if (source) {
        const QMetaObject *meta = source->metaObject();
        const int index = meta->indexOfProperty("widgets");
        // The signal is looked up by name at run time, so the source's class need not be known;
        // without a notify signal the list is read once below and then only when reload is called.
        if (index >= 0 && meta->property(index).hasNotifySignal()) {
            const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("reload()"));
            m_connection = connect(source, meta->property(index).notifySignal(), this, slot);
        }
    }
    emit sourceChanged();
    reload();
}

void DashboardWidgetModel::reload()
{
    sync(m_source ? m_source->property("widgets").toList() : QVariantList());
}

int DashboardWidgetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DashboardWidgetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == WidgetDataRole)
        return row.data;
    if (role == WidgetIdRole)
        return row.data.value(QStringLiteral("id")).toString();
    return {};
}

QHash<int, QByteArray> DashboardWidgetModel::roleNames() const
{
    return {{WidgetDataRole, "widgetData"}, {WidgetIdRole, "widgetId"}};
}

bool DashboardWidgetModel::contains(const QString &id) const
{
    return indexOfKey(id, 0) >= 0;
}

int DashboardWidgetModel::indexOfKey(const QString &key, int from) const
{
    for (int i = from; i < m_rows.size(); ++i) {
        if (m_rows.at(i).key == key)
            return i;
    }
    return -1;
}

void DashboardWidgetModel::sync(const QVariantList &widgets)
{
    // Keys: the widget id; a repeated id (never stored by the controller)
    // gets its occurrence number so that every row stays distinct.
    QList<Row> wanted;
    wanted.reserve(widgets.size());
    QHash<QString, int> seen;
    for (const QVariant &entry : widgets) {
        QVariantMap map = entry.toMap();
        const QString id = map.value(QStringLiteral("id")).toString();
        const int occurrence = seen[id]++;
        wanted.append({occurrence == 0 ? id : id + QChar(0x1) + QString::number(occurrence), std::move(map)});
    }
    QSet<QString> wantedKeys;
    for (const Row &row : wanted)
        wantedKeys.insert(row.key);

    const int before = int(m_rows.size());
    // Runs backwards so that a removal does not shift the rows still to be checked.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!wantedKeys.contains(m_rows.at(i).key)) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Rows before i already match wanted, so the search starts at i + 1. With rows A, C and wanted
    // C, A, E: C moves from 1 to 0, A is then in place and E is inserted at 2.
    for (int i = 0; i < wanted.size(); ++i) {
        Row &target = wanted[i];
        if (i < m_rows.size() && m_rows.at(i).key == target.key) {
            // in place
        } else if (const int from = indexOfKey(target.key, i + 1); from >= 0) {
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
        } else {
            beginInsertRows({}, i, i);
            m_rows.insert(i, target);
            endInsertRows();
            continue;
        }
        if (m_rows.at(i).data != target.data) {
            m_rows[i].data = std::move(target.data);
            emit dataChanged(index(i), index(i), {WidgetDataRole});
        }
    }
    // Starting at minus infinity lets negative values count: -5 and -2 give -2, where a start at 0
    // would give 0.
    double highest = m_rows.isEmpty() ? 0 : -std::numeric_limits<double>::infinity();
    int textIndicators = 0;
    for (const Row &row : m_rows) {
        highest = std::max(highest, row.data.value(QStringLiteral("zIndex")).toDouble());
        // The default of -1 keeps a widget without a type from being read as type 0.
        if (row.data.value(QStringLiteral("widgetType"), -1).toInt() == int(vl::dash::WidgetType::TextIndicator))
            ++textIndicators;
    }
    m_highestZ = highest;
    m_textIndicatorCount = textIndicators;
    // Swapping one widget for another keeps the count, so countChanged stays silent while synced
    // is still sent.
    if (m_rows.size() != before)
        emit countChanged();
    emit synced();
}
