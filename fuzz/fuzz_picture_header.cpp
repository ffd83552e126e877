// Dashboard pictures as the picture header reader measures them: any bytes
// (an icon, a cursor, a GIF or anything else) give an answer within the
// sides a header may claim, and a sentence when it cannot be shown. And as
// the program measures a picture file, remembered once per file and change:
// the bytes written to a file give what the reader gives for them, asked
// again they give the same, and rewritten with one byte more what the
// reader gives for those. And as a view decodes a picture file once, at
// its own size, fitted to a small box and only a part of it: never past the
// decode bound, and never larger than the part asked for.

#include "FuzzInput.h"

#include "dash/PictureHeader.h"
#include "dashboard/PictureDecode.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

bool same(const vl::dash::DecodedPicture &a, const vl::dash::DecodedPicture &b)
{
    return a.size == b.size && a.bytesPerPixel == b.bytesPerPixel && a.frames == b.frames && a.animated == b.animated
           && a.iconEntries == b.iconEntries && a.interlaced == b.interlaced && a.steps == b.steps;
}

bool written(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's answer, twice: the second from what was remembered.
void measureFile(const QString &path, const QByteArray &bytes)
{
    if (!written(path, bytes))
        return;
    const dashboardPicture::Decoded first = dashboardPicture::decodedSize(path);
    if (!same(first, dashboardPicture::decodedSize(path)))
        std::abort();
    if (const std::optional<vl::dash::DecodedPicture> read = vl::dash::readPictureHeader(bytes);
        read && !same(*read, first))
        std::abort();
}

// The most pixels an input is decoded at, so that a header that claims a
// large picture over a few bytes does not hold up the run.
constexpr qint64 kMostDecodedPixels = qint64(1) << 20;

void decodeFile(const QString &path)
{
    const dashboardPicture::Decoded measured = dashboardPicture::decodedSize(path);
    if (measured.pixels() > kMostDecodedPixels)
        return;
    QSize own;
    const QImage whole = dashboardPicture::decodeStill(path, {}, &own);
    if (!whole.isNull() && whole.sizeInBytes() > dashboardPicture::kMaxDecodeBytes)
        std::abort();
    const QImage fitted = dashboardPicture::decodeStill(path, {.size = QSize(12, 0), .clip = {}, .fillMode = 1});
    if (!fitted.isNull() && fitted.sizeInBytes() > dashboardPicture::kMaxDecodeBytes)
        std::abort();
    const QRect part(1, 1, 3, 2);
    const QImage cut = dashboardPicture::decodeStill(path, {.size = {}, .clip = part, .fillMode = 6});
    if (!cut.isNull() && (cut.width() > part.width() || cut.height() > part.height()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const std::optional<vl::dash::DecodedPicture> decoded = vl::dash::readPictureHeader(bytes);
    if (decoded) {
        if (decoded->size.width() > (1 << 20) || decoded->size.height() > (1 << 20) || decoded->frames < 1
            || decoded->allFramesBytes() < decoded->bytes() || decoded->steps < 0)
            std::abort();
        vl::dash::pictureRefusal(*decoded, 128LL * 1024 * 1024);
    }
    // A file of its own for every input: one rewritten in place within the
    // file system's clock tick keeps its time.
    static QTemporaryDir dir;
    static qint64 inputs = 0;
    if (!dir.isValid())
        return 0;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("picture-%1").arg(++inputs));
    measureFile(path, bytes);
    decodeFile(path);
    measureFile(path, bytes + '\0'); // another size: read again
    QFile::remove(path);
    return 0;
}
