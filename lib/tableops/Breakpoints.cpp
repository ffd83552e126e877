/*
 * Locates values on breakpoint axes, samples a table between its breakpoints and plans the
 * replacement of a table's axes. planRebin runs its checks in order and then either copies the
 * request's grid or has resampleGrid call interpolateAt for each new breakpoint pair.
 * interpolateAt turns each coordinate into a Bracket and blends the four cells around it. No state
 * is kept between calls, and a plan with a non-empty message has been refused.
 */
#include "tableops/Breakpoints.h"

#include <cmath>

namespace vl::tableops {

namespace {

// The two breakpoints around a value and the fraction t of the way from lo to hi. At or beyond an
// end of the axis lo equals hi and t is 0.
struct Bracket {
    std::size_t lo = 0;
    std::size_t hi = 0;
    double t = 0;
};

// The axis must not be empty, since both ends are read at once. The ends alone decide the
// direction, and the first segment containing v wins: on {1000, 2000, 4000}, 2500 gives lo 1, hi 2
// and t 0.25.
Bracket bracket(const std::vector<double> &a, double v)
{
    const std::size_t n = a.size();
    Bracket b;
    if (a[0] < a[n - 1]) {
        if (v <= a[0])
            return b;
        if (v >= a[n - 1])
            return {n - 1, n - 1, 0};
    } else if (a[0] > a[n - 1]) {
        if (v >= a[0])
            return b;
        if (v <= a[n - 1])
            return {n - 1, n - 1, 0};
    } else {
        // Equal ends, as on an axis of one breakpoint, give no direction, so index 0 is used.
        return b;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double low = std::min(a[i], a[i + 1]);
        const double high = std::max(a[i], a[i + 1]);
        if (v >= low && v <= high) {
            b = {i, i + 1, 0};
            break;
        }
    }
    const double span = a[b.hi] - a[b.lo];
    if (std::fabs(span) > 0.0001)
        b.t = (v - a[b.lo]) / span;
    return b;
}

bool sameValues(const std::vector<double> &a, const std::vector<double> &b)
{
    return a == b; // element-wise ==: NaN never equals
}

// Checks and rounds one proposed axis; empty text on success.
QString checkAxis(std::vector<double> &proposed, const AxisRule &rule)
{
    if (!rule.fieldExists)
        return QString::fromLatin1(kRebinLimitsMessage);
    for (double &value : proposed) {
        if ((rule.low && value < *rule.low) || (rule.high && value > *rule.high))
            return QString::fromLatin1(kRebinLimitsMessage);
        if (rule.quantize)
            value = rule.quantize(value);
    }
    return {};
}

} // namespace

double axisPosition(const std::vector<double> &b, double x)
{
    if (!std::isfinite(x) || b.empty())
        return -1;
    // The nearest finite breakpoint is the answer when no segment encloses x; on a tie the lower
    // index stays.
    int nearest = -1;
    double nearestDistance = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!std::isfinite(b[i]))
            continue;
        if (b[i] == x)
            return double(i);
        const double distance = std::fabs(b[i] - x);
        if (nearest < 0 || distance < nearestDistance) {
            nearest = int(i);
            nearestDistance = distance;
        }
    }
    if (b.size() == 1)
        return nearest;
    for (std::size_t j = 1; j < b.size(); ++j) {
        const double a0 = b[j - 1], a1 = b[j];
        if (!std::isfinite(a0) || !std::isfinite(a1) || a0 == a1)
            continue;
        // On {10, 20, 40}, 25 lies in the second segment and gives 1 + 5 / 20 = 1.25, while 50
        // falls through to index 2.
        if ((x > a0 && x < a1) || (x < a0 && x > a1)) {
            const double f = (x - a0) / (a1 - a0);
            if (std::isfinite(f))
                return double(j - 1) + f;
        }
    }
    return nearest;
}

