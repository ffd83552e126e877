/*
 * Turns table values into heat positions, colours, edit marks and trace weights, and refuses
 * oversized tables. The functions share no state; heatStop chains ease and colormapColor, and
 * because ease clamps, it also accepts the unclamped result of cellHeatPosition.
 */
#include "tableops/CellValues.h"

#include "tableops/GridLayout.h"

#include <algorithm>
#include <cmath>

namespace vl::tableops {

double heatPosition(double value, double min, double max)
{
    if (!(max > min))
        return 0.5;
    double t = (value - min) / (max - min);
    // NaN must be caught before the clamp, because std::min(1.0, NaN) returns 1.0.
    if (std::isnan(t))
        return 0.0;
    t = std::min(1.0, t);
    t = std::max(t, 0.0);
    return t;
}

double cellHeatPosition(double value, double min, double max)
{
    // A flat table takes the middle of the map, as every other heat colour
    // of an empty range does, so its grid and its curve look alike.
    const double span = max - min;
    return span > 0 ? (value - min) / span : 0.5;
}

ColormapStop heatStop(const Colormap &map, ColormapEasing easing, double position)
{
    return colormapColor(map, ease(easing, position));
}

int editDirection(double value, double baseline)
{
    // The tolerance is 1e-9 up to a baseline of 1 and then grows with it: 2e-6 at 2000.
    if (std::fabs(value - baseline) <= std::max(std::fabs(baseline), 1.0) * 1e-9)
        return 0;
    return value > baseline ? 1 : -1;
}

int digitCount(const std::vector<double> &values, int digits)
{
    double largest = 0;
    for (double v : values)
        largest = std::max(largest, std::fabs(v));
    int integerDigits = 1;
    if (largest > 0) {
        integerDigits = int(std::log10(largest));
        if (integerDigits == 0)
            integerDigits = 1;
    }
    return integerDigits + std::max(digits, 0);
}

double traceWeight(int row, int col, double rowPosition, double colPosition)
{
    if (row == 0 || col == 0 || rowPosition < 1 || colPosition < 1)
        return 0;
    // Cell (2, 3) with the point at (2.25, 3.5) weighs 0.75 * 0.5 = 0.375; a cell a full step away
    // weighs 0.
    return std::max(0.0, 1 - std::fabs(row - rowPosition)) * std::max(0.0, 1 - std::fabs(col - colPosition));
}

std::optional<QString> tableSizeRefusal(qint64 rows, qint64 cols)
{
    // The axis tests come first, so huge counts are refused before the product could overflow. 300
    // × 300 passes them but is refused for its 90000 cells.
    if (rows > kMaxAxisLength || cols > kMaxAxisLength || rows * cols > kMaxTableCells)
        return QStringLiteral("Table too large: %1 × %2").arg(rows).arg(cols);
    return std::nullopt;
}

} // namespace vl::tableops
