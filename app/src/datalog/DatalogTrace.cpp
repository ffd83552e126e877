#include "datalog/DatalogTrace.h"

#include <map>

QVariantList DatalogTrace::pointMaps(const QList<Point> &points)
{
    static const QString xKey = QStringLiteral("x");
    static const QString yKey = QStringLiteral("y");
    static const QVariantMap gapMap{{QStringLiteral("gap"), true}};
    QVariantList maps;
    maps.reserve(points.size());
    for (const Point &point : points) {
        if (point.gap) {
            maps.append(gapMap);
            continue;
        }
        // Built in key order, so that no key is compared.
        std::map<QString, QVariant> entry;
        entry.emplace_hint(entry.end(), xKey, point.x);
        entry.emplace_hint(entry.end(), yKey, point.y);
        maps.append(QVariantMap(std::move(entry)));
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
