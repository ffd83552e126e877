#pragma once

// The entries of a definition's own menus that show a table: the table
// itself, or a dialog that holds one in its panels, nested panels
// included, none of them behind a condition. Scenarios that open tables take them from here, so that they
// hold on any definition, not only on the demonstration one.

#include <QString>

#include <cstddef>
#include <vector>

namespace vl::ini {
struct IniFile;
}

struct MenuTableEntry {
    QString target; // what the menu entry opens
    QString label;  // the entry's label as the menu writes it
    QString table;  // the table shown: the first one in the dialog's panels
};

// The first entries in menu order (groups included) that are always
// enabled and visible, each showing a table no earlier entry shows; at
// most `most` of them. Dialogs that hold a table come first, then tables
// the menus open bare.
std::vector<MenuTableEntry> menuTableEntries(const vl::ini::IniFile &definition, std::size_t most);

// The table a target shows: the target when it is a table, else the first
// table in its panels that no condition can grey out or hide, depth
// first; empty when there is none.
QString tableShownBy(const vl::ini::IniFile &definition, const QString &target);
