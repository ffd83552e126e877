#include "dashboard/StillPictures.h"

#include "dashboard/PictureDecode.h"

#include <QImage>
#include <QQmlEngine>
#include <QRectF>
#include <QStringList>

#include <optional>

namespace {

constexpr auto kStillProvider = "dashpicture";

// A source's id: "<fill mode>/<width>x<height>/<x>,<y>,<width>,<height>/<file>",
// the size as the item's source size (-1 for a side not given), the part as
// its clip rectangle in whole pixels (all 0 for none), and the file's path
// as Base64 of its UTF-8 in the URL alphabet, so that no character of a
// path ("#", "?", "%", a space) is read as part of the URL.
QString idOf(const QString &file, const dashboardPicture::StillLoad &load)
{
    const QByteArray path = file.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("%1/%2x%3/%4,%5,%6,%7/%8")
        .arg(load.fillMode)
        .arg(load.size.width())
        .arg(load.size.height())
        .arg(load.clip.x())
        .arg(load.clip.y())
        .arg(load.clip.width())
        .arg(load.clip.height())
        .arg(QString::fromLatin1(path));
}

struct Shown {
    QString file;
    dashboardPicture::StillLoad load;
};

std::optional<Shown> shownOf(const QString &id)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 4)
        return std::nullopt;
    bool read = true;
    const auto number = [&read](const QString &text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        read = read && ok;
        return value;
    };
    Shown shown;
    shown.load.fillMode = number(parts[0]);
    const QStringList size = parts[1].split(QLatin1Char('x'));
    const QStringList clip = parts[2].split(QLatin1Char(','));
    if (size.size() != 2 || clip.size() != 4)
        return std::nullopt;
    shown.load.size = QSize(number(size[0]), number(size[1]));
    shown.load.clip = QRect(number(clip[0]), number(clip[1]), number(clip[2]), number(clip[3]));
    const auto path = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::Base64UrlEncoding
                                                                               | QByteArray::AbortOnBase64DecodingErrors);
    if (!read || !path)
        return std::nullopt;
    shown.file = QString::fromUtf8(*path);
    return shown;
}

} // namespace

StillPictures *StillPictures::create(QQmlEngine *engine, QJSEngine *)
{
    if (engine && !engine->imageProvider(QString::fromLatin1(kStillProvider)))
        engine->addImageProvider(QString::fromLatin1(kStillProvider), new StillPictureProvider);
    return new StillPictures(nullptr);
}

QUrl StillPictures::source(const QUrl &file, const QVariantMap &load, int fillMode) const
{
    if (!file.isLocalFile())
        return {};
    // The clip as an image item rounds its source clip rectangle.
    const dashboardPicture::StillLoad shown{.size = load.value(QStringLiteral("size")).toSize(),
                                            .clip = load.value(QStringLiteral("clip")).toRectF().toRect(),
                                            .fillMode = fillMode};
    return QUrl(QStringLiteral("image://%1/%2").arg(QString::fromLatin1(kStillProvider), idOf(file.toLocalFile(), shown)));
}

StillPictureProvider::StillPictureProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage StillPictureProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    const std::optional<Shown> shown = shownOf(id);
    QSize own;
    const QImage image = shown ? dashboardPicture::decodeStill(shown->file, shown->load, &own) : QImage();
    if (size)
        *size = own.isValid() ? own : image.size();
    return image;
}
