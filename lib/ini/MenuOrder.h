#pragma once

// The tables and curves of a definition in the order its menus show them:
// menus, their entries and the entries of a group in order, a dialog's
// panels followed in their order (nested panels too, each dialog once); a
// table reached by its 3D identifier counts as that table. Tables no menu
// shows follow in the definition's order, then such curves.

#include <QString>

#include <vector>

namespace vl::ini {

struct IniFile;

struct ShownTarget {
    enum class Kind { Table, Curve };
    Kind kind = Kind::Table;
    QString id; // the key in IniFile::Tables or IniFile::Curves
};

std::vector<ShownTarget> tablesAndCurvesByMenus(const IniFile &definition);

} // namespace vl::ini
