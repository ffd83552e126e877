#pragma once

// Number texts of the plug-in, independent of the process locale (the
// worker's event loop sets it): always a full stop, never grouping.

#include <optional>
#include <string>
#include <string_view>

namespace vl::primecal {

// General notation, six significant digits, no trailing zeros: 300, 0.5,
// 1.23457e+06, 1e-07.
std::string numberText(double value);

// Fixed notation with the given number of decimals ("%.*f").
std::string fixedText(double value, int decimals);

// A whole text as a C-library strtod would read it (leading white space,
// sign, decimal, exponent and hexadecimal forms), the whole text used, no
// range error, a finite result; nothing otherwise.
std::optional<double> parseNumberText(std::string_view text);

} // namespace vl::primecal
