/*
 * Turns generic values into field writes in one pass: constants first, then the values in the
 * order of genericKeys(), then a search for fields written twice. A Resolver gathers writes,
 * unsupported keys and problems in its public result. resolveKey finds the mapping entry and the
 * field, picks the unit scale and hands over to the method for the key's kind. Curves and tables
 * get their bins from axisBinsFor, which prefers the tune's own and otherwise generates some.
 * Those methods push their writes only after their checks have passed, so a failing value leaves a
 * problem and no half-written axis.
 */
#include "mappings/Resolution.h"

#include "catalog/Issue.h"
#include "catalog/NumberText.h"
#include "mappings/Fitting.h"
#include "mappings/GenericKeys.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vl::primecal {

namespace {

bool strictlyIncreasing(std::vector<double> const &bins)
{
    for (std::size_t i = 1; i < bins.size(); ++i) {
        // The negated form also rejects NaN, for which every comparison is false.
        if (!(bins[i] > bins[i - 1]))
            return false;
    }
    return true;
}

bool usableBins(std::vector<double> const &bins)
{
    return bins.size() >= 2 && bins.size() <= 64 && strictlyIncreasing(bins);
}

// The bins a curve or table is fitted to. When generated is true the tune does not hold them yet,
// so they must be written together with the data.
struct AxisBins
{
    std::vector<double> bins;
    bool generated = false;
};

std::vector<double> scaled(std::vector<double> numbers, UnitScale const &scale)
{
    for (double &number : numbers)
        number = number * scale.scale + scale.offset;
    return numbers;
}

// Keeps references to the mapping and both lookups, so it is meant to live only within one resolve
// call.
class Resolver
{
public:
    Resolver(Mapping const &mapping, FieldInfoLookup const &fieldInfo, AxisBinsLookup const &axisBins)
        : m_mapping(mapping), m_fieldInfo(fieldInfo), m_axisBins(axisBins)
    {
    }

    Resolution result;

    void problem(std::string const &where, std::string const &what) { result.problems.push_back({where, what}); }

    void resolveConstant(MapConstant const &constant)
    {
        if (auto const *number = std::get_if<double>(&constant.value)) {
            result.writes.push_back({constant.field, *number, "constant"});
            return;
        }
        std::string const &text = std::get<std::string>(constant.value);
        auto const info = m_fieldInfo(constant.field);
        // A missing field gives no number either, so it ends in the same problem as an unknown
        // option text.
        auto const number = info ? optionValue(*info, text) : std::nullopt;
        if (number)
            result.writes.push_back({constant.field, text, "constant", false, *number});
        else
            problem("constant", inQuotes(text) + " is not an option of " + inQuotes(constant.field));
    }

    void resolveKey(GenericKey const &generic, GenericValue const &value)
    {
        std::string const &k = generic.key;
        auto const found = m_mapping.values.find(k);
        // An absent key and a null entry are treated alike: the firmware lacks the value, which
        // counts as unsupported and not as a problem.
        if (found == m_mapping.values.end() || !found->second) {
            result.unsupported.push_back({k, "not supported by " + m_mapping.name});
            return;
        }
        MapEntry const &entry = *found->second;
        auto const info = m_fieldInfo(entry.field);
        if (!info) {
            problem(k, "INI has no field " + inQuotes(entry.field));
            return;
        }
        UnitScale const scale = scaleFor(entry, info->units);
        // The value must hold the alternative that belongs to the key's kind, since std::get
        // throws on any other.
        switch (generic.kind) {
        case GenericKey::Kind::Number: resolveNumber(k, entry, *info, std::get<double>(value), scale); break;
        case GenericKey::Kind::Label: resolveLabel(k, entry, *info, std::get<std::string>(value)); break;
        case GenericKey::Kind::Curve: resolveCurve(k, entry, *info, std::get<Curve>(value), scale); break;
        case GenericKey::Kind::Table: resolveTable(k, entry, *info, std::get<Table>(value), scale); break;
        }
    }

