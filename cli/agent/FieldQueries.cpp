// get-field, get-scalar, get-curve and get-table: the tune as saved.

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"
#include "agent/DefinitionRecords.h"

#include <cmath>

namespace vl::cli {

namespace {

// The returned reference points into the tune, so it holds only as long as the loader that owns
// the tune. fail must leave the function, because the null pointer would be dereferenced right
// after it.
const tune::TuneValue &requireTuneValue(const tune::Tune &tune, const QString &name)
{
    const tune::TuneValue *value = tune.fields.find(name);
    if (!value)
        fail(QStringLiteral("Field '%1' not found in tune. Use list-fields to see available fields.").arg(name));
    return *value;
}

// The bins object of an axis field, when the tune holds it as an array.
void addBins(ResultObject &result, const char *key, const tune::Tune &tune, const QString &variable)
{
    // An axis without a variable, or one the tune holds without array values, leaves its key out
    // of the answer. A reader tells "no bins" by the missing key, not by an empty list.
    if (variable.isEmpty())
        return;
    const tune::TuneValue *value = tune.fields.find(variable);
    if (!value || !value->arrayValues)
        return;
    result.add(key, ResultObject().add("variable", variable).add("values", jsonDoubleArray(*value->arrayValues)).take());
}

// The field's limits as they evaluate on the tune. A limit that gives no
// number (a ratio over a field that still holds 0) is not reported; the
// note says which field it waits for.
void addLimits(ResultObject &result, project::ProjectManager &manager, const ini::IniField &field)
{
    // Each limit is tested by itself, so a field may report "min" without "max" or the reverse.
    // NaN and both infinities fail the isfinite test.
    const double low = manager.minimumOf(field);
    const double high = manager.maximumOf(field);
    if (std::isfinite(low))
        result.add("min", jsonNumber(low));
    if (std::isfinite(high))
        result.add("max", jsonNumber(high));
}

// The sentence of a field whose scale or limits give no number, when they do.
void addWaitingNote(ResultObject &result, project::ProjectManager &manager, const ini::IniField &field)
{
    // Both refusal checks below take the tune and the definition by reference, so neither pointer
    // may be null past this point.
    if (!manager.tune || !manager.definition)
        return;
    // The scale is asked first and the limits only when the scale has nothing to say, so the
    // answer carries at most one note from here, and the scale's reason wins.
    std::optional<QString> note = tune::scaleRefusal(field, *manager.tune, *manager.definition);
    if (!note)
        note = tune::limitsRefusal(field, *manager.tune, *manager.definition, manager.minimumOf(field),
                                   manager.maximumOf(field));
    if (note)
        result.add("note", *note);
}

} // namespace

// Works from the tune entry and takes the definition as an extra: without a matching definition
// field the value is still answered, but "type", the limits and the note are left out.
int getField(const AgentOptions &options)
{
    return runHandler(QStringLiteral("get-field"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        const tune::Tune &tune = loader.requireTune();
        const tune::TuneValue &value = requireTuneValue(tune, options.values.value(QStringLiteral("name")));
        // Looked up by the name the tune entry carries, not by the option's text. The pointer may
        // be null, and each use below tests it.
        const ini::IniField *field = loader.manager.findField(value.name).field;
        ResultObject result;
        result.add("name", value.name);
        if (field)
            result.add("type", fieldKindName(field->Type));
        // Scalar, array, string and bits are tested one after another rather than as alternatives,
        // so each form the entry holds is reported. The scalar takes its digits from the
        // definition's field where there is one, else from the entry.
        if (value.scalarValue)
            result.add("scalarValue", heldNumber(*value.scalarValue, field ? loader.manager.digitsOf(*field) : value.digits));
        if (value.arrayValues)
            result.add("arrayValues", jsonDoubleArray(*value.arrayValues));
        if (value.stringValue)
            result.add("stringValue", *value.stringValue);
        // A bits field's number, with the option the definition names for
        // it where it names one.
        if (const std::optional<BitsReading> reading = bitsReading(value, field))
            addBitsReading(result, QStringLiteral("bitsRawValue"), QStringLiteral("enumValue"), *reading);
        else if (value.enumValue)
            result.add("enumValue", *value.enumValue);
        // Units the tune doesn't record are answered as an empty text, so the key is there in each
        // answer. "digits" is the entry's own count, even where the scalar above was shown with
        // the definition's.
        result.add("units", value.units.value_or(QString())).add("digits", value.digits);
        if (value.rows)
            result.add("rows", *value.rows);
        if (value.cols)
            result.add("cols", *value.cols);
        if (field) {
            addLimits(result, loader.manager, *field);
            addWaitingNote(result, loader.manager, *field);
        }
        return result.take();
    });
}

// Unlike get-field, this asks for a definition before it reads the value, and it gives one "value"
// key: the scalar where the entry has one, else the bits number. An entry with neither, such as a
// plain array, is answered without "value" and is not a failure.
int getScalar(const AgentOptions &options)
{
    return runHandler(QStringLiteral("get-scalar"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        const tune::Tune &tune = loader.requireTune();
        // The result is dropped; the call stands here for its check alone.
        loader.requireDefinition();
        const tune::TuneValue &value = requireTuneValue(tune, options.values.value(QStringLiteral("name")));
        const ini::IniField *field = loader.manager.findField(value.name).field;
        ResultObject result;
        result.add("name", value.name);
        // A bits field's number, with the option the definition names for
        // it, as sync gives them.
        if (value.scalarValue)
            result.add("value", heldNumber(*value.scalarValue, field ? loader.manager.digitsOf(*field) : value.digits));
        else if (const std::optional<BitsReading> reading = bitsReading(value, field))
            addBitsReading(result, QStringLiteral("value"), QStringLiteral("option"), *reading);
        result.add("units", value.units.value_or(QString())).add("digits", value.digits);
        if (field) {
            addLimits(result, loader.manager, *field);
            result.add("type", fieldKindName(field->Type));
            addWaitingNote(result, loader.manager, *field);
        }
        return result.take();
    });
}

// Goes from the curve's id to its definition record, from there to the Y variable's name, and then
// to that field in the tune. Missing Y data ends the command, while missing X bins only leave
// "xBins" out.
int getCurve(const AgentOptions &options)
{
    return runHandler(QStringLiteral("get-curve"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        const ini::IniFile &definition = loader.requireDefinition();
        const tune::Tune &tune = loader.requireTune();
        const QString id = options.values.value(QStringLiteral("id"));
        const auto *curve = definition.Curves.find(id);
        if (!curve)
            fail(QStringLiteral("Curve '%1' not found in INI. Use list-curves to see available curves.").arg(id));
        const QString yName = records::yBinVariable(*curve);
        // An empty name skips the lookup and ends in the same failure as a name the tune doesn't
        // hold.
        const tune::TuneValue *y = yName.isEmpty() ? nullptr : tune.fields.find(yName);
        if (!y)
            fail(QStringLiteral("Curve data field '%1' not found in tune").arg(yName));
        if (!y->arrayValues)
            fail(QStringLiteral("Curve has no Y data"));
        ResultObject result;
        // The length counts the Y values in the tune, not the bins of the X axis.
        result.add("id", id).add("title", records::title(*curve)).add("length", y->arrayValues->size());
        addBins(result, "xBins", tune, records::xBinVariable(*curve));
        result.add("yVariable", yName)
            .add("yUnits", y->units.value_or(QString()))
            .add("yValues", jsonDoubleArray(*y->arrayValues));
        return result.take();
    });
}

// Cuts the flat Z values into rows of equal length, so "values" is a list of lists with one inner
// list for each table row.
int getTable(const AgentOptions &options)
{
    return runHandler(QStringLiteral("get-table"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        const ini::IniFile &definition = loader.requireDefinition();
        const tune::Tune &tune = loader.requireTune();
        const QString id = options.values.value(QStringLiteral("id"));
        const auto *table = definition.Tables.find(id);
        if (!table)
            fail(QStringLiteral("Table '%1' not found in INI. Use list-tables to see available tables.").arg(id));
        const QString zName = records::zBinVariable(*table);
        const tune::TuneValue *z = zName.isEmpty() ? nullptr : tune.fields.find(zName);
        if (!z)
            fail(QStringLiteral("Table data field '%1' not found in tune").arg(zName));
        if (!z->arrayValues)
            fail(QStringLiteral("Table has no data"));
        const QList<double> &cells = *z->arrayValues;
        const qsizetype n = cells.size();
        // A size the tune records wins. Without one the table is taken as square: 256 values give
        // 16 columns and then 256 / 16 = 16 rows.
        const int cols = z->cols ? *z->cols : int(std::sqrt(double(n)));
        // The max keeps the division valid for an empty array, where the square root gives 0
        // columns; the result is then 0 rows and an empty list.
        const int rows = z->rows ? *z->rows : int(n / std::max(cols, 1));
        json::JsonValue values = json::JsonValue::makeArray();
        for (int r = 0; r < rows; ++r) {
            QList<double> row;
            for (int c = 0; c < cols; ++c) {
                // Cells lie row by row: with 16 columns, row 2, column 3 is element 2 * 16 + 3 =
                // 35. The row is widened first so that the product is formed in 64 bits.
                const qint64 element = qint64(r) * cols + c;
                // Recorded rows and columns may ask for more cells than the array holds. A 4 by 4
                // table with 15 values gets 0.0 in its last cell instead of a read past the end.
                row.append(element < n ? cells.at(element) : 0.0);
            }
            values.append(jsonDoubleArray(row));
        }
        ResultObject result;
        result.add("id", id).add("title", records::title(*table)).add("rows", rows).add("cols", cols);
        addBins(result, "xBins", tune, records::xBinVariable(*table));
        addBins(result, "yBins", tune, records::yBinVariable(*table));
        result.add("zVariable", zName).add("units", z->units.value_or(QString())).add("values", std::move(values));
        return result.take();
    });
}

} // namespace vl::cli