double interpolateAt(const std::vector<double> &xs, const std::vector<double> &ys, const ValueGrid &grid, double x,
                     double y)
{
    if (xs.empty() || ys.empty() || grid.values.empty())
        return 0;
    if (std::isnan(x) || std::isnan(y))
        return std::nan("");
    const Bracket bx = bracket(xs, x);
    const Bracket by = bracket(ys, y);
    // Cells are stored row by row; an index past the stored values reads as 0.
    const auto value = [&](std::size_t yi, std::size_t xi) {
        const std::size_t index = yi * std::size_t(grid.cols) + xi;
        return index < grid.values.size() ? grid.values[index] : 0.0;
    };
    const double top = value(by.lo, bx.lo) + (value(by.lo, bx.hi) - value(by.lo, bx.lo)) * bx.t;
    const double bottom = value(by.hi, bx.lo) + (value(by.hi, bx.hi) - value(by.hi, bx.lo)) * bx.t;
    const double mixed = top + (bottom - top) * by.t;
    // NaN times a zero weight is still NaN, so even a corner that should not count spoils the
    // plain blend and leads to the weighted sum below.
    if (!std::isnan(mixed))
        return mixed;
    // A corner that holds no number is left out: the others share its
    // weight; no number where it holds all of it.
    const struct {
        std::size_t yi, xi;
        double weight;
    } corners[] = {{by.lo, bx.lo, (1 - bx.t) * (1 - by.t)},
                   {by.lo, bx.hi, bx.t * (1 - by.t)},
                   {by.hi, bx.lo, (1 - bx.t) * by.t},
                   {by.hi, bx.hi, bx.t * by.t}};
    double sum = 0;
    double weights = 0;
    for (const auto &corner : corners) {
        const double v = value(corner.yi, corner.xi);
        if (corner.weight > 0 && !std::isnan(v)) {
            sum += corner.weight * v;
            weights += corner.weight;
        }
    }
    return weights > 0 ? sum / weights : std::nan("");
}

bool isStrictlyMonotonic(const std::vector<double> &b)
{
    if (b.empty())
        return false;
    for (double v : b) {
        if (!std::isfinite(v))
            return false;
    }
    // The ends set the direction and every step must follow it: {1, 3, 2} counts as rising and
    // fails at 3 to 2. A single finite breakpoint passes.
    const bool rising = b.back() > b.front();
    for (std::size_t i = 1; i < b.size(); ++i) {
        if (rising ? !(b[i] > b[i - 1]) : !(b[i] < b[i - 1]))
            return false;
    }
    return true;
}

ValueGrid resampleGrid(const std::vector<double> &xs, const std::vector<double> &ys, const ValueGrid &grid,
                       const std::vector<double> &newXs, const std::vector<double> &newYs)
{
    ValueGrid out{qint32(newYs.size()), qint32(newXs.size()), {}};
    out.values.reserve(newYs.size() * newXs.size());
    // With y outside and x inside, the values land in the row-by-row order that interpolateAt
    // indexes.
    for (double y : newYs) {
        for (double x : newXs)
            out.values.push_back(interpolateAt(xs, ys, grid, x, y));
    }
    return out;
}

RebinPlan planRebin(const RebinRequest &request)
{
    RebinPlan plan;
    plan.xBins = request.proposedX;
    plan.yBins = request.proposedY;
    if ((request.xReadOnly && !sameValues(plan.xBins, request.currentX))
        || (request.yReadOnly && !sameValues(plan.yBins, request.currentY))) {
        plan.message = QString::fromLatin1(kRebinReadOnlyMessage);
        return plan;
    }
    // A read-only axis is already known to be unchanged, so it skips limits and rounding but still
    // faces the order test.
    if (!request.xReadOnly)
        plan.message = checkAxis(plan.xBins, request.xRule);
    if (plan.message.isEmpty() && !request.yReadOnly)
        plan.message = checkAxis(plan.yBins, request.yRule);
    if (!plan.message.isEmpty())
        return plan;
    // Order is tested after rounding because distinct entries can become equal: with a step of
    // 0.1, 1.01 and 1.04 both round to 1.0.
    if (!isStrictlyMonotonic(plan.xBins) || !isStrictlyMonotonic(plan.yBins)) {
        plan.message = QString::fromLatin1(kRebinOrderMessage);
        return plan;
    }
    if (!request.interpolate) {
        plan.grid = request.grid;
        return plan;
    }
    // bracket takes its direction from the ends, so it finds the right segment only on ordered
    // axes.
    if (!isStrictlyMonotonic(request.currentX) || !isStrictlyMonotonic(request.currentY)) {
        plan.message = QString::fromLatin1(kRebinCurrentOrderMessage);
        return plan;
    }
    plan.grid = resampleGrid(request.currentX, request.currentY, request.grid, plan.xBins, plan.yBins);
    plan.grid.rows = request.grid.rows;
    plan.grid.cols = request.grid.cols;
    return plan;
}

} // namespace vl::tableops
