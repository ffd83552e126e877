/*
 * Builds the JSON form of a parts catalogue and of one engine's tables. partsToJson runs every
 * list through listToJson with the writer of its record type, and each writer lets writePartInfo
 * put in the common keys before it adds its own. Optional values that are empty are left out,
 * while required ones are written even when they are empty or zero. Nothing is validated here, and
 * the inputs are only read.
 */
#include "catalog/CatalogWriters.h"

namespace vl::primecal {

namespace {

json::Value numbersToJson(std::vector<double> const &numbers)
{
    std::vector<json::Value> elements;
    elements.reserve(numbers.size());
    for (double const number : numbers)
        elements.emplace_back(number);
    // Moved, so the finished elements are handed over instead of being copied one by one.
    return json::Value(std::move(elements));
}

// x and y are written as they are, even if their lengths differ.
json::Value curveToJson(Curve const &curve)
{
    json::Object object;
    object["x"] = numbersToJson(curve.x);
    object["y"] = numbersToJson(curve.y);
    return json::Value(std::move(object));
}

// Absent and zero are different things: an optional that holds 0 is written as 0, and only an
// empty one leaves the key out.
void putOptionalNumber(json::Object &object, char const *key, std::optional<double> const &value)
{
    if (value)
        object[key] = json::Value(*value);
}

// For texts where empty means not given. Required texts are assigned directly by the callers and
// so appear even when empty.
void putNonEmptyString(json::Object &object, char const *key, std::string const &text)
{
    if (!text.empty())
        object[key] = json::Value(text);
}

// Writes the keys that every kind of part shares. It works on the caller's object, so the part's
// own keys end up beside them and not in a nested object.
void writePartInfo(json::Object &object, PartInfo const &info)
{
    object["id"] = json::Value(info.id);
    object["name"] = json::Value(info.name);
    object["version"] = json::Value(info.version);
    putNonEmptyString(object, "description", info.description);
    // Written only when true; a missing key stands for false.
    if (info.old)
        object["old"] = json::Value(true);
    putNonEmptyString(object, "manufacturer", info.manufacturer);
    // An empty list leaves no key at all, in line with the optional texts.
    if (!info.partNumbers.empty()) {
        std::vector<json::Value> numbers;
        for (auto const &number : info.partNumbers)
            numbers.emplace_back(number);
        object["partNumbers"] = json::Value(std::move(numbers));
    }
}

json::Value engineToJson(Engine const &engine)
{
    json::Object object;
    writePartInfo(object, engine);
    object["make"] = json::Value(engine.make);
    putNonEmptyString(object, "family", engine.family);
    putNonEmptyString(object, "code", engine.code);
    putNonEmptyString(object, "years", engine.years);
    putNonEmptyString(object, "generation", engine.generation);
    putNonEmptyString(object, "blockMaterial", engine.blockMaterial);
    object["displacementCc"] = json::Value(engine.displacementCc);
    // JSON numbers are doubles here, so the whole number is converted explicitly.
    object["cylinders"] = json::Value(double(engine.cylinders));
    object["compressionRatio"] = json::Value(engine.compressionRatio);
    object["firingOrder"] = json::Value(engine.firingOrder);
    putNonEmptyString(object, "tables", engine.tables);
    return json::Value(std::move(object));
}

json::Value throttleToJson(Throttle const &throttle)
{
    json::Object object;
    writePartInfo(object, throttle);
    object["type"] = json::Value(throttle.type);
    object["boreMm"] = json::Value(throttle.boreMm);
    // The three gains are independent of each other, so a throttle may be written with any subset
    // of them.
    putOptionalNumber(object, "etbP", throttle.etbP);
    putOptionalNumber(object, "etbI", throttle.etbI);
    putOptionalNumber(object, "etbD", throttle.etbD);
    return json::Value(std::move(object));
}

json::Value mapSensorToJson(MapSensor const &sensor)
{
    json::Object object;
    writePartInfo(object, sensor);
    object["inputType"] = json::Value(sensor.inputType);
    putNonEmptyString(object, "subType", sensor.subType);
    // The two voltage and pressure pairs are required values and are written even at 0, since 0
    // can be a real reading.
    object["lowV"] = json::Value(sensor.lowV);
    object["lowKpa"] = json::Value(sensor.lowKpa);
    object["highV"] = json::Value(sensor.highV);
    object["highKpa"] = json::Value(sensor.highKpa);
    return json::Value(std::move(object));
}

json::Value injectorToJson(Injector const &injector)
{
    json::Object object;
    writePartInfo(object, injector);
    object["flowCcMin"] = json::Value(injector.flowCcMin);
    object["ratedPressureKpa"] = json::Value(injector.ratedPressureKpa);
    // Always present: a curve without points becomes an object with two empty arrays.
    object["deadTime"] = curveToJson(injector.deadTime);
    putNonEmptyString(object, "impedance", injector.impedance);
    putOptionalNumber(object, "lengthMm", injector.lengthMm);
    putOptionalNumber(object, "oRingMm", injector.oRingMm);
    return json::Value(std::move(object));
}

json::Value coilToJson(Coil const &coil)
{
    json::Object object;
    writePartInfo(object, coil);
    object["type"] = json::Value(coil.type);
    object["dwell"] = curveToJson(coil.dwell);
    return json::Value(std::move(object));
}

json::Value triggerToJson(Trigger const &trigger)
{
    json::Object object;
    writePartInfo(object, trigger);
    object["pattern"] = json::Value(trigger.pattern);
    // Tooth counts belong to the toothed pattern alone. For any other pattern they are dropped,
    // even if the record holds numbers in them.
    if (trigger.pattern == "toothed") {
        object["totalTeeth"] = json::Value(double(trigger.totalTeeth));
        object["missingTeeth"] = json::Value(double(trigger.missingTeeth));
    }
    object["offsetDeg"] = json::Value(trigger.offsetDeg);
    return json::Value(std::move(object));
}

json::Value tempSensorToJson(TempSensor const &sensor)
{
    json::Object object;
    writePartInfo(object, sensor);
    std::vector<json::Value> points;
    // The points keep their stored order; nothing is sorted here.
    for (auto const &point : sensor.points) {
        // Made anew for each point, because the last step of the loop moves its contents away.
        json::Object pointObject;
        pointObject["c"] = json::Value(point.c);
        pointObject["ohm"] = json::Value(point.ohm);
        points.emplace_back(std::move(pointObject));
    }
    object["points"] = json::Value(std::move(points));
    return json::Value(std::move(object));
}

// Record is deduced from the list and from the writer, so pairing a list with the writer of
// another type does not compile.
template<typename Record>
json::Value listToJson(std::vector<Record> const &records, json::Value (*recordToJson)(Record const &))
{
    std::vector<json::Value> elements;
    elements.reserve(records.size());
    for (auto const &record : records)
        elements.push_back(recordToJson(record));
    return json::Value(std::move(elements));
}

// Only complete rows are written: a table kept with problems may hold fewer
// values than its bins call for, and nothing past the end of z is read.
json::Value tableToJson(Table const &table)
{
    json::Object object;
    object["x"] = numbersToJson(table.x);
    object["y"] = numbersToJson(table.y);
    // z is one flat list, row after row, with one value per x bin; this is the length of a row.
    std::size_t const width = table.x.size();
    std::vector<json::Value> rows;
    for (std::size_t r = 0; r < table.y.size(); ++r) {
        std::size_t const start = r * width;
        // With 3 x bins, 2 y bins and only 5 values, row 0 takes values 0 to 2. Row 1 would need 3
        // + 3 = 6, more than 5, so the loop ends with one row. Later rows start further on and
        // could not fit either.
        if (start + width > table.z.size())
            break;
        // The offsets are converted because iterator arithmetic works with a signed type.
        rows.push_back(numbersToJson(std::vector<double>(table.z.begin() + std::ptrdiff_t(start),
                                                         table.z.begin() + std::ptrdiff_t(start + width))));
    }
    // Written even when no row was complete, so a table always has x, y and z.
    object["z"] = json::Value(std::move(rows));
    return json::Value(std::move(object));
}

} // namespace

// All the lists are written, empty ones as empty arrays, so the top-level keys are the same for
// every catalogue.
json::Value partsToJson(Parts const &parts)
{
    json::Object object;
    object["schema"] = json::Value(1.0);
    object["engines"] = listToJson(parts.engines, engineToJson);
    object["throttles"] = listToJson(parts.throttles, throttleToJson);
    object["mapSensors"] = listToJson(parts.mapSensors, mapSensorToJson);
    object["injectors"] = listToJson(parts.injectors, injectorToJson);
    object["coils"] = listToJson(parts.coils, coilToJson);
    object["triggers"] = listToJson(parts.triggers, triggerToJson);
    object["tempSensors"] = listToJson(parts.tempSensors, tempSensorToJson);
    return json::Value(std::move(object));
}

// Tables and curves are treated differently: a table is written only if tableKinds lists its kind,
// whereas every curve in the map is written.
json::Value tablesToJson(EngineTables const &tables)
{
    json::Object object;
    object["schema"] = json::Value(1.0);
    object["id"] = json::Value(tables.id);
    putNonEmptyString(object, "source", tables.source);
    // Without any tables the key is left out, and the same goes for the curves below.
    if (!tables.tables.empty()) {
        json::Object tablesObject;
        // Goes through the known kinds and looks each one up, so a kind that this engine lacks is
        // passed over.
        for (auto const &kind : tableKinds()) {
            auto const found = tables.tables.find(kind);
            if (found != tables.tables.end())
                tablesObject[kind] = tableToJson(found->second);
        }
        object["tables"] = json::Value(std::move(tablesObject));
    }
    if (!tables.curves.empty()) {
        json::Object curvesObject;
        for (auto const &[kind, curve] : tables.curves)
            curvesObject[kind] = curveToJson(curve);
        object["curves"] = json::Value(std::move(curvesObject));
    }
    return json::Value(std::move(object));
}

} // namespace vl::primecal
