/*
 * Turns the type text of a field into a storage type, fits raw numbers to what such a type can
 * hold, and moves unsigned integers in and out of page bytes. The functions keep no state and can
 * be called in any order. Fitting a number and writing its bytes are separate steps: the byte
 * functions know only a size and a byte order, so rounding and range must be settled before a
 * value reaches them.
 */
#include "tune/StorageType.h"

#include "ini/IniField.h"

#include <QLatin1StringView>

#include <cmath>
#include <limits>

namespace vl::tune {

StorageType storageTypeOf(QStringView dataType)
{
    // Every name is three characters: a letter and a width.
    if (dataType.size() != 3)
        return StorageType::Other;
    const char16_t kind = dataType[0].unicode();
    const char16_t tens = dataType[1].unicode();
    const char16_t ones = dataType[2].unicode();
    // The case folding further down handles ASCII letters alone, so one character at or above 0x80
    // sends the whole text here.
    if (kind >= 0x80 || tens >= 0x80 || ones >= 0x80) {
        // A letter outside ASCII may still fold to one of the names' ("ſ"
        // to "s"): such a text is compared as a whole.
        struct Name {
            QLatin1StringView text;
            StorageType type;
        };
        static constexpr Name kNames[] = {
            {QLatin1StringView("U08"), StorageType::U08}, {QLatin1StringView("S08"), StorageType::S08},
            {QLatin1StringView("U16"), StorageType::U16}, {QLatin1StringView("S16"), StorageType::S16},
            {QLatin1StringView("U32"), StorageType::U32}, {QLatin1StringView("S32"), StorageType::S32},
            {QLatin1StringView("F32"), StorageType::F32},
        };
        for (const Name &name : kNames) {
            if (dataType.compare(name.text, Qt::CaseInsensitive) == 0)
                return name.type;
        }
        return StorageType::Other;
    }
    const char16_t letter = kind >= u'a' && kind <= u'z' ? char16_t(kind - (u'a' - u'A')) : kind;
    // A width of 0 stands for any other pair of digits and falls to the default below. F is
    // accepted with 32 only, so "f32" gives F32 while "F16" gives Other.
    const int width = tens == u'0' && ones == u'8'   ? 8
                      : tens == u'1' && ones == u'6' ? 16
                      : tens == u'3' && ones == u'2' ? 32
                                                     : 0;
    switch (width) {
    case 8:
        return letter == u'U' ? StorageType::U08 : letter == u'S' ? StorageType::S08 : StorageType::Other;
    case 16:
        return letter == u'U' ? StorageType::U16 : letter == u'S' ? StorageType::S16 : StorageType::Other;
    case 32:
        return letter == u'U'   ? StorageType::U32
               : letter == u'S' ? StorageType::S32
               : letter == u'F' ? StorageType::F32
                                : StorageType::Other;
    default:
        return StorageType::Other;
    }
}

int storageBytes(StorageType type)
{
    switch (type) {
    case StorageType::U16:
    case StorageType::S16:
        return 2;
    case StorageType::U32:
    case StorageType::S32:
    case StorageType::F32:
        return 4;
    default:
        return 1;
    }
}

double roundHalfEven(double value)
{
    // Half of a tie ends in .25 or .75, so std::round meets no tie of its own: 2.5 becomes 1.25,
    // then 1, then 2; 3.5 becomes 1.75, then 2, then 4.
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return std::round(value);
}

float toSingle(double value)
{
    // Halfway between the largest float and 2^128: from here on the nearest
    // single-precision value is an infinity.
    constexpr double kOverflow = 3.4028235677973366e38;
    // Both limits are tested before the cast because converting a double outside the float range
    // is undefined in C++. NaN fails both tests and passes through the cast as NaN.
    if (value >= kOverflow)
        return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow)
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

namespace {

double roundAndClamp(double raw, double low, double high)
{
    // std::clamp would hand a NaN back, since every comparison with it is false.
    if (std::isnan(raw))
        return 0;
    // Adding +0 makes a −0 (a small negative number rounded) the +0 that
    // integer bytes read as.
    return std::clamp(roundHalfEven(raw), low, high) + 0.0;
}

} // namespace

double storedRaw(StorageType type, double raw)
{
    switch (type) {
    case StorageType::U08: return roundAndClamp(raw, 0, 255);
    case StorageType::S08: return roundAndClamp(raw, -128, 127);
    case StorageType::U16: return roundAndClamp(raw, 0, 65535);
    case StorageType::S16: return roundAndClamp(raw, -32768, 32767);
    case StorageType::U32: return roundAndClamp(raw, 0, 4294967295.0);
    case StorageType::S32: return roundAndClamp(raw, -2147483648.0, 2147483647.0);
    case StorageType::F32: return double(toSingle(raw));
    case StorageType::Other: return raw;
    }
    return raw;
}

double pcVariableRaw(StorageType type, double raw)
{
    if (type == StorageType::F32)
        return double(toSingle(raw));
    if (type == StorageType::Other)
        return raw;
    // Unlike storedRaw, NaN stays NaN here.
    return roundHalfEven(raw) + 0.0;
}

quint64 readUnsigned(const char *bytes, int size, bool bigEndian)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i) {
        // The cast to quint8 keeps a byte such as 0xFF from being sign-extended where char is
        // signed. Bytes 12 34 (hex) read as 0x1234 big-endian and 0x3412 otherwise.
        const quint64 byte = quint8(bytes[bigEndian ? i : size - 1 - i]);
        value = (value << 8) | byte;
    }
    return value;
}

void writeUnsigned(char *bytes, int size, bool bigEndian, quint64 value)
{
    // Works from the lowest byte up, the reverse of readUnsigned; bits above the given size are
    // dropped, so 0x1234 in one byte stores 0x34.
    for (int i = 0; i < size; ++i) {
        const char byte = char(value & 0xFF);
        bytes[bigEndian ? size - 1 - i : i] = byte;
        value >>= 8;
    }
}

int stringFieldBytes(const ini::IniField &field)
{
    return field.Shape.empty() ? 20 : field.Shape.front();
}

} // namespace vl::tune
