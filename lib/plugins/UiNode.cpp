/*
 * Keeps a node's properties in two forms, a variant map for the views and JSON for the host, plus
 * flags cached from the map. Each setter updates both forms before it emits changed(), so a
 * handler sees them agree.
 */
#include "plugins/UiNode.h"

namespace vl::plugins {

UiNode::UiNode(const QString &id, const QString &parentId, int type, const QJsonObject &props, QObject *parent)
    : QObject(parent)
    , id_(id)
    , parentId_(parentId)
    , type_(type)
    , props_(props.toVariantMap())
    , json_(props)
{
    readFlags();
}

void UiNode::refresh()
{
    json_ = QJsonObject::fromVariantMap(props_);
    readFlags();
}

void UiNode::readFlags()
{
    persist_ = props_.value(QStringLiteral("persist")).toBool();
    // Cleared first, so that removing the last binding also clears the flag; a missing property
    // reads as an empty, unbound name.
    bound_ = false;
    const char *names[3] = {"bindValue", "bindEnabled", "bindVisible"};
    for (int i = 0; i < 3; ++i) {
        bindings_[i] = props_.value(QLatin1String(names[i])).toString();
        bound_ = bound_ || !bindings_[i].isEmpty();
    }
}

QVariantList UiNode::childNodes() const
{
    QVariantList list;
    list.reserve(children_.size());
    for (UiNode *child : children_)
        list.append(QVariant::fromValue(static_cast<QObject *>(child)));
    return list;
}

bool UiNode::setProps(const QVariantMap &props)
{
    if (props == props_)
        return false;
    props_ = props;
    refresh();
    emit changed();
    return true;
}

bool UiNode::setProp(const QString &name, const QVariant &value)
{
    const auto it = props_.constFind(name);
    // QVariant compares numbers across types, so int 1 equals double 1.0; the type test makes that
    // a change.
    if (it != props_.cend() && it.value() == value && it.value().metaType() == value.metaType())
        return false;
    props_.insert(name, value);
    // Only these names feed the cached flags; others update a single JSON key and skip the full
    // rebuild.
    if (name.startsWith(QLatin1String("bind")) || name == QLatin1String("persist")) {
        refresh();
    } else {
        json_.insert(name, QJsonValue::fromVariant(value));
    }
    emit changed();
    return true;
}

} // namespace vl::plugins
