// The value a channel-list row shows when it is not a plain channel: an
// expression, or a table or curve looked up at its live inputs, clamped at
// the ends of the axes.

#include "appcontroller/AppController.h"
#include "viewdata/NumberList.h"

#include "viewdata/CurveInputChannel.h"

#include "tableops/Breakpoints.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Not empty, every element finite, never rising or never falling.
bool isMonotonic(const std::vector<double> &axis)
{
    // The finite check is needed because comparisons with NaN are false, which could let a broken
    // axis pass as sorted. Repeated values are fine: {1, 1, 2} and {3, 2, 2} pass, {1, 3, 2} does
    // not.
    if (axis.empty() || !std::all_of(axis.begin(), axis.end(), [](double v) { return std::isfinite(v); }))
        return false;
    return std::is_sorted(axis.begin(), axis.end()) || std::is_sorted(axis.rbegin(), axis.rend());
}

QVariant finiteOrNull(double value)
{
    return std::isfinite(value) ? QVariant(value) : QVariant();
}

} // namespace

double AppController::widgetListInputValue(const QString &name)
{
    if (readsByName(name))
        return liveValue(name);
    // A name that cannot be read directly is tried as an expression. Anything thrown becomes NaN,
    // which widgetListValue turns into an empty value.
    try {
        return previewCustomExpression(name);
    } catch (...) {
        return kNaN;
    }
}

QVariant AppController::widgetListValue(const QVariantMap &row, int)
{
    const QString lookup = row.value(QStringLiteral("tableOrCurveId")).toString();
    if (lookup.isEmpty())
        return finiteOrNull(widgetListInputValue(row.value(QStringLiteral("channelName")).toString()));

    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return {};
    // Both prefixes are six characters long, so mid(6) strips either. An id without a prefix is
    // taken as a table if the definition has one by that id, otherwise as a curve.
    bool table = lookup.startsWith(QLatin1String("table:"));
    const bool prefixed = table || lookup.startsWith(QLatin1String("curve:"));
    const QString id = prefixed ? lookup.mid(6) : lookup;
    if (!prefixed)
        table = definition->Tables.contains(id);
    const QVariantMap data = table ? tableData(id) : curveData(id);
    if (data.isEmpty())
        return {};
    const std::vector<double> xs = vl::viewdata::toNumbers(data.value(QStringLiteral("xBins")));
    const std::vector<double> second = vl::viewdata::toNumbers(data.value(QStringLiteral("yBins")));

    // A channel named in the row comes before the one the table or curve itself names.
    QString xChannel = row.value(QStringLiteral("channelName")).toString().trimmed();
    if (xChannel.isEmpty() && table) {
        xChannel = data.value(QStringLiteral("xChannel")).toString();
    } else if (xChannel.isEmpty()) {
        const vl::ini::IniCurve *curve = definition->Curves.find(id);
        xChannel = curve ? vl::viewdata::curveInputChannel(*definition, *curve) : QString();
    }
    if (xChannel.isEmpty() || !isMonotonic(xs))
        return {};
    const double x = widgetListInputValue(xChannel);
    if (!std::isfinite(x))
        return {};

    if (!table) {
        if (second.size() != xs.size())
            return {};
        // A curve is looked up as a grid of one row at y = 0, so only x matters. With bins {1000,
        // 2000} and values {10, 20}, an input of 3000 is clamped and gives 20.
        const vl::tableops::ValueGrid grid{1, qint32(xs.size()), second};
        return finiteOrNull(vl::tableops::interpolateAt(xs, {0.0}, grid, x, 0.0));
    }
    const QString yChannel = data.value(QStringLiteral("yChannel")).toString();
    const int rows = data.value(QStringLiteral("rows")).toInt();
    const int cols = data.value(QStringLiteral("cols")).toInt();
    const std::vector<double> z = vl::viewdata::toNumbers(data.value(QStringLiteral("z")));
    // The sizes must agree before the lookup: 16 rows and 16 columns need 256 values. The product
    // is taken in 64 bits, so it cannot overflow.
    if (yChannel.isEmpty() || !isMonotonic(second) || qsizetype(second.size()) != rows
        || qsizetype(xs.size()) != cols || qint64(rows) * cols != qint64(z.size()))
        return {};
    const double y = widgetListInputValue(yChannel);
    if (!std::isfinite(y))
        return {};
    return finiteOrNull(vl::tableops::interpolateAt(xs, second, vl::tableops::ValueGrid{rows, cols, z}, x, y));
}
