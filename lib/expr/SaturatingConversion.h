#pragma once

// Saturating conversions of doubles to integers: every double, NaN and the
// infinities included, has a defined integer, so no conversion in the
// expression engine is undefined behaviour.

#include <cmath>
#include <cstdint>
#include <limits>

namespace vl::expr {

// NaN gives 0; 2^63 or more gives the largest, -2^63 or less the smallest
// 64-bit integer; anything else is truncated toward zero.
inline std::int64_t toInt64(double value)
{
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= kTwoTo63)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -kTwoTo63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// NaN gives 0; 2147483648.0 or more gives 2147483647, -2147483649.0 or less
// gives -2147483648; anything else is truncated toward zero.
inline std::int32_t toInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483649.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

} // namespace vl::expr
