#pragma once

// Colour maps of the heat-coloured tables: the ".map" file parser, the
// built-in "Classic" map, the resource maps at ":/heatmaps", the easing
// curves and the gradient lookup.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vl::tableops {

struct ColormapStop {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const ColormapStop &, const ColormapStop &) = default;
};

struct Colormap {
    QString name;
    std::vector<ColormapStop> stops;
};

enum class ColormapEasing {
    Linear = 0,
    Logarithmic = 1,
    Exponential = 2,
    Sine = 3,
    Cosine = 4,
    SineIn = 5,
    SineOut = 6,
    Quadratic = 7,
    SquareRoot = 8,
};

// One stop per line: red, green, blue; nothing when no line gives a stop.
std::optional<std::vector<ColormapStop>> parseColormap(const QByteArray &bytes);

Colormap classicColormap();

// "Classic" first, then the resource maps sorted by name and path.
std::vector<Colormap> loadColormaps();

// The easing kind of a setting text; Quadratic for an unknown text.
ColormapEasing easingFromName(const QString &name);

double ease(ColormapEasing kind, double t);

ColormapStop colormapColor(const Colormap &map, double t);

} // namespace vl::tableops
