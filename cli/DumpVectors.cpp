// dump-crc32 and dump-jsonfmt: fixed inputs through CRC-32 and the JSON writer.

#include "DumpCommands.h"
#include "DumpOutput.h"

#include "base/Crc32.h"
#include "base/JsonValue.h"

#include <bit>
#include <limits>

namespace vl::cli {
namespace {

using json::JsonValue;

// The length is taken from the bytes themselves, so the recorded length and checksum describe the
// same input. The name is only a label for the record.
void appendCrcVector(JsonValue &array, const char *name, const QByteArray &bytes)
{
    JsonValue record = JsonValue::makeObject();
    record.insert(QStringLiteral("name"), QString::fromLatin1(name));
    record.insert(QStringLiteral("length"), bytes.size());
    record.insert(QStringLiteral("crc32"), hex32(crc32(bytes)));
    array.append(std::move(record));
}

// Byte i is the low eight bits of first + i * step. The mask makes the sequence wrap: with first 0
// and step 7, index 37 gives 259, which is stored as 3. A negative step counts down, so first 255
// and step -1 give 255, 254, 253 and so on.
QByteArray bytesFrom(int first, int count, int step)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char((first + i * step) & 0xFF));
    return bytes;
}

// The double table as bit patterns; the comments name the values.
constexpr quint64 kDoubleBits[] = {
    0x0000000000000000ULL, // 0
    0x8000000000000000ULL, // -0
    0x3FF0000000000000ULL, // 1
    0xBFF0000000000000ULL, // -1
    0x3FF8000000000000ULL, // 1.5
    0x4059000000000000ULL, // 100
    0x40EFFFE000000000ULL, // 65535
    0x41EFFFFFFFE00000ULL, // 4294967295
    0x3FB999999999999AULL, // 0.1
    0x3FC999999999999AULL, // 0.2
    0x3FD3333333333333ULL, // 0.3
    0x3FD5555555555555ULL, // 1/3
    0x3FE5555555555555ULL, // 2/3
    0x3FD3333333333334ULL, // 0.30000000000000004
    0x3F1A36E2EB1C432DULL, // 0.0001
    0x3EE4F8B588E368F1ULL, // 1e-5
    0x3EB0C6F7A0B5ED8DULL, // 1e-6
    0x3E7AD7F29ABCAF48ULL, // 1e-7
    0x3DDB7CDFD9D7BDBBULL, // 1e-10
    0x40934A456D5CFAADULL, // 1234.5678
    0x40F869FFFFF583A5ULL, // 99999.99999
    0xC0C81C800008637CULL, // -12345.000001
    0x42DC12218377DE66ULL, // 123456789012345.6
    0x412E848000000000ULL, // 1e6
    0x416312D000000000ULL, // 1e7
    0x42D6BCC41E900000ULL, // 1e14
    0x430C6BF526340000ULL, // 1e15
    0x4341C37937E08000ULL, // 1e16
    0x4376345785D8A000ULL, // 1e17
    0x444B1AE4D6E2EF50ULL, // 1e21
    0x400921FB54442D18ULL, // pi
    0x4005BF0A8B145769ULL, // e
    0x44DFE185CA57C517ULL, // 6.02214076e23
    0x7FEFFFFFFFFFFFFFULL, // largest finite double
    0x0000000000000001ULL, // smallest subnormal double
    0x0010000000000000ULL, // smallest normal double
    0x3FF0000000000001ULL, // the double after 1
    0x4345EE2A2EB5A5C4ULL, // 12345678901234568
};

// Singles have their own table because rounding to float differs from rounding to double: the
// pattern for 0.1 here widens to about 0.10000000149, not to the double 0.1. A writer that formats
// a float through double would show those extra digits.
constexpr quint32 kFloatBits[] = {
    0x00000000U, // 0
    0x3DCCCCCDU, // 0.1
    0x3F000000U, // 0.5
    0x3EAAAAABU, // 1/3
    0x42C80000U, // 100
    0x41CB3333U, // 25.4
    0x45CCCC00U, // 6553.5
    0x3A83126FU, // 0.001
    0x3727C5ACU, // 1e-5
    0x40490FDBU, // pi
    0x7F7FFFFFU, // largest finite float
    0x00000001U, // smallest subnormal float
    0x00800000U, // smallest normal float
    0x47800000U, // 65536
    0x47C35000U, // 100000
    0x49742400U, // 1e6
    0x4B189680U, // 1e7
    0x4CBEBC20U, // 1e8
    0x4E6E6B28U, // 1e9
    0x501502F9U, // 1e10
    0x4B800000U, // 16777216
    0x5A0E1BCAU, // 1e16
    0x5BB1A2BCU, // 1e17
    0x38D1B717U, // 0.0001
};

// Pads to 16 digits, so the value 1 becomes 0x0000000000000001. Upper-casing the digits also turns
// the prefix into 0X, which the replacement puts back; it can match nowhere else because hex
// digits contain no X.
QString hex64(quint64 bits)
{
    return QStringLiteral("0x%1").arg(bits, 16, 16, QLatin1Char('0')).toUpper().replace(
        QStringLiteral("0X"), QStringLiteral("0x"));
}

// Each record pairs the exact bits with the value the writer has to format. The bit cast keeps
// negative zero and the subnormals as they are and does not depend on how a decimal literal is
// parsed.
JsonValue doubles()
{
    JsonValue array = JsonValue::makeArray();
    for (const quint64 bits : kDoubleBits) {
        JsonValue record = JsonValue::makeObject();
        record.insert(QStringLiteral("bits"), hex64(bits));
        record.insert(QStringLiteral("value"), std::bit_cast<double>(bits));
        array.append(std::move(record));
    }
    return array;
}

