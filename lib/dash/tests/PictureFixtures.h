#pragma once

// Small picture files built in the test, for the header reader and the
// views: GIFs whose frames are composed on a large canvas or whose header
// holds a long comment, icons whose directory names many pictures,
// interlaced PNGs.

#include <QByteArray>
#include <QPoint>
#include <QSize>

#include <array>

namespace pictureFixtures {

inline void appendLe16(QByteArray &bytes, int value)
{
    bytes += char(value & 0xff);
    bytes += char((value >> 8) & 0xff);
}

inline void appendLe32(QByteArray &bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
}

// A GIF whose logical screen is screen, holding frames of one pixel each,
// the first at first and every later one a step further (wrapping inside
// the screen), each after a delay of 0.1 s; 23 bytes a frame.
inline QByteArray onePixelFramesGif(QSize screen, int frames, QPoint first = {0, 0}, QPoint step = {0, 0})
{
    QByteArray gif("GIF89a");
    appendLe16(gif, screen.width());
    appendLe16(gif, screen.height());
    gif += QByteArray("\x80\0\0", 3);              // a global table of two colours
    gif += QByteArray("\0\0\0\xff\xff\xff", 6);    // black and white
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x21\xf9\x04\0\x0a\0\0\0", 8); // a delay of 0.1 s
        gif += char(0x2c);
        const int x = first.x() + i * step.x();
        const int y = first.y() + i * step.y();
        appendLe16(gif, screen.width() > 0 ? x % screen.width() : x);
        appendLe16(gif, screen.height() > 0 ? y % screen.height() : y);
        appendLe16(gif, 1);
        appendLe16(gif, 1);
        gif += char(0);                                 // no table of its own
        gif += QByteArray("\x02\x02\x44\x01\0", 5);     // one pixel of colour 0
    }
    gif += char(0x3b);
    return gif;
}

// An icon whose directory names count pictures of 16 x 16, each a bitmap
// entry the directory points at (all the same one).
inline QByteArray iconOfEntries(int count)
{
    QByteArray icon("\0\0\1\0", 4);
    appendLe16(icon, count);
    const quint32 image = 6 + 16 * quint32(count);
    for (int i = 0; i < count; ++i) {
        icon += QByteArray("\x10\x10\0\0\1\0\x20\0", 8);
        appendLe32(icon, 40 + 16 * 16 * 4 + 16 * 4);
        appendLe32(icon, image);
    }
    // The bitmap: its header, 16 x 32 (with the mask), 32 bits, then the
    // pixels and the mask.
    appendLe32(icon, 40);
    appendLe32(icon, 16);
    appendLe32(icon, 32);
    appendLe16(icon, 1);
    appendLe16(icon, 32);
    icon += QByteArray(24, '\0');
    icon += QByteArray(16 * 16 * 4, '\x7f');
    icon += QByteArray(16 * 4, '\0');
    return icon;
}

// A GIF of a 16 x 16 screen whose one frame follows a comment of blocks
// one-byte blocks: two bytes a block, which compress to almost nothing.
inline QByteArray longCommentGif(qsizetype blocks)
{
    QByteArray gif("GIF89a\x10\0\x10\0\x80\0\0", 13); // 16 x 16, a global table of two colours
    gif += QByteArray("\0\0\0\xff\xff\xff", 6);
    gif += QByteArray("\x21\xfe", 2);
    QByteArray comment(2 * blocks, 'c');
    for (qsizetype i = 0; i < blocks; ++i)
        comment[2 * i] = 1;
    gif += comment;
    gif += char(0);
    gif += QByteArray("\x2c\0\0\0\0\x10\0\x10\0\0\x02\x02\x44\x01\0", 15); // one frame of 16 x 16
    gif += char(0x3b);
    return gif;
}

inline void appendBe32(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xff);
}

inline quint32 crc32Of(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

inline void appendPngChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    appendBe32(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    appendBe32(png, crc32Of(typed));
}

// An interlaced PNG of RGB of one colour (0xRRGGBB), the pixel at mark
// black, at 8 or 16 bits a channel.
inline QByteArray interlacedPng(QSize size, quint32 colour, QPoint mark = {0, 0}, bool deep = false)
{
    QByteArray header;
    appendBe32(header, quint32(size.width()));
    appendBe32(header, quint32(size.height()));
    header += char(deep ? 16 : 8);
    header += QByteArray("\x02\x00\x00\x01", 4); // RGB, interlaced
    // The seven passes, each row its filter byte (none) and its pixels.
    static constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    QByteArray raw;
    for (int pass = 0; pass < 7; ++pass) {
        for (int y = kStart[pass][1]; y < size.height(); y += kStep[pass][1]) {
            if (kStart[pass][0] >= size.width())
                break;
            raw += char(0);
            for (int x = kStart[pass][0]; x < size.width(); x += kStep[pass][0]) {
                const quint32 pixel = QPoint(x, y) == mark ? 0 : colour;
                for (const int shift : {16, 8, 0}) {
                    const char channel = char((pixel >> shift) & 0xff);
                    raw += channel;
                    if (deep)
                        raw += channel;
                }
            }
        }
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", qCompress(raw, 9).mid(4)); // the zlib stream without its length
    appendPngChunk(png, "IEND", {});
    return png;
}

} // namespace pictureFixtures
