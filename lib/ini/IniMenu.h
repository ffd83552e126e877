#pragma once

// Menus of the [Menu] section: top-level menus whose entries open a dialog,
// a table, a curve or a built-in screen, separators, and one level of
// grouped entries.

#include <QString>
#include <QStringList>

#include <vector>

namespace vl::ini {

struct IniMenuItem {
    QString Label;
    // The target: a dialog, table, curve or other definition object, or a
    // built-in screen whose name begins with "std_".
    QString Action;
    QString Type = QStringLiteral("Dialog"); // "Dialog", "Separator" or "Menu" (a group entry)
    std::vector<IniMenuItem> SubItems;        // entries of a group entry; never nested deeper
    QString Condition;                        // enable expression, braces removed; empty = always
    QString VisibilityCondition;              // visibility expression, braces removed; empty = always
    // Numeric argument of the target, -1 for none; a built-in screen gets
    // it appended as "#<number>".
    qint32 PageNumber = -1;
    qint64 GroupId = 0; // non-zero only on group entries

    friend bool operator==(const IniMenuItem &, const IniMenuItem &) = default;
};

struct IniMenu {
    QString Name; // title without quotes; an "&" marks the keyboard mnemonic
    std::vector<IniMenuItem> Items;

    friend bool operator==(const IniMenu &, const IniMenu &) = default;
};

// One entry from the values of a subMenu or groupChildMenu line.
IniMenuItem parseMenuItem(const QStringList &values);

// A menu text as shown: "&&" stands for one ampersand; any other ampersand
// marks a mnemonic and goes.
QString withoutMnemonics(const QString &text);

// The shown text of the first menu entry (group entries included) that
// opens the target; empty when no entry does or its text is empty.
QString menuTextOf(const std::vector<IniMenu> &menus, const QString &target);

// Where that entry is found, as the menus show it: the menu's title, the
// group's and the entry's text, joined by " › " ("Groups › Sensors › Child
// Two"); empty when no entry opens the target.
QString menuPathOf(const std::vector<IniMenu> &menus, const QString &target);

} // namespace vl::ini
