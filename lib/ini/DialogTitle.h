#pragma once

// The title a dialog of the definition is shown by: its own title, else the
// text of the menu entry that opens it, else its name. Every view that names
// a dialog (headings, window titles, search results, comparisons) uses it;
// and where the menus reach an item.

#include <QString>

namespace vl::ini {

struct IniDialog;
struct IniFile;

QString dialogTitle(const IniFile &definition, const IniDialog &dialog);

// Where the menus reach a table, curve or dialog, as they show it ("Fuel ›
// VE Table"): the entry that opens it, or else the entry of a dialog that
// shows it as a panel, nested panels followed; empty when none does.
QString menuPlaceOf(const IniFile &definition, const QString &target);

} // namespace vl::ini
