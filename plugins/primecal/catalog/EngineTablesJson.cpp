/*
 * Builds an EngineTables from one parsed document and goes on after a problem, so that one pass
 * reports as much as it can. tablesFromJson wraps the root in an ObjectReader, and readTables and
 * readCurves open nested readers that share its issue list and extend its location. Each level
 * asks for its known members first and calls reportUnknownKeys last, since that call treats
 * whatever was not asked for as unknown.
 */
#include "catalog/EngineTablesJson.h"

#include "catalog/ObjectReader.h"
#include "catalog/PartReaders.h"
#include "catalog/PartsJson.h"

namespace vl::primecal {

namespace {

// Appends the rows one after another to the flat table.z, so the value for y bin r and x bin c
// lies at r * x.size() + c; with 3 x bins, row 1 column 2 is index 5. table.x and table.y must be
// filled before this call.
void readRows(ObjectReader &reader, json::Value const &z, Table &table)
{
    if (z.type() != json::Type::Array) {
        reader.report("z", "expected an array of rows");
        return;
    }
    for (auto const &row : z.asArray()) {
        std::vector<double> const values = reader.readNumberArray(row, "z");
        if (values.size() != table.x.size()) {
            reader.report("z", "every row needs one value per x bin");
            // Stopping at the first misfit keeps a wrong x axis from being reported again for
            // every row.
            break;
        }
        table.z.insert(table.z.end(), values.begin(), values.end());
    }
    // Counts the rows in the document, not those stored, so the early stop above does not cause
    // this message by itself.
    if (z.asArray().size() != table.y.size())
        reader.report("z", "needs one row per y bin");
}

Table readTable(ObjectReader &reader, std::string const &kind)
{
    Table table;
    if (json::Value const *x = reader.member("x", true))
        table.x = reader.readNumberArray(*x, "x");
    if (json::Value const *y = reader.member("y", true))
        table.y = reader.readNumberArray(*y, "y");
    if (json::Value const *z = reader.member("z", true))
        readRows(reader, *z, table);
    reader.reportUnknownKeys();
    auto const binsFit = [](std::size_t count) { return count >= 2 && count <= 64; };
    // The empty key places the issue at the table itself, as it concerns both axes.
    if (!binsFit(table.x.size()) || !binsFit(table.y.size()))
        reader.report({}, "x and y need 2 to 64 bins each");
    checkIncreasing(reader, "x", table.x);
    checkIncreasing(reader, "y", table.y);
    reader.checkRanges("x", table.x, 0, 30000);
    reader.checkRanges("y", table.y, 0, 1000);
    ValueRange const range = tableValueRange(kind);
    reader.checkRanges("z", table.z, range.low, range.high);
    return table;
}

void readTables(ObjectReader &document, EngineTables &result)
{
    json::Value const *tables = document.member("tables", false);
    if (!tables)
        return;
    // Locations grow by level: a value in the ve table of "tables/abc.json" is reported below
    // "tables/abc.json.tables.ve".
    ObjectReader reader(*tables, document.location() + ".tables", document.issues());
    if (!reader.hasObject())
        return;
    for (auto const &kind : tableKinds()) {
        json::Value const *member = reader.member(kind, false);
        if (!member)
            continue;
        ObjectReader tableReader(*member, reader.location() + "." + kind, reader.issues());
        if (tableReader.hasObject())
            result.tables[kind] = readTable(tableReader, kind);
    }
    reader.reportUnknownKeys();
}

void readCurves(ObjectReader &document, EngineTables &result)
{
    json::Value const *curves = document.member("curves", false);
    if (!curves)
        return;
    ObjectReader reader(*curves, document.location() + ".curves", document.issues());
    if (!reader.hasObject())
        return;
    for (auto const &kind : curveKinds()) {
        // isPresent does not mark the key as asked for, so reportUnknownKeys below relies on
        // readCurve asking this same reader for it.
        if (reader.isPresent(kind))
            result.curves[kind] = readCurve(reader, kind, -60, 250, 300, 4000);
    }
    reader.reportUnknownKeys();
}

} // namespace

// A kind that is neither "ignition" nor "lambda" gets 0 to 200, including names that are not table
// kinds.
ValueRange tableValueRange(std::string const &kind)
{
    if (kind == "ignition")
        return {-20, 70};
    if (kind == "lambda")
        return {0.6, 1.6};
    return {0, 200};
}

EngineTables tablesFromJson(json::Value const &document, std::string const &where, std::vector<Issue> &issues)
{
    EngineTables result;
    ObjectReader reader(document, where, issues);
    if (!reader.hasObject())
        return result;
    // An absent schema is reported by member alone; the second test runs only when there is a
    // value to compare.
    if (reader.member("schema", true) && !hasSchemaOne(document.asObject()))
        reader.report("schema", "expected schema 1");
    result.id = reader.readString("id", true);
    // An empty id is skipped because readString has already reported a missing or mistyped one.
    if (!result.id.empty() && !isValidId(result.id))
        reader.report("id", "use lowercase letters, digits, '-' and '.'");
    result.source = reader.readString("source", false);
    readTables(reader, result);
    readCurves(reader, result);
    reader.reportUnknownKeys();
    return result;
}

} // namespace vl::primecal
