#include "datalog/DatalogTrace.h"

#include <iterator>
#include <map>

namespace {

const QString &xKey()
{
    static const QString key = QStringLiteral("x");
    return key;
}

const QString &yKey()
{
    static const QString key = QStringLiteral("y");
    return key;
}

QVariantMap gapMap()
{
    static const QVariantMap map{{QStringLiteral("gap"), true}};
    return map;
}

QVariantMap pointMap(const DatalogTrace::Point &point)
{
    // Built in key order, so that no key is compared.
    std::map<QString, QVariant> entry;
    entry.emplace_hint(entry.end(), xKey(), point.x);
    entry.emplace_hint(entry.end(), yKey(), point.y);
    return QVariantMap(std::move(entry));
}

// Writes a point into a map that an earlier list gave it, where the map is
// held by that list alone and has the keys of a point; false otherwise.
bool overwritePoint(QVariant &slot, const DatalogTrace::Point &point)
{
    if (slot.typeId() != QMetaType::QVariantMap)
        return false;
    auto *map = static_cast<QVariantMap *>(slot.data());
    if (!map->isDetached() || map->size() != 2)
        return false;
    auto entry = map->begin();
    if (entry.key() != xKey() || std::next(entry).key() != yKey())
        return false;
    entry.value() = point.x;
    std::next(entry).value() = point.y;
    return true;
}

} // namespace

QVariantList DatalogTrace::pointMaps(const QList<Point> &points, QVariantList earlier)
{
    // A list held by no one else is written over: most of its maps take the
    // new points in place, without a map built or freed.
    QVariantList maps = earlier.isDetached() ? std::move(earlier) : QVariantList();
    if (maps.size() > points.size())
        maps.resize(points.size());
    maps.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const Point &point = points[i];
        if (i < maps.size()) {
            if (point.gap)
                maps[i] = gapMap();
            else if (!overwritePoint(maps[i], point))
                maps[i] = pointMap(point);
        } else {
            maps.append(point.gap ? gapMap() : pointMap(point));
        }
    }
    return maps;
}

QList<DatalogTrace::Point> DatalogTrace::fromPointMaps(const QVariantList &maps)
{
    static const QString gapKey = QStringLiteral("gap");
    static const QString xKey = QStringLiteral("x");
    static const QString yKey = QStringLiteral("y");
    QList<Point> points;
    points.reserve(maps.size());
    for (const QVariant &entry : maps) {
        const QVariantMap point = entry.toMap();
        if (point.value(gapKey).toBool())
            points.append({0, 0, true});
        else
            points.append({point.value(xKey).toDouble(), point.value(yKey).toDouble(), false});
    }
    return points;
}
