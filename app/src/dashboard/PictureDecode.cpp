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

qint64 filesMeasured()
{
    return measuredFiles.load();
}

} // namespace dashboardPicture
