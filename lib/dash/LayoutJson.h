#pragma once

// The JSON form of a dashboard layout. The writer emits a fixed member order
// and leaves a member out only where it holds its unset or default value; the
// reader takes every member that has the expected JSON type and keeps the
// default for everything else, so partial documents load without error.

#include "base/JsonValue.h"
#include "dash/DashboardLayout.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace vl::dash {

// The layout as indented JSON text. Throws std::runtime_error for a NaN or
// infinite number outside the graph bounds (which are written as null).
QByteArray toJson(const DashboardLayout &layout);
// The same document without the indentation and line ends: the form a
// project stores and an export writes (about half the bytes of the
// indented text, read by any JSON reader). Throws as toJson.
QByteArray toCompactJson(const DashboardLayout &layout);
// A stored layout text with its top-level "activePageIndex" (the last
// member toJson writes) set to index, every other byte as it was; empty
// when the text does not end with that member.
std::optional<QString> withActivePageIndex(QString text, int index);
// Empty when the text is not JSON, its top level is not an object, or an
// object of it names a key twice.
std::optional<DashboardLayout> fromJson(const QByteArray &text);

// A page of a layout document without its widgets and channel lists.
DashboardPage pageCanvasFromJson(const QJsonObject &object);
// A page of a layout document, whole.
DashboardPage pageFromJson(const QJsonObject &object);

json::JsonValue widgetToJson(const DashboardWidget &widget);
DashboardWidget widgetFromJson(const QJsonObject &object);

} // namespace vl::dash
