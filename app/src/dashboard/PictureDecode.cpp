#include "dashboard/PictureDecode.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace dashboardPicture {

namespace {

// An icon or cursor file names at most this many pictures in its
// directory (the count is 16 bits).
constexpr int kMaxIconEntries = 65535;

int bytesPerPixelOf(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return std::max(4, (depth + 7) / 8);
}

Decoded readerDecoded(QImageReader &reader)
{
    return {reader.size(), bytesPerPixelOf(reader.imageFormat())};
}

Decoded larger(const Decoded &a, const Decoded &b)
{
    if (!a.size.isValid())
        return b;
    if (!b.size.isValid())
        return a;
    return b.bytes() > a.bytes() ? b : a;
}

// An icon or cursor file by its own header, whatever its name says:
// reserved 0, type 1 or 2, at least one entry.
bool isIconFile(QFile &file)
{
    const QByteArray header = file.peek(6);
    return header.size() == 6 && header[0] == 0 && header[1] == 0 && (header[2] == 1 || header[2] == 2)
           && header[3] == 0 && qFromLittleEndian<quint16>(header.constData() + 4) > 0;
}

// The pictures an icon or cursor file holds, each measured from its own
// bytes: the directory gives a size in a byte, and may say anything of the
// PNG an entry holds.
Decoded iconDecoded(QFile &file)
{
    Decoded largest;
    if (!file.seek(0))
        return largest;
    const QByteArray header = file.read(6);
    const int count = std::min<int>(qFromLittleEndian<quint16>(header.constData() + 4), kMaxIconEntries);
    const QByteArray directory = file.read(qint64(count) * 16);
    for (int i = 0; i < directory.size() / 16; ++i) {
        const char *entry = directory.constData() + 16 * i;
        Decoded own{QSize(quint8(entry[0]) == 0 ? 256 : quint8(entry[0]), quint8(entry[1]) == 0 ? 256 : quint8(entry[1])),
                    4};
        if (file.seek(qFromLittleEndian<quint32>(entry + 12))) {
            const QByteArray start = file.read(32);
            if (start.size() >= 26 && start.startsWith("\x89PNG\r\n\x1a\n") && start.mid(12, 4) == "IHDR") {
                // A PNG entry gives its size and depth in its header chunk;
                // one of 16 bits a channel decodes at 64 bits a pixel.
                const quint32 width = qFromBigEndian<quint32>(start.constData() + 16);
                const quint32 height = qFromBigEndian<quint32>(start.constData() + 20);
                if (width > 0 && height > 0)
                    own = {QSize(int(std::min<quint32>(width, 1 << 20)), int(std::min<quint32>(height, 1 << 20))),
                           quint8(start[24]) == 16 ? 8 : 4};
            } else if (start.size() >= 12 && qFromLittleEndian<quint32>(start.constData()) >= 12) {
                // A bitmap entry is decoded at the size its own header
                // gives, its height twice over with the mask.
                const qint64 width = std::abs(qint64(qFromLittleEndian<qint32>(start.constData() + 4)));
                const qint64 height = std::abs(qint64(qFromLittleEndian<qint32>(start.constData() + 8))) / 2;
                if (width > 0 && height > 0 && width * height > qint64(own.size.width()) * own.size.height())
                    own.size = QSize(int(std::min<qint64>(width, 1 << 20)), int(std::min<qint64>(height, 1 << 20)));
            }
        }
        largest = larger(largest, own);
    }
    return largest;
}

} // namespace

Decoded decodedSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (isIconFile(file))
        return iconDecoded(file);
    QImageReader reader(&file);
    return readerDecoded(reader);
}

QString tooLargeSentence(const Decoded &decoded, qint64 maxBytes)
{
    if (!decoded.size.isValid() || decoded.bytes() <= maxBytes)
        return {};
    return QStringLiteral("This picture cannot be shown: it decodes to %1 x %2 pixels (%3 MB), more than the %4 MB "
                          "a picture may take.")
        .arg(decoded.size.width())
        .arg(decoded.size.height())
        .arg((decoded.bytes() + 999999) / 1000000)
        .arg(maxBytes / (1024 * 1024));
}

} // namespace dashboardPicture
