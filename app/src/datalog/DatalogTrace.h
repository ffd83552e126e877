#pragma once

// One trace of a datalog graph reduced to the graph's pixel columns, as the
// datalog controller hands it to a painter: the trace record of graphData
// without its points, and the points in a compact form.

#include <QList>
#include <QVariantList>
#include <QVariantMap>

struct DatalogTrace {
    // A position in the window (x) and in the axis range (y), or a gap that
    // breaks the line before the next point.
    struct Point {
        double x = 0;
        double y = 0;
        bool gap = false;
    };

    QVariantMap record;
    QList<Point> points;

    // The points as graphData lists them: maps with "x" and "y", and a map
    // with "gap" true for each gap. An earlier such list that no one else
    // holds any more lends its storage and its maps.
    static QVariantList pointMaps(const QList<Point> &points, QVariantList earlier = {});
    // Point maps as graphData lists them, compact.
    static QList<Point> fromPointMaps(const QVariantList &maps);
};
