#pragma once

// Storage types of tune fields: how a raw number sits in a page image and
// which numbers a type can hold. Type texts are compared upper-cased, so
// "u08" is U08; any other text is read as one unsigned byte and never written.

#include <QByteArray>
#include <QStringView>

#include <cmath>

namespace vl::ini {
struct IniField;
}

namespace vl::tune {

enum class StorageType { U08, S08, U16, S16, U32, S32, F32, Other };

StorageType storageTypeOf(QStringView dataType);

// Bytes that a read or write of the type touches (1 for Other).
int storageBytes(StorageType type);

// Round to nearest, ties to even (2.5 → 2, 3.5 → 4).
double roundHalfEven(double value);

// The nearest single-precision value, widened back; beyond the float range
// it is an infinity of the same sign.
float toSingle(double value);

// The raw number the type stores for a raw value: integer types round and
// clamp to their range (NaN gives 0; a zero is always +0, as the bytes read
// back), F32 takes the nearest single-precision value (−0 stays −0), Other
// leaves the value unchanged.
double storedRaw(StorageType type, double raw);

// The raw number a PC variable of the type keeps: it has no bytes in the
// ECU, so it keeps the step of its type but never its range (a U08 one
// holds 511): integer types round (ties to even; a zero is +0), F32 takes
// the nearest single-precision value, Other leaves the value unchanged.
double pcVariableRaw(StorageType type, double raw);

// The number a raw number reads as: (raw + translate) × scale. A translate
// of 0 shifts nothing, so a raw −0 (an F32 whose bytes are 0x80000000)
// reads as the zero its sign and the scale's give, and the write of that
// number, number / scale − translate, gives back −0 and the same bytes.
inline double rawReading(double raw, double scale, double translate)
{
    return (translate == 0 ? raw : raw + translate) * scale;
}

// Whether two numbers a field reads or is given are the same stored
// number: equal, and a zero of the same sign (−0 and +0 are other bytes of
// an F32; an integer's zero reads with the sign of its scale alone). Not a
// number is the same as no number, another one included.
inline bool sameStoredNumber(double a, double b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

// Bytes a string field holds: the first size of its shape, 20 when it
// gives none.
int stringFieldBytes(const ini::IniField &field);

// Unsigned integer of 1 to 8 bytes; the caller guarantees the bytes exist.
quint64 readUnsigned(const char *bytes, int size, bool bigEndian);
void writeUnsigned(char *bytes, int size, bool bigEndian, quint64 value);

// True when [offset, offset + size) lies inside a buffer of the given size;
// computed without overflow, negative offsets and sizes never fit.
inline bool spanFits(qint64 offset, qint64 size, qint64 total)
{
    return offset >= 0 && size >= 0 && offset <= total && size <= total - offset;
}

} // namespace vl::tune
