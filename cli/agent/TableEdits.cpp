// set-table, set-table-cell, set-curve and set-curve-point: the values of a
// table's Z field and of a curve's Y field, element by element.

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"
#include "agent/DefinitionRecords.h"
#include "agent/ValueEdits.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "project/JsonReading.h"

#include <cmath>
#include <limits>

namespace vl::cli {

namespace {

// What the four commands need to address elements, found before an edit is made. The count and
// columns are the bounds that the given rows, points and indexes are checked against.
struct ArrayTarget {
    QString name;      // the field that holds the values
    qint64 count = 0;  // its elements
    int cols = 0;      // columns of a table
};

// The table's Z field in the tune with its column count.
ArrayTarget tableTarget(CliProjectLoader &loader, const QString &id)
{
    const ini::IniFile &definition = loader.requireDefinition();
    const tune::Tune &tune = loader.requireTune();
    const auto *table = definition.Tables.find(id);
    if (!table)
        fail(QStringLiteral("Table '%1' not found in INI").arg(id));
    ArrayTarget target;
    // The table record names only the field; the values and their number come from the tune, so
    // both must be there.
    target.name = records::zBinVariable(*table);
    const tune::TuneValue *value = target.name.isEmpty() ? nullptr : tune.fields.find(target.name);
    if (!value)
        fail(QStringLiteral("Table data field '%1' not found in tune").arg(target.name));
    if (!value->arrayValues)
        fail(QStringLiteral("Table has no data"));
    target.count = value->arrayValues->size();
    // The same rule as in get-table, so that a cell has the same row and column when read and when
    // written: 256 values without a recorded width count as 16 columns.
    target.cols = value->cols ? *value->cols : int(std::sqrt(double(target.count)));
    // Callers divide the count by the columns to get the rows. An empty array has a square root of
    // 0, and with 1 column instead it gives 0 rows rather than a division by zero.
    if (target.cols < 1)
        target.cols = 1;
    return target;
}

// The curve's Y field in the tune.
ArrayTarget curveTarget(CliProjectLoader &loader, const QString &id)
{
    const ini::IniFile &definition = loader.requireDefinition();
    const auto *curve = definition.Curves.find(id);
    if (!curve)
        fail(QStringLiteral("Curve '%1' not found in INI").arg(id));
    ArrayTarget target;
    target.name = records::yBinVariable(*curve);
    // Tested before the tune is asked for, so a curve without a Y variable gets its own message
    // instead of one about a missing field.
    if (target.name.isEmpty())
        fail(QStringLiteral("Curve '%1' has no Y bin variable").arg(id));
    const tune::Tune &tune = loader.requireTune();
    const tune::TuneValue *value = tune.fields.find(target.name);
    if (!value || !value->arrayValues)
        fail(QStringLiteral("Curve data field '%1' not found in tune").arg(target.name));
    target.count = value->arrayValues->size();
    // A curve counts as a single row whose columns are its points.
    target.cols = int(target.count);
    return target;
}

// One JSON number, or the text get-table answers for a cell that holds no
// finite number ("NaN", "Infinity", "-Infinity"); anything else is
// refused, never read as 0.
double jsonCellNumber(const QJsonValue &cell, const QString &where)
{
    // The qualified name takes the project's JSON reader, not the jsonNumber that the queries use
    // to write numbers.
    const std::optional<double> number = vl::project::jsonNumber(cell);
    // A cell that is a JSON number must be finite, while a text cell the reader accepts may stand
    // for a value that is not: "NaN" as text passes this test.
    if (!number || (cell.isDouble() && !std::isfinite(*number)))
        fail(QStringLiteral("Value at %1 is not a number").arg(where));
    return *number;
}

QJsonArray parseArray(const QString &text, const QString &invalid)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON may still be an object, which parses without an error, so the kind of document is
    // tested as well.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        fail(invalid);
    return document.array();
}

// Writes the numbers to elements 0, 1, ... inside one edit group.
void writeElements(project::ProjectManager &manager, const QString &name, const QList<double> &numbers)
{
    // The group must be closed on each way out. If setValue throws halfway, the catch closes it
    // and passes the failure on; without that the manager would be left with an open group.
    // Elements past the end of the list are not touched.
    manager.beginEditGroup();
    try {
        for (qsizetype k = 0; k < numbers.size(); ++k)
            manager.setValue(name, int(k), numbers.at(k));
    } catch (...) {
        manager.endEditGroup();
        throw;
    }
    manager.endEditGroup();
}

// The same offline option decides here how the project is loaded and later, in saveAndPush,
// whether changes are pushed, so the two agree.
CliProjectLoader::Pushes pushesOf(const AgentOptions &options)
{
    return options.offline ? CliProjectLoader::Pushes::No : CliProjectLoader::Pushes::Yes;
}

// Saves and (unless offline) pushes; the note of the limits, with why a
// push was skipped.
QString saveAndPush(CliProjectLoader &loader, const AgentOptions &options, const QString &label,
                    const QString &limitNote)
{
    // The save comes first, so a failure in it ends the command before anything is pushed.
    // Offline, pushEcuChanges is not called and only the limit note is left.
    loader.saveTune(options.overwriteChanged);
    return joinedNote(limitNote, options.offline ? QString() : loader.pushEcuChanges(label));
}

} // namespace