    // Runs after all writes are in. emplace keeps the first source of a field, so later writes are
    // reported against that one, for example two tables that both set the same axis field. The
    // writes themselves stay in the result.
    void checkDuplicates()
    {
        std::map<std::string, std::string> firstSource;
        for (auto const &write : result.writes) {
            auto const [seen, isNew] = firstSource.emplace(write.field, write.source);
            if (!isNew)
                problem(write.source, inQuotes(write.field) + " is also written by " + seen->second);
        }
    }

private:
    bool checkFieldRange(std::string const &key, std::string const &field, FieldInfo const &info,
                         std::vector<double> const &numbers)
    {
        if (!info.hasRange)
            return true;
        // The slack absorbs rounding from the unit conversion and grows with the limits: for 0 to
        // 8000 it is 0.000008.
        double const tolerance = 1e-9 * std::max({1.0, std::fabs(info.minimum), std::fabs(info.maximum)});
        for (double const v : numbers) {
            // Written as a negation so that NaN counts as outside. The first bad number ends the
            // check, giving one problem per array.
            if (!(info.minimum - tolerance <= v && v <= info.maximum + tolerance)) {
                problem(key, "value " + numberText(v) + " for " + inQuotes(field) + " is outside "
                                 + numberText(info.minimum) + " to " + numberText(info.maximum));
                return false;
            }
        }
        return true;
    }

    // Gives exactly count bins or reports a problem. low and high are the ends of the source data
    // and matter only when bins have to be generated.
    std::optional<AxisBins> axisBinsFor(std::string const &key, std::string const &axis, std::int32_t count,
                                        double low, double high)
    {
        auto tuneBins = m_axisBins(axis);
        // The tune's bins are taken only if their number fits the field and they rise strictly.
        // The sign test comes before the cast, which would turn a negative count into a huge size.
        if (tuneBins && count >= 0 && tuneBins->size() == std::size_t(count) && strictlyIncreasing(*tuneBins))
            return AxisBins{std::move(*tuneBins), false};
        // At least two bins are needed, as the spacing below divides by count - 1.
        if (count <= 1 || !(high > low)) {
            problem(key, "the tune's " + inQuotes(axis) + " bins are not usable and cannot be set");
            return std::nullopt;
        }
        double const d = high - low;
        // Bins are rounded to a step suited to the span. From 500 to 6500 with 16 bins the step is
        // 1 and the bins are 500, 900, 1300 up to 6500; from 0 to 1 with 5 bins it is 0.01, giving
        // 0, 0.25, 0.5, 0.75, 1.
        double const step = d >= 100 ? 1 : d >= 10 ? 0.1 : 0.01;
        AxisBins generated{{}, true};
        generated.bins.reserve(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i)
            generated.bins.push_back(std::round((low + i * d / (count - 1)) / step) * step);
        // Rounding can make neighbours equal when bins are dense: 201 bins from 0 to 100 lie 0.5
        // apart, so the second and third both become 1.
        if (!strictlyIncreasing(generated.bins)) {
            problem(key, "too many " + inQuotes(axis) + " bins for the range " + numberText(low) + " to "
                             + numberText(high));
            return std::nullopt;
        }
        return generated;
    }

    void resolveNumber(std::string const &k, MapEntry const &entry, FieldInfo const &info, double value,
                       UnitScale const &scale)
    {
        // The range test is made on the converted number, because the limits are in the field's
        // units.
        double const raw = value * scale.scale + scale.offset;
        if (checkFieldRange(k, entry.field, info, {raw}))
            result.writes.push_back({entry.field, raw, k});
    }

