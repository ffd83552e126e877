#pragma once

// The title a dialog of the definition is shown by: its own title, else the
// text of the menu entry that opens it, else its name. Every view that names
// a dialog (headings, window titles, search results, comparisons) uses it.

#include <QString>

namespace vl::ini {

struct IniDialog;
struct IniFile;

QString dialogTitle(const IniFile &definition, const IniDialog &dialog);

} // namespace vl::ini