// Reads and checks the whole input before the first write: a bad cell in the last row fails the
// command with no element set. Only then come the writes, the save and the push.
int setTable(const AgentOptions &options)
{
    return runHandler(QStringLiteral("set-table"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")), pushesOf(options));
        const QString id = options.values.value(QStringLiteral("id"));
        const ArrayTarget target = tableTarget(loader, id);
        const QString invalid = QStringLiteral("Invalid JSON 2D array");
        const QJsonArray rows = parseArray(options.values.value(QStringLiteral("values")), invalid);
        // Whole rows only: 256 values in 16 columns make 16 rows.
        const qint64 tableRows = target.count / target.cols;
        // Fewer rows than the table has are accepted and fill it from the top: 3 rows of 16 write
        // elements 0 to 47 and leave the rest as they were.
        if (rows.size() > tableRows)
            fail(QStringLiteral("Table '%1' has %2 rows; %3 were given").arg(id).arg(tableRows).arg(rows.size()));
        QList<double> numbers;
        // Only for the answer's "cols". It stays 0 for an empty outer array, which passes the
        // checks and writes no cell.
        int firstCols = 0;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (!rows.at(r).isArray())
                fail(invalid);
            const QJsonArray row = rows.at(r).toArray();
            if (r == 0)
                firstCols = int(row.size());
            // The numbers go into one flat list, so each row must be full. A row of 15 in a table
            // of 16 columns would move each later cell one place forward.
            if (row.size() != target.cols)
                fail(QStringLiteral("Row %1 has %2 values; table '%3' has %4 columns")
                         .arg(r)
                         .arg(row.size())
                         .arg(id)
                         .arg(target.cols));
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QString where = QStringLiteral("row %1, column %2").arg(r).arg(c);
                numbers.append(jsonCellNumber(row.at(c), where));
                // The list's last index is the cell's element in the field, because all earlier
                // rows were full: with 16 columns, row 1, column 2 is the 19th number and so
                // element 18.
                checkGivenBack(loader.manager, target.name, numbers.size() - 1, numbers.last(), where);
            }
        }
        writeElements(loader.manager, target.name, numbers);
        // The limit note is an argument, so it is read after the writes and before saveAndPush
        // starts to save.
        const QString note =
            saveAndPush(loader, options, QStringLiteral("set-table(%1)").arg(id), loader.manager.limitNote());
        ResultObject result;
        result.add("id", id)
            .add("zVariable", target.name)
            .add("rows", rows.size())
            .add("cols", firstCols)
            .add("cellsWritten", numbers.size())
            .add("saved", true);
        return withLimitNote(result, note);
    });
}