    void resolveLabel(std::string const &k, MapEntry const &entry, FieldInfo const &info, std::string text)
    {
        // Without labels the generic word itself has to be an option text of the field.
        if (!entry.labels.empty()) {
            auto const label = entry.labels.find(text);
            if (label == entry.labels.end()) {
                problem(k, inQuotes(text) + " has no " + m_mapping.name + " option");
                return;
            }
            text = label->second;
        }
        if (auto const number = optionValue(info, text))
            result.writes.push_back({entry.field, text, k, false, *number});
        else
            problem(k, inQuotes(text) + " is not an option of " + inQuotes(entry.field));
    }

    void resolveCurve(std::string const &k, MapEntry const &entry, FieldInfo const &info, Curve const &curve,
                      UnitScale const &scale)
    {
        // A catalogue record is kept with its problems: fit only a sound curve.
        if (curve.x.size() != curve.y.size() || !usableBins(curve.x)) {
            problem(k, "the curve needs 2 to 64 points with strictly increasing x and one y per x");
            return;
        }
        bool const oneRow = info.rows == 1;
        // Bins needed along the curve: the columns for a 1-D field or along "x", otherwise the
        // rows.
        std::int32_t const count = oneRow || entry.along == "x" ? info.columns : info.rows;
        auto const axis = axisBinsFor(k, entry.x, count, curve.x.front(), curve.x.back());
        if (!axis)
            return;
        std::vector<double> numbers;
        numbers.reserve(axis->bins.size());
        // Interpolation happens in generic units and the scale is applied to its result; the x
        // bins are not converted.
        for (double const bin : axis->bins)
            numbers.push_back(interpolate(curve.x, curve.y, bin) * scale.scale + scale.offset);
        std::vector<double> data = oneRow ? numbers : curveGrid(numbers, info, entry.along == "x");
        if (!checkFieldRange(k, entry.field, info, data))
            return;
        // Bins taken from the tune are already there, so only generated ones need a write, after a
        // check against the axis field's own range.
        if (axis->generated) {
            auto const axisInfo = m_fieldInfo(entry.x);
            if (!axisInfo) {
                problem(k, "INI has no axis field " + inQuotes(entry.x));
                return;
            }
            if (!checkFieldRange(k, entry.x, *axisInfo, axis->bins))
                return;
            result.writes.push_back({entry.x, axis->bins, k});
        }
        result.writes.push_back({entry.field, std::move(data), k, true});
    }

    // The curve repeated along the other axis of a 2-D field.
    static std::vector<double> curveGrid(std::vector<double> const &numbers, FieldInfo const &info, bool alongX)
    {
        // A negative size is clamped to 0 before the cast, which would otherwise ask reserve for
        // an enormous grid.
        std::size_t const rows = std::size_t(std::max(info.rows, 0));
        std::size_t const columns = std::size_t(std::max(info.columns, 0));
        std::vector<double> grid;
        grid.reserve(rows * columns);
        for (std::size_t r = 0; r < rows; ++r) {
            // numbers holds one entry per column or per row, depending on alongX, so the index
            // stays in bounds. For 1, 2 in a 2 by 2 field the grid is 1, 2, 1, 2 along x and 1, 1,
            // 2, 2 along y.
            for (std::size_t c = 0; c < columns; ++c)
                grid.push_back(numbers[alongX ? c : r]);
        }
        return grid;
    }

    void resolveTable(std::string const &k, MapEntry const &entry, FieldInfo const &info, Table const &table,
                      UnitScale const &scale)
    {
        // A table file is kept with its problems: fit only a sound table.
        if (!usableBins(table.x) || !usableBins(table.y) || table.z.size() != table.x.size() * table.y.size()) {
            problem(k, "the table needs 2 to 64 strictly increasing x and y bins and one value per cell");
            return;
        }
        // With equal dimensions the table's own bins replace the tune's and no cell is resampled;
        // otherwise the table is fitted to the field's shape.
        bool const sameShape = info.columns >= 0 && info.rows >= 0 && std::size_t(info.columns) == table.x.size()
                               && std::size_t(info.rows) == table.y.size();
        if (sameShape)
            writeTableAsIs(k, entry, info, table, scale);
        else
            writeResampledTable(k, entry, info, table, scale);
    }

