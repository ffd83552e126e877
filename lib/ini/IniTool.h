#pragma once

#include <QString>

namespace vl::ini {

// One addTool entry of [Tools]: a tool that works on a table.
struct IniTool {
    QString Id;     // tool name; a menu entry with this target opens the tool
    QString Label;  // title, unquoted
    QString Target; // the table's identifier, a key of IniFile::Tables
};

} // namespace vl::ini
