#include "dashboard/GaugeFaces.h"

#include <QColor>
#include <QCryptographicHash>
#include <QFont>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QVariantList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <numbers>

namespace {

constexpr auto kProvider = "gaugeface";
// Looks kept for the provider: far more than the pages of a layout show,
// each a few hundred bytes. The oldest goes first; a source is always asked
// for again just before an image item loads it.
constexpr qsizetype kLooksKept = 8192;
// The longest side of a picture, in device pixels: a face larger than that
// is left out rather than allocated.
constexpr double kLongestSide = 16384;

struct Look {
    QVariantMap members;
    bool painted = false;
    // The ids of the lit looks made from this one as the calm look, by the
    // colour of their alarm face.
    QHash<QRgb, QString> lit;
};

struct LookTable {
    QMutex lock;
    QHash<QString, Look> looks;
    std::deque<QString> order;
};

std::atomic<int> paintsSoFar{0};

LookTable &table()
{
    static LookTable looks;
    return looks;
}

// The look with its colours as text, so that equal looks give equal keys.
QVariant canonical(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>().name(QColor::HexArgb);
    if (value.metaType().id() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = canonical(*it);
        return map;
    }
    if (value.canConvert<QVariantList>() && value.metaType().id() != QMetaType::QString) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = canonical(item);
        return list;
    }
    return value;
}

QColor colourFromText(const QVariant &value)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return {};
    return QColor::fromString(text);
}

// The path of a canvas arc: from the start angle toward the end one,
// clockwise on screen unless anticlockwise; a whole turn where the two lie
// a turn or more apart in the arc's own direction, else the part of a turn
// between them.
QPainterPath arcPath(QPointF centre, double radius, double start, double end, bool anticlockwise)
{
    constexpr double turn = 2 * std::numbers::pi;
    const double apart = anticlockwise ? start - end : end - start;
    double sweep = apart >= turn ? turn : std::fmod(apart, turn);
    if (sweep < 0)
        sweep += turn;
    if (anticlockwise)
        sweep = -sweep;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const double toDegrees = 180 / std::numbers::pi;
    // The painter counts angles anticlockwise on screen.
    QPainterPath path;
    path.arcMoveTo(box, -start * toDegrees);
    path.arcTo(box, -start * toDegrees, -sweep * toDegrees);
    return path;
}

void strokeArc(QPainter &painter, QPointF centre, double radius, double start, double end, bool anticlockwise,
               double width, const QColor &colour)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(arcPath(centre, radius, start, end, anticlockwise), pen);
}

} // namespace

GaugeFaces *GaugeFaces::create(QQmlEngine *engine, QJSEngine *)
{
    if (engine && !engine->imageProvider(QString::fromLatin1(kProvider)))
        engine->addImageProvider(QString::fromLatin1(kProvider), new GaugeFaceProvider);
    return new GaugeFaces(nullptr);
}

QString GaugeFaces::source(const QVariantMap &look) const
{
    const QVariantMap members = canonical(look).toMap();
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(members)).toJson(QJsonDocument::Compact);
    const QString id = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
    LookTable &looks = table();
    QMutexLocker locked(&looks.lock);
    if (!looks.looks.contains(id)) {
        looks.looks.insert(id, Look{members, false});
        looks.order.push_back(id);
        while (qsizetype(looks.order.size()) > kLooksKept) {
            looks.looks.remove(looks.order.front());
            looks.order.pop_front();
        }
    }
    return QStringLiteral("image://%1/%2").arg(QString::fromLatin1(kProvider), id);
}

QString GaugeFaces::litSourceOf(const QString &calmSource, const QColor &litFace) const
{
    const QString calm = calmSource.section(QLatin1Char('/'), -1);
    LookTable &looks = table();
    QMutexLocker locked(&looks.lock);
    const auto it = looks.looks.constFind(calm);
    if (it == looks.looks.constEnd())
        return {};
    const QString lit = it->lit.value(litFace.rgba());
    // A lit look that has gone from the table since is made again.
    if (lit.isEmpty() || !looks.looks.contains(lit))
        return {};
    return QStringLiteral("image://%1/%2").arg(QString::fromLatin1(kProvider), lit);
}

void GaugeFaces::keepLitSource(const QString &calmSource, const QColor &litFace, const QString &litSource)
{
    const QString calm = calmSource.section(QLatin1Char('/'), -1);
    LookTable &looks = table();
    QMutexLocker locked(&looks.lock);
    const auto it = looks.looks.find(calm);
    if (it != looks.looks.end())
        it->lit.insert(litFace.rgba(), litSource.section(QLatin1Char('/'), -1));
}

bool GaugeFaces::painted(const QString &source) const
{
    const QString id = source.section(QLatin1Char('/'), -1);
    LookTable &looks = table();
    QMutexLocker locked(&looks.lock);
    const auto it = looks.looks.constFind(id);
    return it != looks.looks.constEnd() && it->painted;
}