    void writeTableAsIs(std::string const &k, MapEntry const &entry, FieldInfo const &info, Table const &table,
                        UnitScale const &scale)
    {
        auto const xInfo = m_fieldInfo(entry.x);
        auto const yInfo = m_fieldInfo(entry.y);
        if (!xInfo || !yInfo) {
            problem(k, "INI has no axis field " + inQuotes(!xInfo ? entry.x : entry.y));
            return;
        }
        if (!checkFieldRange(k, entry.x, *xInfo, table.x) || !checkFieldRange(k, entry.y, *yInfo, table.y))
            return;
        // The scale applies to the cells only; the axis bins are checked and written as the table
        // gives them.
        std::vector<double> data = scaled(table.z, scale);
        if (!checkFieldRange(k, entry.field, info, data))
            return;
        result.writes.push_back({entry.x, table.x, k});
        result.writes.push_back({entry.y, table.y, k});
        result.writes.push_back({entry.field, std::move(data), k});
    }

    // Keeps the write of a generated axis aside; false when it cannot be set.
    bool keepAxisWrite(std::string const &k, std::string const &axis, AxisBins const &bins,
                       std::vector<FieldWrite> &kept)
    {
        // The tune already holds these bins, so there is nothing to write and the caller may go
        // on.
        if (!bins.generated)
            return true;
        auto const axisInfo = m_fieldInfo(axis);
        if (!axisInfo) {
            problem(k, "INI has no axis field " + inQuotes(axis));
            return false;
        }
        if (!checkFieldRange(k, axis, *axisInfo, bins.bins))
            return false;
        kept.push_back({axis, bins.bins, k});
        return true;
    }

    void writeResampledTable(std::string const &k, MapEntry const &entry, FieldInfo const &info, Table const &table,
                             UnitScale const &scale)
    {
        auto const xBins = axisBinsFor(k, entry.x, info.columns, table.x.front(), table.x.back());
        if (!xBins)
            return;
        auto const yBins = axisBinsFor(k, entry.y, info.rows, table.y.front(), table.y.back());
        if (!yBins)
            return;
        std::vector<FieldWrite> kept;
        // Both axes are tried before either result is tested, so problems with x and y are
        // reported together.
        bool const xOk = keepAxisWrite(k, entry.x, *xBins, kept);
        bool const yOk = keepAxisWrite(k, entry.y, *yBins, kept);
        if (!xOk || !yOk)
            return;
        std::vector<double> data = scaled(resampleTable(table, xBins->bins, yBins->bins), scale);
        if (!checkFieldRange(k, entry.field, info, data))
            return;
        // Reached only when the axes and the data have all passed, so axis writes never appear
        // without their table.
        for (auto &axisWrite : kept)
            result.writes.push_back(std::move(axisWrite));
        result.writes.push_back({entry.field, std::move(data), k, true});
    }

    Mapping const &m_mapping;
    FieldInfoLookup const &m_fieldInfo;
    AxisBinsLookup const &m_axisBins;
};

} // namespace

Resolution resolve(GenericValues const &values, Mapping const &mapping, FieldInfoLookup const &fieldInfo,
                   AxisBinsLookup const &axisBins)
{
    Resolver resolver(mapping, fieldInfo, axisBins);
    for (auto const &constant : mapping.constants)
        resolver.resolveConstant(constant);
    for (auto const &generic : genericKeys()) {
        auto const value = values.find(generic.key);
        if (value != values.end())
            resolver.resolveKey(generic, value->second);
    }
    resolver.checkDuplicates();
    // A member of a local object is not moved implicitly on return; without std::move the vectors
    // would be copied.
    return std::move(resolver.result);
}

} // namespace vl::primecal
