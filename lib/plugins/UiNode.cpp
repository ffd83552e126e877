#include "plugins/UiNode.h"

namespace vl::plugins {

UiNode::UiNode(const QString &id, const QString &parentId, int type, const QVariantMap &props, QObject *parent)
    : QObject(parent)
    , id_(id)
    , parentId_(parentId)
    , type_(type)
    , props_(props)
{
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
    emit changed();
    return true;
}

bool UiNode::setProp(const QString &name, const QVariant &value)
{
    const auto it = props_.constFind(name);
    if (it != props_.cend() && it.value() == value && it.value().metaType() == value.metaType())
        return false;
    props_.insert(name, value);
    emit changed();
    return true;
}

} // namespace vl::plugins
