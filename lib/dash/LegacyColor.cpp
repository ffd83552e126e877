/*
 * Converts colours to and from their # text. Writing drops the alpha at 255 or more and parsing
 * puts 0xFF back, so opaque colours survive the round trip.
 */
#include "dash/LegacyColor.h"

namespace vl::dash {
namespace {

// 10 gives 0A and 256 gives 100; the mask wraps a negative value to 32 bits, so -1 gives FFFFFFFF.
QString component(qint64 value)
{
    // Components outside 0 to 255 are not clamped: they give more digits.
    const QString digits = QString::number(quint64(value) & 0xFFFFFFFFULL, 16).toUpper();
    return digits.size() < 2 ? QStringLiteral("0") + digits : digits;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString legacyColorText(qint64 red, qint64 green, qint64 blue, qint64 alpha)
{
    const QString rgb = component(red) + component(green) + component(blue);
    return QStringLiteral("#") + (alpha >= 255 ? rgb : component(alpha) + rgb);
}

QString legacyColorText(quint32 argb)
{
    return legacyColorText((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

std::optional<quint32> parseLegacyColor(const QString &text)
{
    if (!text.startsWith(u'#') || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : QStringView(text).mid(1)) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Each digit shifts in four bits, so the eight digits allowed above just fill the value.
        value = (value << 4) | quint32(digit);
    }
    return text.size() == 7 ? value | 0xFF000000U : value;
}

bool isTransparentColor(const QString &text)
{
    // Six-digit texts never count as transparent, because parsing gives them alpha 0xFF.
    const auto argb = parseLegacyColor(text);
    return argb && (*argb >> 24) == 0;
}

} // namespace vl::dash
