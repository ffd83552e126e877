#pragma once

// A table axis's label as the program shows it: the definition's text
// without the colon and blanks that lead into the axis's values there
// ("Fuel Load: " reads "Fuel Load"). Every place that shows or names an
// axis by its label uses it.

#include <QString>

namespace vl::ini {

QString axisLabelShown(const QString &label);

} // namespace vl::ini
