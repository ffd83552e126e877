/*
 * Interpolates curves and tables linearly and turns field values back into generic ones.
 * resampleTable finds the surrounding cell on each axis through bracket and blends its four
 * corners. The import functions check shape and bin order first, then undo the entry's scaling
 * value by value; the bins are taken over as they are.
 */
#include "mappings/Fitting.h"

#include <algorithm>
#include <cmath>

namespace vl::primecal {

namespace {

struct Bracket
{
    std::size_t low;
    std::size_t high;
    double fraction;
};

// Needs at least two bins, or n - 2 wraps around. Bins 500, 1000, 2000 and value 1250 give low 1,
// high 2, fraction 0.25. A value equal to an inner bin gives that bin as low with fraction 0.
Bracket bracket(std::vector<double> const &bins, double value)
{
    std::size_t const n = bins.size();
    if (value <= bins.front())
        return {0, 1, 0};
    if (value >= bins.back())
        return {n - 2, n - 1, 1};
    std::size_t const j = std::size_t(std::upper_bound(bins.begin(), bins.end(), value) - bins.begin());
    return {j - 1, j, (value - bins[j - 1]) / (bins[j] - bins[j - 1])};
}

// Equal neighbours fail because they would make bracket divide by zero, and the negated test makes
// NaN fail too. Empty and single-bin lists pass, so callers check the length first.
bool strictlyIncreasing(std::vector<double> const &bins)
{
    for (std::size_t i = 1; i < bins.size(); ++i) {
        if (!(bins[i] > bins[i - 1]))
            return false;
    }
    return true;
}

// Inverts field = generic * scale + offset and rounds to four decimals, which removes the noise of
// the division: 212 with scale 1.8 and offset 32 gives 100. The scale must not be zero; the
// mapping reader refuses one.
double toGeneric(double fieldValue, UnitScale const &scale)
{
    return std::round((fieldValue - scale.offset) / scale.scale * 10000) / 10000;
}

std::string notIncreasing(std::string const &axis) { return "\"" + axis + "\" bins are not increasing"; }

} // namespace

// ys needs at least as many elements as xs. For xs 8, 12, 14 and ys 2, 1, 0.8, x = 9 lies a
// quarter into the first span and gives 1.75.
double interpolate(std::vector<double> const &xs, std::vector<double> const &ys, double x)
{
    if (xs.empty())
        return 0;
    if (x <= xs.front())
        return ys.front();
    if (x >= xs.back())
        return ys[xs.size() - 1];
    std::size_t const i = std::size_t(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
    return ys[i - 1] + (x - xs[i - 1]) / (xs[i] - xs[i - 1]) * (ys[i] - ys[i - 1]);
}

std::vector<double> resampleTable(Table const &table, std::vector<double> const &xs, std::vector<double> const &ys)
{
    std::vector<double> result;
    result.reserve(xs.size() * ys.size());
    std::size_t const nx = table.x.size();
    auto const v = [&](std::size_t r, std::size_t c) { return table.z[r * nx + c]; };
    for (double const y : ys) {
        Bracket const row = bracket(table.y, y);
        for (double const x : xs) {
            Bracket const column = bracket(table.x, x);
            // Blends along x in the low row, then in the high row, then between the two. Corners
            // 40, 60 below 50, 70 with column fraction 0.25 give 45 and 55; row fraction 0.5 then
            // gives 50.
            double const a = v(row.low, column.low) + (v(row.low, column.high) - v(row.low, column.low)) * column.fraction;
            double const b =
                v(row.high, column.low) + (v(row.high, column.high) - v(row.high, column.low)) * column.fraction;
            result.push_back(a + (b - a) * row.fraction);
        }
    }
    return result;
}

std::optional<Curve> importCurve(MapEntry const &entry, std::string const &units, std::vector<double> const &bins,
                                 std::vector<double> const &values, std::string &error)
{
    if (bins.size() < 2 || bins.size() != values.size()) {
        error = "curve needs matching bins and values";
        return std::nullopt;
    }
    if (!strictlyIncreasing(bins)) {
        error = notIncreasing(entry.x);
        return std::nullopt;
    }
    UnitScale const scale = scaleFor(entry, units);
    Curve curve{bins, {}};
    for (double const value : values)
        curve.y.push_back(toGeneric(value, scale));
    return curve;
}

std::optional<Table> importTable(MapEntry const &entry, std::string const &units, std::vector<double> const &xBins,
                                 std::vector<double> const &yBins, std::vector<double> const &values,
                                 std::string &error)
{
    // 16 by 12 bins need exactly 192 values. Two bins per axis is the least that bracket can work
    // with. error is written only on failure.
    if (xBins.size() < 2 || yBins.size() < 2 || values.size() != xBins.size() * yBins.size()) {
        error = "table shape does not match its bins (" + std::to_string(xBins.size()) + " x "
                + std::to_string(yBins.size()) + " bins, " + std::to_string(values.size()) + " values)";
        return std::nullopt;
    }
    if (!strictlyIncreasing(xBins)) {
        error = notIncreasing(entry.x);
        return std::nullopt;
    }
    if (!strictlyIncreasing(yBins)) {
        error = notIncreasing(entry.y);
        return std::nullopt;
    }
    UnitScale const scale = scaleFor(entry, units);
    Table table{xBins, yBins, {}};
    for (double const value : values)
        table.z.push_back(toGeneric(value, scale));
    return table;
}

} // namespace vl::primecal
