#pragma once

// The byte layout of MLG logs: sizes, type code widths, big-endian access and
// the encoding of one value by its type code. Shared by reader and writer.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <bit>

namespace vl::mlg::format {

inline constexpr char kMagic[] = "MLVLG";
inline constexpr int kMagicSize = 6; // five characters and one zero byte

inline constexpr int kHeaderSizeV1 = 22;
inline constexpr int kHeaderSizeV2 = 24;
inline constexpr int kDescriptorSizeV1 = 55;
inline constexpr int kDescriptorSizeV2 = 89;

inline constexpr int kNameWidth = 34;
inline constexpr int kUnitsWidth = 10;
inline constexpr int kCategoryWidth = 34;
inline constexpr int kMarkerTextWidth = 50;
inline constexpr int kInfoReadLimit = 1024;

inline constexpr int kBlockHeadSize = 4;   // type, counter, 16-bit timestamp
inline constexpr int kMarkerBlockSize = 54;
inline constexpr quint8 kDataBlock = 0;
inline constexpr quint8 kMarkerBlock = 1;
inline constexpr int kCounterModulus = 255; // the counter runs 0 to 254

// A fall of the 16-bit timestamp by more than this counts as one wrap.
inline constexpr int kWrapThreshold = 30000;
inline constexpr double kTimestampUnit = 0.00001; // seconds per timestamp step

// Version 0 and 1 use the version 1 layout, every higher number version 2.
inline bool isVersion1(quint16 version) { return version <= 1; }
inline int headerSize(quint16 version) { return isVersion1(version) ? kHeaderSizeV1 : kHeaderSizeV2; }
inline int descriptorSize(quint16 version)
{
    return isVersion1(version) ? kDescriptorSizeV1 : kDescriptorSizeV2;
}

// Byte width of a type code: 1, 2, 4 or 8.
int typeWidth(quint8 type);
// Codes 10, 11, 12 and 16 carry bit-field bytes instead of scale, transform and digits.
bool isBitFieldType(quint8 type);

inline quint16 readU16(const uchar *p) { return quint16((p[0] << 8) | p[1]); }
inline quint32 readU32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
inline quint64 readU64(const uchar *p) { return (quint64(readU32(p)) << 32) | readU32(p + 4); }
inline float readFloat(const uchar *p) { return std::bit_cast<float>(readU32(p)); }

void appendU8(QByteArray &out, quint8 value);
void appendU16(QByteArray &out, quint16 value);
void appendU32(QByteArray &out, quint32 value);
void appendFloat(QByteArray &out, float value);

// What a value of a type code decodes to; the reader's column of the type table.
enum class Decoding : quint8 { U8, S8, U16, S16, U32, S32, S64, F32, Zero };
inline constexpr int kDecodingCount = 9;
Decoding decodingOf(quint8 type);
inline double decodeValue(Decoding decoding, const uchar *p)
{
    switch (decoding) {
    case Decoding::U8: return p[0];
    case Decoding::S8: return qint8(p[0]);
    case Decoding::U16: return readU16(p);
    case Decoding::S16: return qint16(readU16(p));
    case Decoding::U32: return readU32(p);
    case Decoding::S32: return qint32(readU32(p));
    case Decoding::S64: return double(qint64(readU64(p)));
    case Decoding::F32: return readFloat(p);
    case Decoding::Zero: break;
    }
    return 0;
}

// Writes the value at p in the encoding of the type code, clamped and
// truncated toward zero for integer codes (NaN as zero bytes); codes the
// writer does not encode leave the bytes as they are.
void encodeValue(quint8 type, double value, uchar *p);

// A text field of the file as the reader sees it: stops at the first zero
// byte, bytes of 128 or more become "?".
QString readFixedText(const uchar *p, int width);
// Single-byte form of a text: code units below 128 as themselves, all others "?".
QByteArray singleByteText(const QString &text);
// Appends a fixed-width field: at most width - 1 characters, zero-padded.
void appendFixedText(QByteArray &out, const QString &text, int width);

} // namespace vl::mlg::format
