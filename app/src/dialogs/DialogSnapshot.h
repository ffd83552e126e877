#pragma once

// One dialog's node tree held for a view. Each refresh rebuilds the tree
// through the dialog controller and adopts it only when it changed, so the
// view keeps its rows and editors across an unchanged rebuild. In tracking
// mode every item gets a "path" ("/0", "/1/2", ...) and the enable states
// live in a table by path: a change that only switches items on or off
// raises enabledRevision and leaves the tree in place.
//
// Numbers compare by value with NaN equal to NaN, so a tree holding a NaN
// is not taken for a new one on every refresh. GUI thread only.

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

class DialogController;

class DialogSnapshot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int enabledRevision READ enabledRevision NOTIFY enabledChanged)

public:
    explicit DialogSnapshot(QObject *parent = nullptr);

    Q_INVOKABLE bool refresh(DialogController *controller, const QString &name, bool trackEnabled = false);
    Q_INVOKABLE QVariantMap node() const { return m_node; }
    Q_INVOKABLE bool liveDependent() const { return m_liveDependent; }
    Q_INVOKABLE bool isEnabled(const QString &path) const { return m_enabled.value(path, true); }
    int enabledRevision() const { return m_enabledRevision; }

    // Deep equality of two tree values, NaN equal to NaN.
    static bool sameValue(const QVariant &a, const QVariant &b);

signals:
    void nodeChanged();
    void enabledChanged();

private:
    bool adopt(QVariantMap tree);

    QVariantMap m_node;
    QVariantMap m_structure;
    QHash<QString, bool> m_enabled;
    int m_enabledRevision = 0;
    bool m_liveDependent = false;
};
