#pragma once

// One node of an open plug-in panel as the views see it. The UI host alone
// changes its properties; the node only announces the change.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace vl::plugins {

class UiNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(int type READ type CONSTANT)
    Q_PROPERTY(QVariantMap props READ props NOTIFY changed)
    Q_PROPERTY(QVariantList children READ childNodes CONSTANT)
    // The "visible" property, without converting every property for views.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    UiNode(const QString &id, const QString &parentId, int type, const QJsonObject &props, QObject *parent);

    QString id() const { return id_; }
    QString parentId() const { return parentId_; }
    int type() const { return type_; }
    QVariantMap props() const { return props_; }
    QVariant prop(const QString &name) const { return props_.value(name); }
    // The properties as JSON, kept in step with props.
    const QJsonObject &propsJson() const { return json_; }
    // Any of "bindValue", "bindEnabled", "bindVisible" is set.
    bool isBound() const { return bound_; }
    bool persists() const { return persist_; }
    bool shown() const { return props_.value(QStringLiteral("visible"), true).toBool(); }
    // The node id a binding names: 0 "bindValue", 1 "bindEnabled", 2 "bindVisible".
    const QString &binding(int which) const { return bindings_[which]; }
    QVariantList childNodes() const;
    const QList<UiNode *> &children() const { return children_; }

    // Replaces the properties; true and `changed` when they differ.
    bool setProps(const QVariantMap &props);
    // Sets one property; true and `changed` when it differs.
    bool setProp(const QString &name, const QVariant &value);
    void appendChild(UiNode *child) { children_.append(child); }

signals:
    void changed();

private:
    QString id_;
    QString parentId_;
    int type_;
    void refresh();
    void readFlags();

    QVariantMap props_;
    QJsonObject json_;
    bool bound_ = false;
    bool persist_ = false;
    QString bindings_[3];
    QList<UiNode *> children_;
};

} // namespace vl::plugins
