#pragma once

// Colours of the legacy dashboard XML: components red, green, blue and alpha
// as attributes, or one signed 32-bit ARGB number. Inside the system a colour
// is text: #RRGGBB, or #AARRGGBB with the alpha first.

#include <QString>

#include <optional>

namespace vl::dash {

// #RRGGBB when alpha is 255 or more, else #AARRGGBB; each component as at
// least two upper-case hexadecimal digits.
QString legacyColorText(qint64 red, qint64 green, qint64 blue, qint64 alpha);

// The colour of an ARGB number.
QString legacyColorText(quint32 argb);

// ARGB of "#" and six (alpha forced to 0xFF) or eight hexadecimal digits;
// none for any other text.
std::optional<quint32> parseLegacyColor(const QString &text);

// True for a colour text whose alpha is 0. Texts that are not colours are
// not transparent.
bool isTransparentColor(const QString &text);

} // namespace vl::dash
