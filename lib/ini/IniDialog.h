#pragma once

// Dialogs of the [UserDefined] section: named windows of constants, labels,
// buttons, selectors, gauges and live graphs that nest other dialogs as
// panels.

#include "ini/OrderedMap.h"

#include <QString>

#include <vector>

namespace vl::ini {

// One option of a setting selector: its label and the name = number pairs
// it sets, in file order.
struct IniDialogSettingOption {
    QString Label;
    OrderedMap<QString, double> Values;
};

struct IniDialogItem {
    QString Type = QStringLiteral("Field");
    QString Label;
    QString FieldName; // the constant (or output channel) edited or shown
    QString Action;    // button command, nested dialog, live graph or gauge
    QString Condition;           // enable expression, braces removed
    QString VisibilityCondition; // visibility expression, braces removed
    QString Tooltip;             // from a trailing comment that begins with "+"
    QString Orientation = QStringLiteral("horizontal");
    QString LayoutPlacement; // placement of a nested panel, or a live graph's position
    std::vector<IniDialogSettingOption> SettingOptions;
    QString SelectorName;
    QString OffsetConstant;
    QString LenConstant;
    QString MaxBytesExpression;
    QString SizeConstant;
    QString CanIdConstant;
    QString DeviceCanIdConstant;
    // Selectors only: used instead of Condition / VisibilityCondition when not empty.
    QString ConditionOverride;
    QString VisibilityConditionOverride;
};

struct IniDialog {
    QString Name;  // as written; the key in IniFile::Dialogs
    QString Label; // title without quotes
    QString LayoutType = QStringLiteral("yAxis"); // "yaxis", "xaxis", "border", "card", "indexcard" or "yAxis"
    QString TopicHelp;
    QString WebHelp;
    std::vector<IniDialogItem> Items;
    quint64 Sequence = 0; // the number its dialog line received; tells a redeclared dialog apart
};

} // namespace vl::ini
