#pragma once

// Straight strokes of one colour that run nearly vertically, rasterised
// column by column: each stroke's antialiased coverage is accumulated per
// pixel the way separate strokes blend over one another, and the sum is
// drawn as one image. A dense trace is mostly such strokes (a pixel column's
// lowest and highest record and the joins between columns), each as tall as
// the plot and one or two pixels wide, which the general stroker works
// through one scan line at a time; here a stroke costs a few multiplications
// per pixel. The picture is the one the painter gives for flat-capped solid
// lines of the same width, to a few steps of rounding.
//
// Device pixel coordinates throughout; one instance per target and thread.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>

#include <vector>

class QPainter;

class SteepStrokes
{
public:
    explicit SteepStrokes(QSize pixels);

    // Whether a stroke from a to b is steep and tall enough to be drawn here
    // rather than by the painter.
    static bool takes(const QPointF &a, const QPointF &b);

    // Adds a flat-capped stroke of a width (device pixels) from a to b.
    void add(const QPointF &a, const QPointF &b, double width);

    // Draws the strokes added since the last draw in a colour over what the
    // painter holds, at the device origin and under the painter's clip, and
    // starts anew.
    void draw(QPainter &painter, const QColor &color);

private:
    // A stroke between its top and bottom: its centre's x at the top, how
    // far the centre moves per row and half its width along a row.
    struct Stroke {
        double top = 0;
        double bottom = 0;
        double x = 0;
        double slope = 0;
        double half = 0;
        double centreAt(double y) const { return x + (y - top) * slope; }
        // The share of a pixel of a column that a row through the centre covers.
        double coverage(int column, double centre) const;
    };

    void touch(int column, int firstRow, int endRow);
    void coverRow(const Stroke &stroke, int row);
    void coverRows(const Stroke &stroke, int column, int firstRow, int endRow);

    int m_width = 0;
    int m_height = 0;
    // Per pixel, column by column: the share of the background that the
    // strokes so far leave showing (1 untouched).
    std::vector<float> m_clear;
    // The touched rectangle, empty when left > right.
    int m_left = 0;
    int m_right = -1;
    int m_top = 0;
    int m_bottom = -1;
    QImage m_layer;
};
