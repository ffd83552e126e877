#pragma once

// The drawing of one composite channel over a time window: its level line
// and the stretches during which it is high, in item coordinates. Entries
// that fall into one pixel column are drawn together, so the number of
// points stays a small multiple of the width however many entries the
// frame holds; where level changes are a pixel or more apart, every change
// is drawn where it happened.

#include "toothlog/CompositeEntry.h"

#include <QList>
#include <QPointF>
#include <QRectF>

struct LaneGeometry {
    double rangeStart = 0;  // microseconds after the first entry, at x = 0
    double visibleSpan = 1; // microseconds across the width
    double width = 0;
    double highY = 0;
    double lowY = 0;
};

struct LaneTrace {
    QList<QPointF> line;
    // Pairs of x: left and right end of each high stretch, in order.
    QList<double> highSpans;
};

LaneTrace buildLaneTrace(const QList<vl::toothlog::CompositeEntry> &entries, unsigned bit,
                         const LaneGeometry &geometry);

// The level line as filled rectangles of the given line width: the line is
// made only of level and upright pieces, and rectangles paint far faster
// than a stroked line that crosses itself thousands of times. Upright pieces
// in neighbouring pixel columns, and the level pieces between them, become
// one rectangle.
QList<QRectF> laneStrokes(const QList<QPointF> &line, double lineWidth);
