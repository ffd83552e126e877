#include "dashboard/PictureDecode.h"

#include "base/FileKey.h"

#include <QCache>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace dashboardPicture {

namespace {

int bytesPerPixelOf(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return std::max(4, (depth + 7) / 8);
}

// A PNG says in its header chunk whether it is interlaced: then it is
// decoded whole, pass by pass, at whatever size it is drawn.
bool isInterlacedPng(QFile &file)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(29);
    return head.size() == 29 && head.startsWith("\x89PNG\r\n\x1a\n") && head.sliced(12, 4) == "IHDR"
           && head.at(28) == 1;
}

Decoded measured(QFile &file, qint64 size)
{
    // The header reader walks the file's bytes where they lie.
    if (const uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        const std::optional<Decoded> read = vl::dash::readPictureHeader(
            QByteArrayView(reinterpret_cast<const char *>(mapped), qsizetype(size)));
        file.unmap(const_cast<uchar *>(mapped));
        if (read)
            return *read;
    }
    Decoded decoded;
    decoded.interlaced = isInterlacedPng(file);
    file.seek(0);
    QImageReader reader(&file);
    decoded.size = reader.size();
    decoded.bytesPerPixel = bytesPerPixelOf(reader.imageFormat());
    return decoded;
}

// Every picture the program measured lately, each once per file and change.
constexpr int kRemembered = 4096;

struct Measured {
    QMutex lock;
    QCache<QString, Decoded> pictures{kRemembered};
};

std::atomic<qint64> measuredFiles{0};
std::atomic<qint64> decodedStills{0};

Measured &remembered()
{
    static Measured measuredPictures;
    return measuredPictures;
}

} // namespace

Decoded decodedSize(const QString &path)
{
    const QString key = vl::fileKeyOf(path);
    if (key.isEmpty())
        return {}; // missing, or no file: nothing a picture decodes to
    Measured &cache = remembered();
    {
        const QMutexLocker locked(&cache.lock);
        if (const Decoded *known = cache.pictures.object(key))
            return *known;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Remembered under the file it read, as it was when opened.
    const bool same = vl::fileKeyOf(path, file.handle()) == key;
    const Decoded decoded = measured(file, file.size());
    ++measuredFiles;
    if (same) {
        const QMutexLocker locked(&cache.lock);
        cache.pictures.insert(key, new Decoded(decoded));
    }
    return decoded;
}

QSize loadSize(QSize own, QSize wanted, int fillMode)
{
    constexpr int kFit = 1;
    constexpr int kCrop = 2;
    if ((wanted.width() <= 0 && wanted.height() <= 0) || own.isEmpty())
        return {};
    const bool keepsShape = fillMode == kFit || fillMode == kCrop;
    // The scale of each side asked for: fitted or cropped, the one that
    // covers; any other shrinks to fit within the sides, never grows.
    double scale = 0;
    if (wanted.width() > 0 && (keepsShape || wanted.width() < own.width()))
        scale = double(wanted.width()) / own.width();
    if (wanted.height() > 0 && (keepsShape || wanted.height() < own.height())) {
        const double down = double(wanted.height()) / own.height();
        if (scale == 0 || (keepsShape ? down > scale : down < scale))
            scale = down;
    }
    if (!(scale > 0))
        return {};
    return QSize(qRound(own.width() * scale), qRound(own.height() * scale));
}

namespace {

// A picture decoded with an alpha channel none of whose pixels it uses is
// held as opaque, so that it is drawn without blending.
void dropUnusedAlpha(QImage &image)
{
    const QImage::Format format = image.format();
    QImage::Format opaque = QImage::Format_Invalid;
    if (format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied)
        opaque = QImage::Format_RGB32;
    else if (format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied)
        opaque = QImage::Format_RGBX8888;
    if (opaque == QImage::Format_Invalid)
        return;
    const bool byteOrder = opaque == QImage::Format_RGBX8888;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar alpha = byteOrder ? line[4 * x + 3] : uchar(qAlpha(reinterpret_cast<const QRgb *>(line)[x]));
            if (alpha != 0xff)
                return;
        }
    }
    image.reinterpretAsFormat(opaque);
}

// Whether a picture scaled to that size stays within the decode bound, at
// 32 bits a pixel.
bool withinBound(QSize scaled)
{
    return !scaled.isValid() || qint64(scaled.width()) * qint64(scaled.height()) * 4 <= kMaxDecodeBytes;
}

} // namespace

QImage decodeStill(const QString &path, const StillLoad &load, QSize *own)
{
    if (own)
        *own = QSize();
    if (!vl::dash::pictureRefusal(decodedSize(path), kMaxDecodeBytes).isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setAllocationLimit(int(kMaxDecodeBytes / (1024 * 1024)));
    ++decodedStills;
    QImage image;
    if (reader.format() == "gif") {
        // The image reader tells a GIF's size only by walking all of it:
        // its first frame is read at its own size, then scaled and cut as
        // the reader does for a format that cannot scale as it decodes.
        image = reader.read();
        const QSize natural = image.size();
        const QSize scaled = loadSize(natural, load.size, load.fillMode);
        if (!withinBound(scaled))
            return {};
        if (scaled.isValid() && !image.isNull())
            image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!load.clip.isNull() && !image.isNull())
            image = image.copy(load.clip);
        if (own)
            *own = natural;
    } else {
        const QSize natural = reader.size();
        const QSize scaled = loadSize(natural, load.size, load.fillMode);
        if (!withinBound(scaled))
            return {};
        if (scaled.isValid())
            reader.setScaledSize(scaled);
        if (!load.clip.isNull())
            reader.setScaledClipRect(load.clip);
        image = reader.read();
        if (own)
            *own = natural.isValid() ? natural : image.size();
    }
    if (!image.isNull())
        dropUnusedAlpha(image);
    return image;
}

qint64 stillsDecoded()
{
    return decodedStills.load();
}

qint64 filesMeasured()
{
    return measuredFiles.load();
}

} // namespace dashboardPicture