QImage GaugeFaces::paint(const QVariantMap &look)
{
    const double dpr = std::clamp(look.value(QStringLiteral("dpr"), 1.0).toDouble(), 1.0, 8.0);
    double width = std::max(0.0, look.value(QStringLiteral("w")).toDouble());
    double height = std::max(0.0, look.value(QStringLiteral("h")).toDouble());
    if (!(width * dpr <= kLongestSide) || !(height * dpr <= kLongestSide))
        width = height = 0;
    // A picture of one pixel at least, so that the item shows it as loaded.
    QImage image(std::max(1, int(std::ceil(width * dpr))), std::max(1, int(std::ceil(height * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    const double r = std::min(width, height) / 2 - 8;
    if (!(r > 0))
        return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPointF centre(width / 2, height / 2);

    const QColor face = colourFromText(look.value(QStringLiteral("face")));
    if (face.isValid()) {
        // A disc with a border of 2 inside its edge.
        QPainterPath disc;
        disc.addEllipse(centre, r - 1, r - 1);
        painter.fillPath(disc, face);
        painter.strokePath(disc, QPen(colourFromText(look.value(QStringLiteral("border"))), 2));
    }
    const QColor lit = colourFromText(look.value(QStringLiteral("lit")));
    if (lit.isValid()) {
        QPainterPath disc;
        disc.addEllipse(centre, r, r);
        painter.fillPath(disc, lit);
    }

    const double start = look.value(QStringLiteral("start")).toDouble();
    const double end = look.value(QStringLiteral("end")).toDouble();
    const bool anticlockwise = look.value(QStringLiteral("ccw")).toBool();
    const double w = std::max(2.0, 0.09 * r);
    strokeArc(painter, centre, r, start, end, anticlockwise, w, colourFromText(look.value(QStringLiteral("arc"))));

    const QVariantList zones = look.value(QStringLiteral("zones")).toList();
    for (const QVariant &zone : zones) {
        const QVariantList span = zone.toList();
        if (span.size() < 4)
            continue;
        const double from = span.at(0).toDouble();
        const double to = span.at(1).toDouble();
        const QColor edge = colourFromText(span.at(3));
        if (edge.isValid())
            strokeArc(painter, centre, 0.85 * r, from, to, anticlockwise, 0.08 * r + 4, edge);
        strokeArc(painter, centre, 0.85 * r, from, to, anticlockwise, 0.08 * r, colourFromText(span.at(2)));
    }

    if (!look.value(QStringLiteral("ticks")).toBool())
        return image;
    const QColor tick = colourFromText(look.value(QStringLiteral("tick")));
    const int majors = std::clamp(look.value(QStringLiteral("majors")).toInt(), 1, 100);
    const int minors = std::clamp(look.value(QStringLiteral("minors")).toInt(), 0, 20);
    const QVariantList labels = look.value(QStringLiteral("labels")).toList();
    const int total = majors * (minors + 1);
    const double outer = r - w / 2 - 1;
    QFont font;
    font.setFamilies({QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, int(std::trunc(std::max(7.0, 0.11 * r)))));
    painter.setFont(font);
    for (int i = 0; i <= total; ++i) {
        const double t = double(i) / total;
        const double a = start + (end - start) * t;
        const bool major = i % (minors + 1) == 0;
        const double inner = r - w / 2 - (major ? 0.14 : 0.07) * r;
        const QPointF direction(std::cos(a), std::sin(a));
        QPen pen(tick, major ? 1.6 : 0.8);
        pen.setCapStyle(Qt::FlatCap);
        painter.setOpacity(major ? 0.9 : 0.5);
        painter.setPen(pen);
        painter.drawLine(centre + inner * direction, centre + outer * direction);
        painter.setOpacity(1);
        const int label = i / (minors + 1);
        if (major && label < labels.size()) {
            // Centred on its point, across and up and down.
            const QPointF at = centre + (inner - 0.12 * r) * direction;
            const double room = 4 * font.pixelSize() + 8;
            painter.setPen(tick);
            painter.drawText(QRectF(at.x() - room, at.y() - room, 2 * room, 2 * room), Qt::AlignCenter,
                             labels.at(label).toString());
        }
    }
    return image;
}

int GaugeFaces::paints()
{
    return paintsSoFar;
}

GaugeFaceProvider::GaugeFaceProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage GaugeFaceProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    QVariantMap members;
    {
        LookTable &looks = table();
        QMutexLocker locked(&looks.lock);
        const auto it = looks.looks.find(id);
        if (it == looks.looks.end())
            return {};
        it->painted = true;
        members = it->members;
    }
    const QImage image = GaugeFaces::paint(members);
    ++paintsSoFar;
    if (size)
        *size = image.size();
    return image;
}
