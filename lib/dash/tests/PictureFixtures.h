#pragma once

// Small picture files built in the test, for the header reader and the
// views: GIFs whose frames are composed on a large canvas, icons whose
// directory names many pictures.

#include <QByteArray>
#include <QPoint>
#include <QSize>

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

} // namespace pictureFixtures
