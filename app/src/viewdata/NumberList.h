#pragma once

// Lists of numbers as the views hand them over (a list of variants) and as
// the editors keep them (a vector of doubles).

#include <QVariant>
#include <QVariantList>

#include <vector>

namespace vl::viewdata {

QVariantList toVariantList(const std::vector<double> &values);

// Each entry as a double: an entry that is no number becomes 0, and a value
// that is no list gives no numbers.
std::vector<double> toNumbers(const QVariant &list);

} // namespace vl::viewdata
