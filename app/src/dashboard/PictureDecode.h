#pragma once

// What a dashboard picture decodes to, read from the picture itself the
// way the image reader will decode it: its size and the pixel format it
// decodes into, and for an icon or cursor file the largest picture it holds
// (an entry that stores a PNG is measured from the PNG, not from what the
// file's directory says of it).

#include <QSize>
#include <QString>

namespace dashboardPicture {

struct Decoded {
    QSize size;            // invalid when the reader cannot tell
    int bytesPerPixel = 4; // what a view holds a pixel in: at least 32 bits
    qint64 bytes() const
    {
        return size.isValid() ? qint64(size.width()) * qint64(size.height()) * bytesPerPixel : 0;
    }
};

// The largest picture the file decodes to.
Decoded decodedSize(const QString &file);

// The sentence for a picture that decodes past the bytes a view may hold
// at once; empty when it is within them or the reader cannot tell.
QString tooLargeSentence(const Decoded &decoded, qint64 maxBytes);

} // namespace dashboardPicture
