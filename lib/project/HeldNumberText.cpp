/*
 * Finds the decimals a number needs by trial: it is formatted, read back and compared, with one
 * more decimal each time until the text gives the number again.
 */
#include "project/HeldNumberText.h"

#include "base/NumberText.h"

#include <algorithm>
#include <cmath>

namespace vl::project {
namespace {

constexpr int kMostDecimals = 17;

bool shows(double value, int digits)
{
    const double shown = fixedText(value, digits).toDouble();
    // The tolerance is relative above 1 and absolute below it.
    return std::fabs(shown - value) <= 1e-9 * std::max(1.0, std::fabs(value));
}

} // namespace

int shownDigits(double value, int digits)
{
    digits = std::clamp(digits, 0, 20);
    if (!std::isfinite(value) || std::fabs(value) >= 1e15 || shows(value, digits))
        return digits;
    for (int more = digits + 1; more <= kMostDecimals; ++more) {
        if (shows(value, more))
            return more;
    }
    return digits;
}

QString heldNumberText(double value, int digits)
{
    const int shown = shownDigits(value, digits);
    // NaN fails the comparison in shows, so it takes this path as infinities do.
    if (std::fabs(value) >= 1e15 || !shows(value, shown))
        return QString::fromLatin1(json::formatNumber(value));
    return fixedText(value, shown);
}

} // namespace vl::project
