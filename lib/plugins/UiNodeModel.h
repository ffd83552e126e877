#pragma once

// The plug-in UI node model: node types, the 34 node properties with their
// defaults, and the value, text, grid and axis rules that the node check,
// patches and user input share.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vl::plugins {

enum class UiNodeType : quint32 {
    Column = 1, Row, Grid, Page, Tabs, Splitter, Scroll, Label, Button, TextField, NumberField, CheckBox, Switch,
    Select, Slider, Separator, Progress, Card, Image, List, Table, Tree, Chart, Form, FieldEditor, TableEditor,
    CurveEditor, Surface, ChannelPicker, LiveChannel, Datalog, Analysis, CompareGrid
};

enum class UiEventType : quint32 {
    Clicked = 1, Preview, Value, Opened, Closed, CloseRequest, Focus, Resized, Selected
};

inline constexpr int kUiPropertyCount = 34;
inline constexpr int kMaxUiNodes = 4096;

// The property names in the order of their numbers (1 "title" .. 34 "columnLayout").
const QStringList &uiPropertyNames();
// Types 1..7 and 24 may hold children.
bool isContainerType(quint32 type);
// The kind of a type's "value": 'b' boolean, 'n' number, 't' text.
char valueKind(quint32 type);

// All 34 properties of a node of that type with their defaults.
QVariantMap defaultNodeProps(quint32 type);
// The defaults as JSON, with the splitter's 0.5 when it declares no value.
QJsonObject defaultNodeJson(quint32 type);

// "^[A-Za-z][A-Za-z0-9_.-]{0,127}$".
bool isValidUiId(const QString &text);
inline bool isUiIdentifier(const QString &text) { return isValidUiId(text); }
// A JSON string of at most 4096 UTF-8 bytes without U+0000.
bool isValidUiText(const QJsonValue &value);
inline bool isBoundedString(const QJsonValue &value) { return isValidUiText(value); }

// The value rule of a node type, read against the given properties (absent
// "minimum" 0, "maximum" 100).
bool isValidNodeValue(quint32 type, const QJsonValue &value, const QJsonObject &props);
// The plug-in number-grid rule ("columns" cells per row, within the range,
// at most 512 numbers).
bool isPluginTableText(const QJsonValue &value, const QJsonObject &props);

bool parseNumberGrid(const QString &text, QList<QList<double>> *rows);
bool isValidBins(const QString &text, int count, bool allowed);
// Empty when the compare-grid properties agree; else the first reason.
QString compareGridError(const QJsonObject &props);

} // namespace vl::plugins
