#pragma once

// What a dashboard picture file decodes to, the way the image reader will
// decode it: an icon, cursor or GIF read by the picture header reader
// (dash/PictureHeader.h), every other format by the image reader's own
// header (its size and the pixel format it decodes into).

#include "dash/PictureHeader.h"

#include <QString>

namespace dashboardPicture {

using Decoded = vl::dash::DecodedPicture;

// The largest picture the file decodes to, and of an animation its frames.
Decoded decodedSize(const QString &file);

// The picture files measured so far in this process (each once per file
// and change), for the self-test and the benchmarks.
qint64 filesMeasured();

} // namespace dashboardPicture
