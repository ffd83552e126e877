/*
 * Maps type codes to widths and decodings, and converts numbers and text to the big-endian,
 * fixed-width bytes of the format. typeWidth and decodingOf are separate tables over the same
 * codes, so a change to a code has to keep them and encodeValue in step. The append functions grow
 * a byte array, while encodeValue writes into room the caller has already provided.
 */
#include "mlg/MlgFormat.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace vl::mlg::format {
namespace {

// Clamps to [low, high] and truncates toward zero; NaN gives 0.
template <typename Int>
Int toInteger(double value, double low, double high)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value <= low)
        return Int(low);
    if (value >= high)
        return Int(high);
    return Int(std::trunc(value));
}

qint64 toInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double, but the largest qint64 is not, so the upper test compares with
    // 2^63 itself. The lower test is strict because -2^63 is a valid qint64.
    constexpr double two63 = 9223372036854775808.0;
    if (value >= two63)
        return std::numeric_limits<qint64>::max();
    if (value < -two63)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

void storeU16(uchar *p, quint16 v)
{
    p[0] = uchar(v >> 8);
    p[1] = uchar(v);
}

void storeU32(uchar *p, quint32 v)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}

void storeU64(uchar *p, quint64 v)
{
    storeU32(p, quint32(v >> 32));
    storeU32(p + 4, quint32(v));
}

} // namespace

int typeWidth(quint8 type)
{
    switch (type) {
    case 0: case 1: case 10: case 16: case 100: case 101:
        return 1;
    case 2: case 3: case 11: case 102: case 103:
        return 2;
    case 6: case 106:
        return 8;
    // Codes 4, 5, 7 and 12 land here, and so do unknown ones, which therefore still move the
    // following fields by four bytes.
    default:
        return 4;
    }
}

bool isBitFieldType(quint8 type)
{
    return type == 10 || type == 11 || type == 12 || type == 16;
}

void appendU8(QByteArray &out, quint8 value)
{
    out.append(char(value));
}

void appendU16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value));
}

void appendU32(QByteArray &out, quint32 value)
{
    appendU16(out, quint16(value >> 16));
    appendU16(out, quint16(value));
}

void appendFloat(QByteArray &out, float value)
{
    appendU32(out, std::bit_cast<quint32>(value));
}

Decoding decodingOf(quint8 type)
{
    // Codes 100 to 107 read exactly as the code minus 100.
    const quint8 base = (type >= 100 && type <= 107) ? quint8(type - 100) : type;
    switch (base) {
    case 0: case 10: case 16: return Decoding::U8;
    case 1: return Decoding::S8;
    case 2: case 11: return Decoding::U16;
    case 3: return Decoding::S16;
    case 4: case 12: return Decoding::U32;
    case 5: return Decoding::S32;
    case 6: return Decoding::S64;
    case 7: return Decoding::F32;
    default: return Decoding::Zero;
    }
}

// The caller provides typeWidth(type) bytes at p. With code 0 the value 300 is stored as 255, and
// with code 1 the value -3.7 as -3.
void encodeValue(quint8 type, double value, uchar *p)
{
    switch (type) {
    case 0: case 10:
        p[0] = toInteger<quint8>(value, 0, 255);
        break;
    case 1:
        p[0] = uchar(toInteger<qint8>(value, -128, 127));
        break;
    case 2: case 11:
        storeU16(p, toInteger<quint16>(value, 0, 65535));
        break;
    case 3:
        // The unsigned cast keeps the two's complement bits: -2 becomes the bytes FF FE, which
        // decodeValue turns back into -2.
        storeU16(p, quint16(toInteger<qint16>(value, -32768, 32767)));
        break;
    case 4: case 12:
        storeU32(p, toInteger<quint32>(value, 0, 4294967295.0));
        break;
    case 5:
        storeU32(p, quint32(toInteger<qint32>(value, -2147483648.0, 2147483647.0)));
        break;
    case 6:
        storeU64(p, quint64(toInt64(value)));
        break;
    case 7:
        storeU32(p, std::bit_cast<quint32>(float(value)));
        break;
    default:
        break; // not written: the bytes stay zero
    }
}

QString readFixedText(const uchar *p, int width)
{
    QString text;
    // The width test comes first, so a field filled to its last byte without a zero is read whole
    // and not beyond.
    for (int i = 0; i < width && p[i] != 0; ++i)
        text.append(p[i] < 128 ? QChar(p[i]) : QChar(u'?'));
    return text;
}

QByteArray singleByteText(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Works per UTF-16 code unit, so a character outside the basic plane gives two question marks.
    for (const QChar c : text)
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return bytes;
}

void appendFixedText(QByteArray &out, const QString &text, int width)
{
    // One byte comes out per code unit, so at least one zero always follows the text: "RPM" in
    // width 10 is 3 bytes and 7 zeros.
    const QByteArray bytes = singleByteText(text.left(width - 1));
    out.append(bytes);
    out.append(width - bytes.size(), '\0');
}

} // namespace vl::mlg::format
