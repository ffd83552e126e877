/*
 * Holds the engine's axis and table arithmetic: placing a value on an axis, interpolating a table
 * there, resizing tables when the axes change, and converting tables to and from JSON. Tables are
 * flat lists stored row by row, entry row * columns + column. axisPosition yields the bin and
 * fraction that the interpolation uses, also when the default delays are filled from a small
 * reference grid. Axes have to be set before a table is read, because readTableJson compares its
 * shape with them.
 */
#include "autotune/AutoTuneEngine.h"

#include "ini/IniAnalyze.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace vl::autotune {

namespace {

double lerp(double a, double b, double t) { return AutoTuneEngine::lerp(a, b, t); }

// The AFR delay (ms) the exhaust takes at a few operating points, by load
// rows and engine-speed columns.
const QList<double> kReferenceLoad{20, 49, 120};
const QList<double> kReferenceSpeed{200, 1860, 6000};
// Stored row by row: 150 belongs to load 49 at speed 1860, and 40 to load 120 at speed 6000.
const QList<double> kReferenceDelay{350, 300, 200, 250, 150, 100, 200, 70, 40};

// Blends along the columns in both bracketing rows, then between the two results.
double bilinear(const QList<double> &table, int rows, int columns, AxisPosition r, AxisPosition c)
{
    // The clamp lets a table with a single row or column work: the entry is then blended with
    // itself.
    const int j1 = std::min(c.bin + 1, columns - 1);
    const int i1 = std::min(r.bin + 1, rows - 1);
    const double upper = lerp(table[r.bin * columns + c.bin], table[r.bin * columns + j1], c.fraction);
    const double lower = lerp(table[i1 * columns + c.bin], table[i1 * columns + j1], c.fraction);
    return lerp(upper, lower, r.fraction);
}

QJsonArray toArray(const QList<double> &values)
{
    QJsonArray array;
    for (double v : values)
        array.append(v);
    return array;
}

} // namespace

double AutoTuneEngine::lerp(double a, double b, double t)
{
    // With opposite signs b - a could overflow, so the weighted sum is used; it also covers a zero
    // at either end.
    if (a == 0 || b == 0 || (a < 0) != (b < 0))
        return t * b + (1 - t) * a;
    // Rounding can make a + (b - a) miss b, so the end value is returned as it is.
    if (t == 1)
        return b;
    const double x = a + t * (b - a);
    // Keeps rounding from carrying the result past b: when b is above a, the result is at most b
    // for t below 1 and at least b for t above 1.
    const bool towardsLarger = (b > a) != (t > 1);
    return towardsLarger ? std::min(x, b) : std::max(x, b);
}

// Works on ascending and descending axes. Values beyond an end are held there, and the top end is
// {n - 2, 1.0} so that bin + 1 remains a valid index.
AxisPosition AutoTuneEngine::axisPosition(const QList<double> &axis, double x)
{
    const qsizetype n = axis.size();
    if (n < 2)
        return {};
    const double first = axis.first();
    const double last = axis.last();
    if (last > first) {
        if (x <= first)
            return {0, 0.0};
        if (x >= last)
            return {int(n - 2), 1.0};
    } else {
        if (x >= first)
            return {0, 0.0};
        if (x <= last)
            return {int(n - 2), 1.0};
    }
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double a = axis[i];
        const double b = axis[i + 1];
        // NaN fails this test for each pair and ends at the default position, bin 0 with fraction
        // 0.
        if (std::min(a, b) <= x && x <= std::max(a, b)) {
            const double spread = std::fabs(b - a);
            // Pairs closer than 0.0001 count as one point, which avoids dividing by almost
            // nothing. On a descending pair the signs cancel: 250 between 300 and 200 is -50 /
            // -100 = 0.5.
            return {int(i), spread <= 0.0001 ? 0.0 : (x - a) / (b - a)};
        }
    }
    return {};
}

// The table must have rows() * columns() entries and the positions must come from this engine's
// axes; neither is checked.
double AutoTuneEngine::interpolate(const QList<double> &table, AxisPosition row, AxisPosition column) const
{
    return bilinear(table, rows(), columns(), row, column);
}

void AutoTuneEngine::setAxes(const QList<double> &newRows, const QList<double> &newColumns)
{
    // Worked out before the axes are replaced. Axes of the same shape keep the cells, resistances
    // and delays; another shape replaces all three.
    const bool shapeChanges =
        newRows.size() != rowAxis.size() || newColumns.size() != columnAxis.size() || resistance.isEmpty();
    rowAxis = newRows;
    columnAxis = newColumns;
    if (!shapeChanges)
        return;
    const qsizetype count = newRows.size() * newColumns.size();
    cells = QList<AutoTuneCellStats>(count);
    resistance = QList<double>(count, configNumber("BaseWeight"));
    resetAfrDelayTable();
}

