#pragma once

// How well one colour reads on another, for the views: the singleton
// ColorContrast of Velmora.App 1.0. The contrast ratio of two colours from
// their relative luminance, and the shade of a colour that reaches a ratio
// on a background: it made opaque where that is enough, else the nearest
// shade toward black or white, whichever stands out more from the
// background, in whole steps of 1/255 as it is drawn. A dial on its alarm
// face asks this for its needle, value, title, ticks and zones; a page of
// hundreds of dials asks it at once when a live value crosses a limit.

#include <QColor>
#include <QObject>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

class ColorContrast : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ColorContrast)
    QML_SINGLETON

public:
    using QObject::QObject;

    // The relative luminance of the colour's red, green and blue, its alpha
    // aside.
    Q_INVOKABLE static double luminance(const QColor &color)
    {
        const auto channel = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    }

    // From 1 (equal) to 21 (black on white).
    Q_INVOKABLE static double ratio(const QColor &a, const QColor &b)
    {
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    Q_INVOKABLE static QColor readableOn(const QColor &foreground, const QColor &background, double wanted)
    {
        const QColor fg = QColor::fromRgbF(foreground.redF(), foreground.greenF(), foreground.blueF(), 1);
        if (ratio(fg, background) >= wanted)
            return fg;
        const double lb = luminance(background);
        const bool towardWhite = 1.05 / (lb + 0.05) >= (lb + 0.05) / 0.05;
        const auto step = [](double v) { return std::floor(v * 255 + 0.5) / 255; };
        const double r = fg.redF();
        const double g = fg.greenF();
        const double b = fg.blueF();
        const auto mix = [&](double t) {
            return towardWhite ? QColor::fromRgbF(step(r + (1 - r) * t), step(g + (1 - g) * t), step(b + (1 - b) * t), 1)
                               : QColor::fromRgbF(step(r * (1 - t)), step(g * (1 - t)), step(b * (1 - t)), 1);
        };
        double low = 0;
        double high = 1;
        for (int i = 0; i < 16; ++i) {
            const double middle = (low + high) / 2;
            if (ratio(mix(middle), background) >= wanted)
                high = middle;
            else
                low = middle;
        }
        return mix(high);
    }
};
