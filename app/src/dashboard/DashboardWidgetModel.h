#pragma once

// The widgets of the dashboard's active page as a list model keyed by widget
// id, for the view's repeater. Each change of the source's widget list is
// turned into row removals, moves, insertions and updates, never a reset, so
// the item of a widget outlives changes to the others: a moved widget's item
// is updated in place, an untouched one is not touched at all.
//
// The source is any object with a `widgets` list property (maps with an
// "id") and its notify signal: the dashboard controller, or a test's fake.
// Views read the widgets through this model only: handing the whole list to
// the script engine costs far more than drawing the page.

#include <QAbstractListModel>
#include <QMetaMethod>
#include <QPointer>
#include <QVariantMap>

class DashboardWidgetModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The largest zIndex of the widgets; 0 without widgets.
    Q_PROPERTY(double highestZ READ highestZ NOTIFY synced)
    // How many of the widgets are text indicators: a page without any
    // lays out no indicator block.
    Q_PROPERTY(int textIndicatorCount READ textIndicatorCount NOTIFY synced)

public:
    enum Role { WidgetDataRole = Qt::UserRole + 1, WidgetIdRole };

    explicit DashboardWidgetModel(QObject *parent = nullptr);

    QObject *source() const { return m_source; }
    void setSource(QObject *source);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    double highestZ() const { return m_highestZ; }
    int textIndicatorCount() const { return m_textIndicatorCount; }
    // Whether a widget of that id is a row.
    Q_INVOKABLE bool contains(const QString &id) const;

    // Brings the rows in line with the given widget maps.
    void sync(const QVariantList &widgets);

signals:
    void sourceChanged();
    void countChanged();
    // After every sync, rows, highestZ and textIndicatorCount up to date.
    void synced();

private slots:
    void reload();

private:
    struct Row {
        QString key;
        QVariantMap data;
    };
    int indexOfKey(const QString &key, int from) const;

    QPointer<QObject> m_source;
    QMetaObject::Connection m_connection;
    QList<Row> m_rows;
    double m_highestZ = 0;
    int m_textIndicatorCount = 0;
};
