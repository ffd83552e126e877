#pragma once

// What a dashboard picture file decodes to, the way the image reader will
// decode it: an icon, cursor or GIF read by the picture header reader
// (dash/PictureHeader.h), every other format by the image reader's own
// header (its size and the pixel format it decodes into).

#include "dash/PictureHeader.h"

#include <QRect>
#include <QSize>
#include <QString>

class QImage;

namespace dashboardPicture {

using Decoded = vl::dash::DecodedPicture;

// The most a view decodes of one picture at once (at the size and pixel
// format the picture really decodes to, at least 32 bits a pixel, a GIF's
// frame at its whole canvas, before it is scaled to the size it is drawn).
inline constexpr qint64 kMaxDecodeBytes = 128LL * 1024 * 1024;

// How an image item holds a still picture: decoded at `size` as its source
// size reads (invalid for its own size, a side of 0 following the picture's
// shape), of it only the part `clip` in the pixels it decodes at (null for
// all of it), for an item of that fill mode (Image.FillMode: a picture
// fitted or cropped keeps its shape at the size, any other is only ever
// shrunk to fit within it).
struct StillLoad {
    QSize size;
    QRect clip;
    int fillMode = 0;
};

// The size a picture of its own size decodes at for that source size and
// fill mode; invalid for its own size.
QSize loadSize(QSize own, QSize wanted, int fillMode);

// The largest picture the file decodes to, and of an animation its frames.
Decoded decodedSize(const QString &file);

// The first picture of the file, decoded as an image item holds it at that
// load, in one pass over the file: nothing walks it beforehand for its size
// or its frames (a GIF's first frame is read, then scaled and cut). Null
// when the file is refused by what it decodes to (pictureRefusal past
// kMaxDecodeBytes, read through decodedSize), when the size asked for would
// hold more than that, or when it does not decode. `own`,
// where given, gets the picture's size before it is scaled. Any thread.
QImage decodeStill(const QString &file, const StillLoad &load, QSize *own = nullptr);

// The still pictures decoded so far in this process, for the tests and
// benchmarks.
qint64 stillsDecoded();

// The picture files measured so far in this process (each once per file
// and change), for the self-test and the benchmarks.
qint64 filesMeasured();

} // namespace dashboardPicture
