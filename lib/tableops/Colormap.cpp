/*
 * Reads colour maps and turns positions from 0 to 1 into colours. loadColormaps puts the built-in
 * map first and adds each resource map that can be read and that parseColormap accepts. A colour
 * lookup bends the position with ease and then has colormapColor blend the two neighbouring stops.
 * The only state kept between calls is constant data built on first use.
 */
#include "tableops/Colormap.h"

#include "base/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl::tableops {

namespace {

// A map file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kColormapReadLimit = 256 * 1024;

int clampChannel(int value) { return std::clamp(value, 0, 255); }

const QHash<QString, ColormapEasing> &easingNames()
{
    static const QHash<QString, ColormapEasing> names{
        {QStringLiteral("Linear"), ColormapEasing::Linear},
        {QStringLiteral("Logarithmic"), ColormapEasing::Logarithmic},
        {QStringLiteral("Exponential"), ColormapEasing::Exponential},
        {QStringLiteral("Sine"), ColormapEasing::Sine},
        {QStringLiteral("Cosine"), ColormapEasing::Cosine},
        {QStringLiteral("SineIn"), ColormapEasing::SineIn},
        {QStringLiteral("SineOut"), ColormapEasing::SineOut},
        {QStringLiteral("Quadratic"), ColormapEasing::Quadratic},
        {QStringLiteral("SquareRoot"), ColormapEasing::SquareRoot},
    };
    return names;
}

} // namespace

// A line without three leading integers is skipped rather than failing the whole text, and further
// parts are ignored: "12, 300 -5 x" gives {12, 255, 0}.
std::optional<std::vector<ColormapStop>> parseColormap(const QByteArray &bytes)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    std::vector<ColormapStop> stops;
    for (const QByteArray &rawLine : bytes.split('\n')) {
        const QString line = QString::fromLatin1(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const QStringList parts = line.split(separators, Qt::SkipEmptyParts);
        if (parts.size() < 3)
            continue;
        int channels[3] = {};
        bool ok = true;
        // The loop must stop at the first bad number, since a later good one would set ok back to
        // true.
        for (int i = 0; i < 3 && ok; ++i)
            channels[i] = parts[i].toInt(&ok, 10);
        if (!ok)
            continue;
        stops.push_back({clampChannel(channels[0]), clampChannel(channels[1]), clampChannel(channels[2])});
    }
    if (stops.empty())
        return std::nullopt;
    return stops;
}

Colormap classicColormap()
{
    return {QStringLiteral("Classic"), {{51, 153, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}}};
}

std::vector<Colormap> loadColormaps()
{
    std::vector<Colormap> maps{classicColormap()};
    std::vector<std::pair<QString, QString>> entries; // (name, path)
    const QDir folder(QStringLiteral(":/heatmaps"));
    for (const QString &file : folder.entryList({QStringLiteral("*.map")}, QDir::Files)) {
        // Cuts at the last dot only, so "a.b.map" is named "a.b".
        const QString name = file.left(file.lastIndexOf(QLatin1Char('.')));
        entries.emplace_back(name, folder.filePath(file));
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        const int byName = QString::compare(a.first, b.first, Qt::CaseSensitive);
        return byName != 0 ? byName < 0 : QString::compare(a.second, b.second, Qt::CaseSensitive) < 0;
    });
    for (const auto &[name, path] : entries) {
        QByteArray bytes;
        if (!vl::readRegularFile(path, kColormapReadLimit, vl::LastLink::Follow, &bytes))
            continue;
        if (auto stops = parseColormap(bytes))
            maps.push_back({name, std::move(*stops)});
    }
    return maps;
}

ColormapEasing easingFromName(const QString &name)
{
    // The lookup is case-sensitive, so "linear" also falls back to Quadratic.
    return easingNames().value(name, ColormapEasing::Quadratic);
}

double ease(ColormapEasing kind, double t)
{
    // NaN passes both comparisons and stays NaN through each curve; colormapColor then treats it
    // as 0.
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    constexpr double pi = std::numbers::pi;
    switch (kind) {
    case ColormapEasing::Linear: return t;
    // Runs from log10(1) = 0 to log10(10) = 1 and lifts low positions: 0.5 becomes about 0.74.
    case ColormapEasing::Logarithmic: return std::log10(9 * t + 1);
    case ColormapEasing::Exponential: return (std::pow(10.0, t) - 1) / 9;
    case ColormapEasing::Sine: return (1 - std::cos(pi * t)) * 0.5;
    // Falls from 1 to 0 as t rises, so it reverses the map.
    case ColormapEasing::Cosine: return 1 - (1 - std::cos(pi * t)) * 0.5;
    case ColormapEasing::SineIn: return 1 - std::cos(pi * t * 0.5);
    case ColormapEasing::SineOut: return std::sin(pi * t * 0.5);
    case ColormapEasing::Quadratic: return t * t;
    case ColormapEasing::SquareRoot: return std::sqrt(t);
    }
    // Reached only by a value outside the enumerators, which an enum class can hold through a
    // cast.
    return t;
}

ColormapStop colormapColor(const Colormap &map, double t)
{
    const std::size_t n = map.stops.size();
    if (n == 0)
        return {128, 128, 128};
    if (n == 1)
        return map.stops.front();
    // std::clamp would let NaN through, and converting it to an index below is undefined.
    if (std::isnan(t))
        t = 0;
    t = std::clamp(t, 0.0, 1.0);
    const double pos = double(n - 1) * t;
    const std::size_t i = std::size_t(std::floor(pos));
    const double f = pos - double(i);
    // At t = 1, i is already the last stop, so j must not step past it.
    const std::size_t j = std::min(i + 1, n - 1);
    const ColormapStop &a = map.stops[i];
    const ColormapStop &b = map.stops[j];
    // With the Classic map at t = 0.5, pos 1.5 lies halfway between {0, 255, 0} and {255, 255, 0},
    // and the cast cuts red from 127.5 to 127.
    const auto channel = [f](int ci, int cj) { return int(double(cj - ci) * f + ci); };
    return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

} // namespace vl::tableops
