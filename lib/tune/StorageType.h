#pragma once

// Storage types of tune fields: how a raw number sits in a page image and
// which numbers a type can hold. Type texts are compared upper-cased, so
// "u08" is U08; any other text is read as one unsigned byte and never written.

#include <QByteArray>
#include <QStringView>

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
// clamp to their range (NaN gives 0), F32 takes the nearest single-precision
// value, Other leaves the value unchanged.
double storedRaw(StorageType type, double raw);

// The raw number a PC variable of the type keeps: it has no bytes in the
// ECU, so it keeps the step of its type but never its range (a U08 one
// holds 511): integer types round (ties to even), F32 takes the nearest
// single-precision value, Other leaves the value unchanged.
double pcVariableRaw(StorageType type, double raw);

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
