#pragma once

// A number a field holds, shown with the field's digits where those show
// that number, and otherwise with as many decimals as it takes: a field of
// whole degrees in half-degree steps that holds 63.5 shows 63.5, not 64, in
// the field and in the sentence that tells a hold alike.

#include <QString>

namespace vl::project {

// The decimals a held number is shown with: `digits` when they show it,
// else the fewest that do (at most 17).
int shownDigits(double value, int digits);

// The held number as text with shownDigits; past fifteen figures or where
// no count of decimals shows it, its shortest form.
QString heldNumberText(double value, int digits);

} // namespace vl::project
