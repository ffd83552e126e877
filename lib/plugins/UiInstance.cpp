/*
 * Backs the views' properties of an open panel. Its setters compare first, then store, then emit
 * the one shared changed(), so writing back a value already held ends there and cannot loop
 * through a binding.
 */
#include "plugins/UiInstance.h"

#include "plugins/PluginSession.h"
#include "plugins/UiNode.h"

namespace vl::plugins {

UiInstance::UiInstance(QObject *parent)
    : QObject(parent)
{
}

PluginSession *UiInstance::session() const
{
    // Null once the session object is deleted, because the guarded pointer clears itself; callers
    // test the result.
    return session_.data();
}

QVariantList UiInstance::rootList() const
{
    // Views can use the nodes only as QObject pointers in variants; list order follows roots.
    QVariantList list;
    list.reserve(roots.size());
    for (UiNode *node : roots)
        list.append(QVariant::fromValue(static_cast<QObject *>(node)));
    return list;
}

void UiInstance::setGeometry(const QVariantMap &geometry)
{
    if (geometry == geometry_)
        return;
    geometry_ = geometry;
    emit changed();
}

void UiInstance::setAvailable(bool available)
{
    if (available == available_)
        return;
    available_ = available;
    emit changed();
}

void UiInstance::setClosing(bool closing)
{
    if (closing == closing_)
        return;
    closing_ = closing;
    emit changed();
}

void UiInstance::setError(const QString &error)
{
    if (error == error_)
        return;
    error_ = error;
    emit changed();
}

void UiInstance::setFocusNode(const QString &node)
{
    if (node == focusNode_)
        return;
    focusNode_ = node;
    emit changed();
}

} // namespace vl::plugins
