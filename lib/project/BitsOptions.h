#pragma once

// The numbers a bits field may hold: those its options name. A field
// without options holds any number its bits hold. A label "INVALID", which
// definitions give the numbers of a field that are no option, names none.

#include "ini/IniFile.h"

#include <QString>

#include <optional>

#include <stdexcept>

namespace vl::project {

// Thrown for a write that would leave a bits field holding a number that
// none of its options names; its text names the field's options.
class NotAnOption : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whether the bits field may hold the number: it has no options, or one of
// them names the number.
bool holdsOption(const ini::IniField &field, qint32 number);

// The sentence a write of the number is refused with: "fuelAlgorithm holds
// only its options, and 5 is none of them: 0 "Speed Density", 1 "Alpha-N",
// … Nothing was written."; the first 16 options, then how many more.
// Where the number given lay past what the field's bits hold and was held
// to their bound first, the sentence names the number given and that
// bound: "…, and 12 is none of them (above its maximum 7, which is none
// either): …".
QString notAnOptionText(const ini::IniField &field, qint32 number, std::optional<double> given = std::nullopt);

} // namespace vl::project
