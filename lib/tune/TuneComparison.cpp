/*
 * Reshapes the difference report of two tunes into a TuneComparison. compareFields runs diffTunes
 * and turns each entry into a FieldChange keyed by field name, and compareTunes calls it first and
 * then sorts the result under the menus. The overloads without a StorageOverlaps build one for
 * that single call, so repeated comparisons on one definition are cheaper with a shared index.
 */
#include "tune/TuneComparison.h"

#include "tune/FieldsByName.h"
#include "tune/MenuGrouping.h"
#include "tune/StorageOverlaps.h"
#include "tune/TuneDifference.h"

namespace vl::tune {
namespace {

std::vector<double> concatenated(const Matrix &matrix)
{
    std::vector<double> values;
    for (const QList<double> &row : matrix)
        values.insert(values.end(), row.begin(), row.end());
    return values;
}

// A field the tune lacks, or one without a scalar value, reads as 0.
double scalarOf(const Tune &tune, const QString &name)
{
    const TuneValue *value = tune.fields.find(name);
    return value ? value->scalarValue.value_or(0.0) : 0.0;
}

} // namespace

TuneComparison compareFields(const Tune &a, const Tune &b, const ini::IniFile &definition)
{
    return compareFields(a, b, definition, StorageOverlaps(definition));
}

TuneComparison compareFields(const Tune &a, const Tune &b, const ini::IniFile &definition,
                             const StorageOverlaps &overlaps)
{
    TuneComparison comparison;
    const FieldsByName fields(definition);
    for (const TuneDifference &difference : diffTunes(a, b, definition, overlaps)) {
        TuneComparison::FieldChange change;
        change.name = difference.fieldName;
        if (difference.isArray && difference.localArrayValues && difference.remoteArrayValues) {
            const Matrix &local = *difference.localArrayValues;
            change.isArray = true;
            change.rows = int(local.size());
            // The column count comes from the first row, so cell (r, c) sits at r * cols + c in
            // aValues.
            change.cols = local.isEmpty() ? 0 : int(local.front().size());
            change.aValues = concatenated(local);
            change.bValues = concatenated(*difference.remoteArrayValues);
            change.changedCells = difference.differentCellCount;
            ++comparison.arrayCount;
        } else {
            change.aText = difference.localValue;
            change.bText = difference.remoteValue;
            const ini::IniField *field = fields.find(change.name);
            if (field && field->Type == ini::IniFieldKind::Scalar) {
                change.isScalar = true;
                // These are the numbers the tunes hold, whereas aText and bText were rounded
                // through the field's storage.
                change.aValue = scalarOf(a, change.name);
                change.bValue = scalarOf(b, change.name);
            }
        }
        // The key is copied out first because change is moved from in the same call.
        const QString name = change.name;
        comparison.fields.insertOrAssign(name, std::move(change));
    }
    // Without menus every change counts as outside them, so the whole key list is the starting
    // state.
    comparison.outsideFields = comparison.fields.keys();
    return comparison;
}

TuneComparison compareTunes(const Tune &a, const Tune &b, const ini::IniFile &definition)
{
    return compareTunes(a, b, definition, StorageOverlaps(definition));
}

TuneComparison compareTunes(const Tune &a, const Tune &b, const ini::IniFile &definition,
                            const StorageOverlaps &overlaps)
{
    TuneComparison comparison = compareFields(a, b, definition, overlaps);
    // The definition model carries menus once its menu, dialog, table and
    // curve records do; a definition without them has every change outside
    // the menus.
    if constexpr (MenuModel<ini::IniFile>)
        groupByMenus(comparison, definition);
    return comparison;
}

} // namespace vl::tune
