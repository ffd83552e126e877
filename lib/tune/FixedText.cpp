#include "tune/FixedText.h"

#include <charconv>
#include <cmath>

namespace vl::tune {

QByteArray fixedText(double value, int precision)
{
    if (std::isnan(value))
        return std::signbit(value) ? QByteArrayLiteral("-nan") : QByteArrayLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("inf") : QByteArrayLiteral("-inf");
    if (precision < 0)
        precision = 6;
    // Every double is exact with 1074 decimals; more would only add zeros,
    // and a definition's digits count must not make the text unbounded.
    precision = std::min(precision, 1074);
    char buffer[1500];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return QByteArray(buffer, result.ptr - buffer);
}

} // namespace vl::tune