int setTableCell(const AgentOptions &options)
{
    return runHandler(QStringLiteral("set-table-cell"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")), pushesOf(options));
        const QString id = options.values.value(QStringLiteral("id"));
        const int row = requireInt(options, QStringLiteral("row"), 0);
        const int col = requireInt(options, QStringLiteral("col"), 0);
        const double value = requireValueNumber(options, QStringLiteral("value"));
        const ArrayTarget target = tableTarget(loader, id);
        // The column needs its own check against the width. In a table of 16 columns, row 0 with
        // column 16 would otherwise address the first cell of row 1.
        checkElement(QStringLiteral("Column"), col, target.cols, id);
        checkElement(QStringLiteral("Row"), row, target.count / target.cols, id);
        // Row by row as in get-table: row 2, column 3 of 16 columns is element 35. The product is
        // formed in 64 bits and narrowed after the bounds are checked.
        const int element = int(qint64(row) * target.cols + col);
        checkGivenBack(loader.manager, target.name, element, value,
                       QStringLiteral("row %1, column %2").arg(row).arg(col));
        // Must be read before setValue, which replaces it.
        const double oldValue = loader.manager.value(target.name, element);
        loader.manager.setValue(target.name, element, value);
        const QString label = QStringLiteral("set-table-cell(%1[%2,%3])").arg(id).arg(row).arg(col);
        const QString note = saveAndPush(loader, options, label, loader.manager.limitNote());
        ResultObject result;
        // "newValue" is read back from the manager after the save and push, so it shows what the
        // field holds then and not just the number that was asked for.
        result.add("id", id)
            .add("row", row)
            .add("col", col)
            .add("oldValue", heldNumber(oldValue, shownDigits(loader.manager, target.name)))
            .add("newValue", shownNumber(loader.manager.value(target.name, element), shownDigits(loader.manager, target.name)))
            .add("saved", true);
        return withLimitNote(result, note);
    });
}

// The same order as set-table for a flat list: all points are checked, then written in one edit
// group, then saved and pushed.
int setCurve(const AgentOptions &options)
{
    return runHandler(QStringLiteral("set-curve"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")), pushesOf(options));
        const QString id = options.values.value(QStringLiteral("id"));
        const ArrayTarget target = curveTarget(loader, id);
        const QJsonArray points = parseArray(options.values.value(QStringLiteral("values")),
                                             QStringLiteral("Invalid JSON array"));
        // A shorter list is accepted and sets the first points only; the others keep their values.
        if (points.size() > target.count)
            fail(QStringLiteral("Curve '%1' has %2 points; %3 were given").arg(id).arg(target.count).arg(points.size()));
        QList<double> numbers;
        for (qsizetype k = 0; k < points.size(); ++k) {
            const QString where = QStringLiteral("index %1").arg(k);
            numbers.append(jsonCellNumber(points.at(k), where));
            // A point's place in the list is its element in the Y field, so k serves for both.
            checkGivenBack(loader.manager, target.name, k, numbers.last(), where);
        }
        writeElements(loader.manager, target.name, numbers);
        const QString note =
            saveAndPush(loader, options, QStringLiteral("set-curve(%1)").arg(id), loader.manager.limitNote());
        ResultObject result;
        result.add("id", id)
            .add("yVariable", target.name)
            .add("pointsWritten", numbers.size())
            .add("saved", true);
        return withLimitNote(result, note);
    });
}

// One element of the curve's Y field, with the index checked against the number of values in the
// tune. The save that follows covers the tune, not just this point.
int setCurvePoint(const AgentOptions &options)
{
    return runHandler(QStringLiteral("set-curve-point"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")), pushesOf(options));
        const QString id = options.values.value(QStringLiteral("id"));
        const int index = requireInt(options, QStringLiteral("index"), 0);
        const double value = requireValueNumber(options, QStringLiteral("value"));
        const ArrayTarget target = curveTarget(loader, id);
        checkElement(QStringLiteral("Index"), index, target.count, id);
        checkGivenBack(loader.manager, target.name, index, value, QStringLiteral("index %1").arg(index));
        // Taken before the write so that the answer can give both values; the new one is read back
        // below.
        const double oldValue = loader.manager.value(target.name, index);
        loader.manager.setValue(target.name, index, value);
        const QString label = QStringLiteral("set-curve-point(%1[%2])").arg(id).arg(index);
        const QString note = saveAndPush(loader, options, label, loader.manager.limitNote());
        ResultObject result;
        result.add("id", id)
            .add("index", index)
            .add("oldValue", heldNumber(oldValue, shownDigits(loader.manager, target.name)))
            .add("newValue", shownNumber(loader.manager.value(target.name, index), shownDigits(loader.manager, target.name)))
            .add("saved", true);
        return withLimitNote(result, note);
    });
}

} // namespace vl::cli
