#pragma once

// The one form of every read reply and read event body, and the JSON form of
// handles (64-bit parts as canonical decimal strings).

#include <velmora/plugin.h>

#include <QJsonObject>
#include <QString>

namespace vl::plugins {

// The eleven-member reply skeleton for a result code.
QJsonObject readReply(quint32 code);
// One element of "items"; a value that is not finite becomes 0.
QJsonObject readItem(const QString &id, const QString &label, const QString &units, quint64 sequence,
                     quint32 flags, double value, double timestamp);

QJsonObject handleToJson(const vl_handle &handle);
// The handle of a canonical handle object; the all-zero handle otherwise.
vl_handle handleFromJson(const QJsonObject &object);

} // namespace vl::plugins
