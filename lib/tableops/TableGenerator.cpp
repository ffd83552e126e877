/*
 * Computes a table from a handful of engine figures, one value for each pair of load and engine
 * speed. A caller turns a name into a kind, merges its map with that kind's defaults and passes
 * both to generateTable. That function validates the figures, settles the axes, then evaluates the
 * formula of the kind cell by cell. The formulas divide by differences between parameters and rely
 * on the validation having run first.
 */
#include "tableops/TableGenerator.h"

#include <algorithm>
#include <cmath>

namespace vl::tableops {

namespace {

double clamp01(double t) { return std::max(std::min(1.0, t), 0.0); }

double number(const QVariantMap &map, const char *key, double fallback)
{
    const auto it = map.constFind(QLatin1String(key));
    return it == map.constEnd() ? fallback : it->toDouble();
}

// An empty list passes, and a single NaN fails, which is how firstElements signals a list that is
// too short.
bool strictlyIncreasing(const std::vector<double> &list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!std::isfinite(list[i]) || (i > 0 && !(list[i] > list[i - 1])))
            return false;
    }
    return true;
}

// A speed curve scaled by load: the factor runs from 0.7 at loadMin to 1 at loadMax. With the
// defaults, 2400 rpm is halfway from idle to peak and gives 75; load 60 gives the factor 0.85, so
// the result is 63.75. Above peakRpm the curve runs from peakValue to fullValue at redline.
double veValue(const GeneratorParameters &p, double rpm, double load)
{
    const double m = clamp01((load - p.loadMin) / (p.loadMax - p.loadMin));
    const double f = m * (1.0 - 0.7) + 0.7;
    const double curve = rpm <= p.peakRpm
                             ? clamp01((rpm - p.idleRpm) / (p.peakRpm - p.idleRpm)) * (p.peakValue - p.idleValue)
                                   + p.idleValue
                             : clamp01((rpm - p.peakRpm) / (p.redline - p.peakRpm)) * (p.fullValue - p.peakValue)
                                   + p.peakValue;
    return curve * f;
}

double afrValue(const GeneratorParameters &p, double rpm, double load)
{
    const double base = clamp01((rpm - p.idleRpm) / (p.peakRpm - p.idleRpm)) * (p.peakValue - p.idleValue) + p.idleValue;
    const double l = clamp01((load - p.loadMin) / (p.loadMax - p.loadMin));
    // Load has no effect over the first 45 percent of its range, up to load 56 with the default
    // limits. From there e rises to 1 at loadMax, where the result equals fullValue at any speed.
    const double e = std::max((l - 0.45) / 0.55, 0.0);
    return e * (p.fullValue - base) + base;
}

std::vector<double> evenAxis(int count, double first, double last)
{
    std::vector<double> axis;
    // Five points from 800 to 7000 give 800, 2350, 3900, 5450 and 7000. The max() avoids 0 / 0 for
    // one point, which then sits at first.
    for (int i = 0; i < count; ++i)
        axis.push_back(i * (last - first) / std::max(count - 1, 1) + first);
    return axis;
}

std::vector<double> firstElements(const std::vector<double> &list, int count)
{
    if (count < 0 || list.size() < std::size_t(count))
        return {std::nan("")}; // a short list cannot rise through every breakpoint
    return {list.begin(), list.begin() + count};
}

} // namespace

std::optional<GeneratorKind> generatorKind(const QString &name)
{
    if (name == QLatin1String("veTableGenerator"))
        return GeneratorKind::Ve;
    if (name == QLatin1String("afrTableGenerator"))
        return GeneratorKind::Afr;
    return std::nullopt;
}

GeneratorParameters generatorParameters(GeneratorKind kind, const QVariantMap &map)
{
    // The member defaults of the struct suit the Ve kind; the other kind replaces just the three
    // table values.
    GeneratorParameters d;
    if (kind == GeneratorKind::Afr) {
        d.idleValue = 14.0;
        d.peakValue = 14.7;
        d.fullValue = 12.8;
    }
    GeneratorParameters p;
    p.idleRpm = number(map, "idleRpm", d.idleRpm);
    p.peakRpm = number(map, "peakRpm", d.peakRpm);
    p.redline = number(map, "redline", d.redline);
    p.loadMin = number(map, "loadMin", d.loadMin);
    p.loadMax = number(map, "loadMax", d.loadMax);
    p.idleValue = number(map, "idleValue", d.idleValue);
    p.peakValue = number(map, "peakValue", d.peakValue);
    p.fullValue = number(map, "fullValue", d.fullValue);
    p.generateAxes = map.value(QStringLiteral("generateAxes")).toBool();
    return p;
}

GeneratedTable generateTable(GeneratorKind kind, const GeneratorParameters &p, const GeneratorTarget &target)
{
    GeneratedTable out;
    for (double v : {p.idleRpm, p.peakRpm, p.redline, p.loadMin, p.loadMax, p.idleValue, p.peakValue, p.fullValue}) {
        if (!std::isfinite(v)) {
            out.error = QStringLiteral("Enter finite numeric parameters");
            return out;
        }
    }
    // This order makes the divisors in veValue and afrValue positive.
    if (!(0 <= p.idleRpm && p.idleRpm < p.peakRpm && p.peakRpm < p.redline && p.loadMin < p.loadMax)) {
        out.error = QStringLiteral("RPM and load breakpoints must increase");
        return out;
    }
    out.x = p.generateAxes ? evenAxis(target.cols, p.idleRpm, p.redline) : firstElements(target.xBins, target.cols);
    out.y = p.generateAxes ? evenAxis(target.rows, p.loadMin, p.loadMax) : firstElements(target.yBins, target.rows);
    if (!strictlyIncreasing(out.x) || !strictlyIncreasing(out.y)) {
        // Assigning a whole new record clears axes already filled in, so a failed result carries
        // just its message.
        out = {QStringLiteral("Set increasing table breakpoints or enable Generate axes"), {}, {}, {}};
        return out;
    }
    out.z.reserve(out.x.size() * out.y.size());
    // Load is the outer loop, which yields the row-major order of z. The first value outside the
    // limits discards the whole table instead of being clamped.
    for (double load : out.y) {
        for (double rpm : out.x) {
            const double v = kind == GeneratorKind::Ve ? veValue(p, rpm, load) : afrValue(p, rpm, load);
            if (v < target.low || v > target.high) {
                out = {QStringLiteral("Generated values exceed the target table's INI limits"), {}, {}, {}};
                return out;
            }
            out.z.push_back(v);
        }
    }
    return out;
}

} // namespace vl::tableops
