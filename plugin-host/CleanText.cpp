/*
 * Checks text that crosses the plug-in boundary byte by byte and converts it to QString. textOf
 * does not check anything itself, so callers run isCleanText first.
 */
#include "Outbox.h"

namespace vl::plugins {

bool isCleanText(const char *text, quint64 length)
{
    if (length > 4096)
        return false;
    if (!text)
        return length == 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    quint64 i = 0;
    while (i < length) {
        const unsigned char lead = p[i];
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        quint32 value = 0;
        quint32 minimum = 0;
        // C0 and C1 are left out because they could only encode values below 0x80 in two bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            value = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            value = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            value = lead & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // With length 10, a two-byte lead at index 9 leaves 1 byte, and 1 <= 1 refuses the cut
        // sequence.
        if (length - i <= quint64(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = p[i + k];
            if (c < 0x80 || c > 0xBF)
                return false;
            value = value << 6 | (c & 0x3F);
        }
        // E0 80 80 decodes to 0, below the minimum 0x800, so the overlong form is refused.
        if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return false;
        i += quint64(extra) + 1;
    }
    return true;
}

QString textOf(const char *text, quint64 length)
{
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

} // namespace vl::plugins