JsonValue singles()
{
    JsonValue array = JsonValue::makeArray();
    for (const quint32 bits : kFloatBits) {
        JsonValue record = JsonValue::makeObject();
        record.insert(QStringLiteral("bits"), hex32(bits));
        // The value is passed on as a float, not widened to double first, so the writer receives
        // the single-precision type.
        record.insert(QStringLiteral("value"), std::bit_cast<float>(bits));
        array.append(std::move(record));
    }
    return array;
}

// Covers the limits of the 16, 32 and 64 bit ranges. The largest 64-bit value,
// 9223372036854775807, has no exact double and would round to 9223372036854775808, so the list
// also shows whether integers keep their own path through the writer.
JsonValue ints()
{
    const qint64 values[] = {0, -1, 255, -32768, 2147483647, -2147483648LL,
                             std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    JsonValue array = JsonValue::makeArray();
    for (const qint64 value : values)
        array.append(value);
    return array;
}

JsonValue strings()
{
    QString punct = QStringLiteral("punct ");
    // Codes 33 to 126 are the visible ASCII characters. Leaving out letters, digits and the seven
    // listed characters keeps 25 of the 32 punctuation marks; those seven appear in the quote and
    // markup strings below instead.
    for (char c = 33; c < 127; ++c) {
        const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letterOrDigit && !QByteArrayView("\"&'+<>\\").contains(c))
            punct.append(QLatin1Char(c));
    }
    // The cases range from an empty string to text beyond ASCII. Characters 1 and 31 have no short
    // escape in JSON, unlike tab, carriage return and line feed. The emoji needs two QChars
    // because each holds 16 bits: D83D and DE00 together form U+1F600.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain ascii"),
        QStringLiteral("quote\" backslash\\ slash/"),
        QStringLiteral("ctrl\t\r\n") + QChar(1) + QChar(31),
        QStringLiteral("<html> & 'plus+'"),
        punct,
        QStringLiteral("caf") + QChar(0x00E9) + QStringLiteral(" ") + QChar(0x65E5) + QChar(0x672C) + QChar(0x8A9E),
        QStringLiteral("emoji ") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral(" end"),
    };
    JsonValue array = JsonValue::makeArray();
    for (const QString &text : texts)
        array.append(text);
    return array;
}

// Exercises empty containers, nesting and booleans. The nested part is an array under "a" that
// holds 1 and an object whose "b" is a default JsonValue. Inner values are completed before they
// are moved into their parent, since the local is not usable as that value afterwards.
JsonValue layout()
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("emptyObj"), JsonValue::makeObject());
    object.insert(QStringLiteral("emptyArr"), JsonValue::makeArray());
    JsonValue inner = JsonValue::makeObject();
    inner.insert(QStringLiteral("b"), JsonValue());
    JsonValue a = JsonValue::makeArray();
    a.append(1);
    a.append(std::move(inner));
    JsonValue nested = JsonValue::makeObject();
    nested.insert(QStringLiteral("a"), std::move(a));
    object.insert(QStringLiteral("nested"), std::move(nested));
    JsonValue flags = JsonValue::makeArray();
    flags.append(true);
    flags.append(false);
    object.insert(QStringLiteral("flags"), std::move(flags));
    return object;
}

} // namespace

int dumpCrc32(const QStringList &args)
{
    JsonValue array = JsonValue::makeArray();
    appendCrcVector(array, "empty", QByteArray());
    appendCrcVector(array, "zero-byte", QByteArray(1, '\0'));
    // The nine digits are the customary check input for CRC algorithms, so this result can be
    // compared with published tables.
    appendCrcVector(array, "check-123456789", QByteArray("123456789"));
    appendCrcVector(array, "ascending-256", bytesFrom(0, 256, 1));
    // Because 7 and 256 share no factor, the bytes run through all 256 values before repeating,
    // four times over the 1024 bytes.
    appendCrcVector(array, "mod7-1k", bytesFrom(0, 1024, 7));
    appendCrcVector(array, "ff-64", QByteArray(64, char(0xFF)));

    const QByteArray partA = bytesFrom(0, 100, 1);
    const QByteArray partB = bytesFrom(255, 50, -1);
    // The checksum over two pieces is built by hand: the register starts with all bits set, passes
    // from part A to part B unchanged, and is inverted once at the end. Resetting or inverting it
    // between the updates would no longer give the checksum of the joined 150 bytes. The order
    // matters too, A before B.
    quint32 reg = 0xFFFFFFFFU;
    crc32Update(reg, partA.constData(), partA.size());
    crc32Update(reg, partB.constData(), partB.size());
    JsonValue combined = JsonValue::makeObject();
    combined.insert(QStringLiteral("name"), QStringLiteral("combined-a100-b50"));
    combined.insert(QStringLiteral("length"), 150);
    combined.insert(QStringLiteral("crc32"), hex32(~reg));
    array.append(std::move(combined));

    return writeJsonFile(array, args.at(0));
}

// Takes only the output path. The inputs are all built in, so a change in the output points to the
// writer or to these tables.
int dumpJsonFormat(const QStringList &args)
{
    JsonValue document = JsonValue::makeObject();
    document.insert(QStringLiteral("doubles"), doubles());
    document.insert(QStringLiteral("singles"), singles());
    document.insert(QStringLiteral("ints"), ints());
    document.insert(QStringLiteral("strings"), strings());
    document.insert(QStringLiteral("layout"), layout());
    return writeJsonFile(document, args.at(0));
}

} // namespace vl::cli
