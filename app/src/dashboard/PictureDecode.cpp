#include "dashboard/PictureDecode.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace dashboardPicture {

namespace {

int bytesPerPixelOf(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return std::max(4, (depth + 7) / 8);
}

} // namespace

Decoded decodedSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The header reader walks the file's bytes where they lie.
    const qint64 size = file.size();
    if (const uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        const std::optional<Decoded> read = vl::dash::readPictureHeader(
            QByteArrayView(reinterpret_cast<const char *>(mapped), qsizetype(size)));
        file.unmap(const_cast<uchar *>(mapped));
        if (read)
            return *read;
    }
    QImageReader reader(&file);
    return {reader.size(), bytesPerPixelOf(reader.imageFormat())};
}

} // namespace dashboardPicture
