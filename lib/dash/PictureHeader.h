#pragma once

// What a dashboard picture decodes to, read from the bytes of the picture
// itself where the image reader's own answer is not what it decodes to:
//   - an icon or cursor file: the largest picture it holds, each entry
//     measured from its own header (an entry that stores a PNG from the
//     PNG, not from what the directory says of it); a directory that names
//     more than kMaxIconEntries pictures is refused unread;
//   - a GIF: the canvas every frame is composed on (its logical screen, or
//     more where a frame reaches past it) and the frames it holds, which
//     the image reader gives as the first frame's own size.
// Every other format is the image reader's to measure. The reader walks
// the bytes it is given and nothing else; a byte range of any content
// gives an answer.

#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <optional>

namespace vl::dash {

// Icons carry a handful of pictures (up to ten sizes in up to three
// depths); a directory that names more is not read.
inline constexpr int kMaxIconEntries = 128;

struct DecodedPicture {
    QSize size;            // of one frame; invalid when the reader cannot tell
    int bytesPerPixel = 4; // what a view holds a pixel in: at least 32 bits
    qint64 frames = 1;     // an animation's frames, each of the whole size
    bool animated = false; // frames read from the file itself: it may play
    int iconEntries = 0;   // the pictures an icon file's directory names
    bool interlaced = false; // decoded whole, in passes, whatever size it is drawn at
    qint64 steps = 0;      // the blocks or entries the reader stepped through (of a GIF
                           // too long to walk, as many as its bytes may hold)
    // One frame, as a still picture is held.
    qint64 bytes() const
    {
        return size.isValid() ? qint64(size.width()) * qint64(size.height()) * bytesPerPixel : 0;
    }
    qint64 pixels() const { return size.isValid() ? qint64(size.width()) * qint64(size.height()) : 0; }
    // Every frame, as a playing animation keeps them.
    qint64 allFramesBytes() const { return bytes() * std::max<qint64>(1, frames); }
};

// The picture the bytes decode to when they are an icon, a cursor or a
// GIF; nullopt for any other format.
std::optional<DecodedPicture> readPictureHeader(QByteArrayView bytes);

// Why a picture cannot be shown by what it decodes to: past maxBytes for
// one frame, or an icon of too many entries; empty when it can (or the
// reader cannot tell).
QString pictureRefusal(const DecodedPicture &decoded, qint64 maxBytes);

} // namespace vl::dash