void AutoTuneEngine::resetAfrDelayTable()
{
    afrDelay.clear();
    afrDelay.reserve(rowAxis.size() * columnAxis.size());
    for (double r : std::as_const(rowAxis)) {
        const AxisPosition rp = axisPosition(kReferenceLoad, r);
        for (double c : std::as_const(columnAxis))
            afrDelay.append(bilinear(kReferenceDelay, 3, 3, rp, axisPosition(kReferenceSpeed, c)));
    }
}

const QList<AutoTuneResistancePreset> &AutoTuneEngine::resistancePresets()
{
    static const QList<AutoTuneResistancePreset> presets{
        {QStringLiteral("Very Easy"), 0.5, 0, 0},
        {QStringLiteral("Easy"), 3, 0, 0},
        {QStringLiteral("Normal"), 5, 0, 0},
        {QStringLiteral("Hard"), 20, 0.1, 1},
        {QStringLiteral("Very Hard"), 100, 0.25, 1},
    };
    return presets;
}

// The extra last name has no entry in resistancePresets, so an index into this list can be one
// past the presets.
QStringList AutoTuneEngine::resistancePresetNames(bool definitionHasVeAnalyze)
{
    QStringList names;
    for (const AutoTuneResistancePreset &preset : resistancePresets())
        names.append(preset.name);
    if (definitionHasVeAnalyze)
        names.append(QStringLiteral("From ECU definition (VE Analyze)"));
    return names;
}

bool AutoTuneEngine::hasVeAnalyze(const vl::ini::IniVeAnalyze &section)
{
    return !section.VeTableName.isEmpty() || !section.LambdaTargetTables.isEmpty() || !section.Filters.empty();
}

// Entries beyond the end of table are written as 0.0, so Values keeps the full shape that
// readTableJson demands.
QJsonObject AutoTuneEngine::tableToJson(const QString &name, const QList<double> &table) const
{
    QJsonArray values;
    for (int r = 0; r < rows(); ++r) {
        QJsonArray row;
        for (int c = 0; c < columns(); ++c) {
            const qsizetype i = qsizetype(r) * columns() + c;
            row.append(i < table.size() ? table[i] : 0.0);
        }
        values.append(row);
    }
    return QJsonObject{
        {QStringLiteral("Name"), name},
        {QStringLiteral("Rows"), rows()},
        {QStringLiteral("Columns"), columns()},
        {QStringLiteral("RowAxis"), toArray(rowAxis)},
        {QStringLiteral("ColumnAxis"), toArray(columnAxis)},
        {QStringLiteral("RowAxisLabel"), QStringLiteral("Load")},
        {QStringLiteral("ColumnAxisLabel"), QStringLiteral("RPM")},
        {QStringLiteral("Values"), values},
    };
}

// table must already have its full size: entries past its end are checked but dropped. A failure
// part way leaves the earlier entries overwritten.
bool AutoTuneEngine::readTableJson(const QJsonObject &json, QList<double> &table) const
{
    if (json.value(QLatin1String("Rows")).toInt(0) != rows()
        || json.value(QLatin1String("Columns")).toInt(0) != columns())
        return false;
    const QJsonValue values = json.value(QLatin1String("Values"));
    if (!values.isArray() || values.toArray().size() != rows())
        return false;
    const QJsonArray rowsArray = values.toArray();
    for (int r = 0; r < rows(); ++r) {
        const QJsonValue row = rowsArray[r];
        if (!row.isArray() || row.toArray().size() != columns())
            return false;
        const QJsonArray cellsArray = row.toArray();
        for (int c = 0; c < columns(); ++c) {
            const QJsonValue cell = cellsArray[c];
            if (!cell.isDouble() || !std::isfinite(cell.toDouble()) || cell.toDouble() < 0)
                return false;
            const qsizetype i = qsizetype(r) * columns() + c;
            if (i < table.size())
                table[i] = cell.toDouble();
        }
    }
    return true;
}

// An entry that is not a number becomes 0.0 instead of being skipped, so the others keep their
// positions.
QList<double> AutoTuneEngine::doublesFromJson(const QJsonArray &array)
{
    QList<double> values;
    values.reserve(array.size());
    for (const QJsonValue &v : array)
        values.append(v.isDouble() ? v.toDouble() : 0.0);
    return values;
}

} // namespace vl::autotune
