#pragma once

// The clipboard text of a block of table cells: TAB between cells, line
// feed between rows.

#include <QString>

#include <vector>

namespace vl::tableops {

// One row per non-empty line (a trailing carriage return removed), one entry
// per TAB-separated piece; a piece that is no plain C-locale number is NaN.
std::vector<std::vector<double>> parseGridText(const QString &text);

} // namespace vl::tableops
