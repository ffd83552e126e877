/*
 * Checks the files that tie generic engine values to the field names of a firmware definition,
 * from reading to validation. JSON text becomes a Mapping through mappingFromJson or loadMappings,
 * and checkMapping then compares that Mapping with field descriptions supplied by a lookup
 * function. Problems do not stop the work: they are appended to a list of issues, and the tests
 * compare the text of the whole list, so number, order and wording all count. The built-in files
 * are compared with mappings assembled by hand, written out again and read back.
 */
#include "PrimecalTestSupport.h"

#include "catalog/BuiltinFiles.h"
#include "catalog/Parts.h"
#include "json/JsonWriter.h"
#include "mappings/GenericKeys.h"
#include "mappings/Mapping.h"
#include "mappings/MappingCheck.h"

#include <QTest>

using namespace vl::primecal;
using primecaltest::issuesText;

namespace {

// A mapping document around the given members of "values".
std::string mappingText(std::string const &values, std::string const &extra = {})
{
    // The extra text goes in front of "values" and must bring its own trailing comma, as the
    // "constants" rows do. With both arguments empty the result is a complete mapping that has no
    // values.
    return "{\"schema\": 1, \"id\": \"m\", \"name\": \"M\", \"signaturePrefixes\": [\"M \"], " + extra
           + "\"values\": {" + values + "}}";
}

QString mappingIssues(std::string const &text)
{
    std::vector<Issue> issues;
    // The returned mapping is dropped, because the rule tests look at the reported issues alone.
    // Text that is not JSON at all would throw out of json::parse here.
    mappingFromJson(json::parse(text), "mappings/m.json", issues);
    return issuesText(issues);
}

MapEntry entry(std::string field, std::string x = {}, std::string y = {}, std::string along = {})
{
    // Members without a parameter keep the defaults of MapEntry, so a plain entry equals one read
    // from a file that gives no scale, offset, labels or byUnits.
    MapEntry e;
    e.field = std::move(field);
    e.x = std::move(x);
    e.y = std::move(y);
    e.along = std::move(along);
    return e;
}

MapEntry labelled(std::string field, std::map<std::string, std::string> labels)
{
    // The labels translate a generic label, the key, into the option text of the firmware field,
    // the value.
    MapEntry e = entry(std::move(field));
    e.labels = std::move(labels);
    return e;
}

// The rusEFI mapping as the built-in file must hold it, built by hand.
Mapping handBuiltMapping(std::string const &id, std::string const &name, std::string const &prefix, bool fome)
{
    // One builder serves three built-in files. The fome flag selects the option texts and table
    // shapes that differ, while id, name and prefix come from the caller. A change to a built-in
    // file has to be repeated here, or the equality test fails.
    Mapping m;
    m.id = id;
    m.name = name;
    m.signaturePrefixes = {prefix};
    // The second constant depends on the flag because the same field has differently worded
    // options in the two definitions, and a constant must match an option text exactly.
    m.constants = {{"fuelAlgorithm", std::string("Speed Density")},
                   {"injectorFlowAsMassFlow", std::string(fome ? "volumetric flow" : "cc/min")},
                   {"map_sensor_type", std::string("Custom")}};
    auto &v = m.values;
    // This is the one entry with a scale of its own. The others keep the default, apart from the
    // unit-dependent scale on the lambda table.
    MapEntry displacement = entry("displacement");
    displacement.scale = 0.001;
    v["engine.displacementCc"] = displacement;
    v["engine.cylinders"] = entry("cylindersCount");
    v["engine.compressionRatio"] = entry("compressionRatio");
    v["engine.firingOrder"] = entry("firingOrder");
    // Two generic labels may lead to the same option. Going back from "true" is therefore
    // ambiguous between turbo and supercharger.
    v["air.aspiration"] = labelled("isForcedInduction", {{"na", "false"}, {"turbo", "true"}, {"supercharger", "true"}});
    // An empty optional records that the key is known and has no field, which the file spells as
    // null. Leaving the key out would be a different mapping and would also lower the count of 41
    // values.
    v["throttle.type"] = std::nullopt;
    v["throttle.boreMm"] = std::nullopt;
    v["throttle.etbP"] = entry("etb_pFactor");
    v["throttle.etbI"] = entry("etb_iFactor");
    v["throttle.etbD"] = entry("etb_dFactor");
    v["map.inputType"] = std::nullopt;
    v["map.lowV"] = entry("mapLowValueVoltage");
    v["map.lowKpa"] = entry("map_sensor_lowValue");
    v["map.highV"] = entry("mapHighValueVoltage");
    v["map.highKpa"] = entry("map_sensor_highValue");
    v["fuel.regulator"] = fome ? labelled("injectorCompensationMode", {{"mapReferenced", "None"},
                                                                        {"returnless", "Fixed rail pressure"},
                                                                        {"sensed", "Sensed Rail Pressure"}})
                               : labelled("injectorCompensationMode",
                                          {{"mapReferenced", "Manifold Referenced Pressure Regulator"},
                                           {"returnless", "Returnless fuel system"},
                                           {"sensed", "Sensed Rail Pressure"}});
    v["fuel.basePressureKpa"] = entry("fuelReferencePressure");
    v["injector.flowCcMin"] = entry("injector_flow");
    // With the flag set the curve is a 1-D array and needs just its axis. Otherwise it is stored
    // in a 2-D table, so the entry also says that the curve runs along x.
    v["injector.deadTime"] = fome ? entry("injector_battLagCorr", "injector_battLagCorrBins")
                                  : entry("injector_battLagCorrTable", "injector_battLagCorrBattBins", "", "x");
    v["coil.type"] = labelled("ignitionMode", {{"cop", "Individual Coils"}, {"wasted", "Wasted Spark"},
                                               {"distributor", "Single Coil"}});
    // The empty optional and the entry are assigned in separate branches because a conditional
    // expression would need both to have one type.
    if (fome)
        v["coil.dwell"] = std::nullopt;
    else
        v["coil.dwell"] = entry("dwellRpmVsBatvTable", "dwellVoltageCorrVoltBins", "", "y");
    v["trigger.pattern"] = fome ? labelled("trigger_type", {{"toothed", "custom toothed wheel"}, {"60-2", "60/2"},
                                                            {"36-1", "36/1"}, {"gm-7x", "GM_7X"},
                                                            {"gm-58x", "GM 60/2/2/2"}})
                                : labelled("trigger_type", {{"toothed", "custom toothed wheel"}, {"60-2", "60-2"},
                                                            {"36-1", "36-1"}, {"gm-7x", "GM_7X"},
                                                            {"gm-58x", "GM 60-2-2-2"}});
    v["trigger.totalTeeth"] = entry("trigger_customTotalToothCount");
    v["trigger.missingTeeth"] = entry("trigger_customSkippedToothCount");
    v["trigger.offsetDeg"] = entry("globalTriggerAngleOffset");
    // Two sensors with three points, each giving a temperature and a resistance, make 12 entries.
    // For example clt.t1C leads to clt_tempC_1 and clt.r1Ohm to clt_resistance_1.
    for (std::string sensor : {"clt", "iat"}) {
        for (std::string point : {"1", "2", "3"}) {
            v[sensor + ".t" + point + "C"] = entry(sensor + "_tempC_" + point);
            v[sensor + ".r" + point + "Ohm"] = entry(sensor + "_resistance_" + point);
        }
    }
    v["table.ve"] = entry("veTable", "veRpmBins", "veLoadBins");
    v["table.ignition"] = entry("ignitionTable", "ignitionRpmBins", "ignitionLoadBins");
    MapEntry lambda = entry("lambdaTable", "lambdaRpmBins", "lambdaLoadBins");
    // Unit names are stored in lower case, the form the reader folds them to, so an upper-case key
    // here would make the comparison fail.
    lambda.byUnits["afr"] = UnitScale{14.7, 0};
    v["table.lambda"] = lambda;
    v["curve.idleRpm"] = entry("cltIdleRpm", "cltIdleRpmBins");
    return m;
}

// The kinds used by these tests are 0 for a scalar, 1 for an option field and 2 for an array. An
// array with one row counts as 1-D, so field(2, 8) is a row of 8 bins and field(2, 16, 12) a grid
// of 16 columns by 12 rows.
FieldInfo field(std::int32_t kind, std::int32_t columns = 1, std::int32_t rows = 1,
                std::vector<std::string> options = {})
{
    FieldInfo info;
    info.kind = kind;
    info.columns = columns;
    info.rows = rows;
    info.options = std::move(options);
    return info;
}

QString checkIssues(Mapping const &mapping, std::map<std::string, FieldInfo> const &fields)
{
    std::vector<Issue> issues;
    // The checker sees the definition only through this function. A name that is not in the map
    // gives an empty optional, which is reported as a field the INI does not have.
    checkMapping(mapping,
                 [&](std::string const &name) -> std::optional<FieldInfo> {
                     auto const found = fields.find(name);
                     return found == fields.end() ? std::nullopt : std::optional<FieldInfo>(found->second);
                 },
                 issues);
    return issuesText(issues);
}

} // namespace

// Goes from the key list to reading, file loading and the check against a definition. A fault in
// the key list or the built-in files can therefore make several later tests fail, and the first
// failure is the one to look at.
class PrimecalMappingsTest : public QObject
{
    Q_OBJECT

private slots:
    void genericKeyList()
    {
        auto const &keys = genericKeys();
        QCOMPARE(keys.size(), std::size_t(41));
        // Both calls must return the same object and not a fresh copy, so that pointers into the
        // list, such as those findGenericKey returns, have a lasting target.
        QCOMPARE(&keys, &genericKeys());
        QCOMPARE(keys.front().key, std::string("engine.displacementCc"));
        QCOMPARE(keys.back().key, std::string("curve.idleRpm"));
        // The position pins the order: 25 keys come before the sensors and six belong to clt at 25
        // to 30, so the first iat key is at 31. The writer relies on this order too.
        QCOMPARE(keys[31].key, std::string("iat.t1C"));
        GenericKey const *ve = findGenericKey("table.ve");
        QVERIFY(ve);
        QCOMPARE(int(ve->kind), 3);
        QCOMPARE(ve->units, std::string("RPM x kPa -> %"));
        // Lookup is exact: a different case, a trailing space or an empty name finds nothing.
        QVERIFY(!findGenericKey("Table.ve") && !findGenericKey("table.ve ") && !findGenericKey(""));
        // Ties the two lists together, so a new table kind without a matching "table." key fails
        // here.
        for (auto const &kind : tableKinds())
            QVERIFY(findGenericKey("table." + kind));
        QVERIFY(findGenericKey("curve.idleRpm"));
        QCOMPARE(findGenericKey("trigger.pattern")->units, std::string("toothed | named pattern"));
    }

    void builtinMappingsMatchHandBuiltOnes()
    {
        std::vector<Issue> issues;
        std::vector<Mapping> const mappings = loadMappings(builtinFiles(), issues);
        // The issue list is compared first, because an issue explains a mismatch better than the
        // bare equality checks below.
        QCOMPARE(issuesText(issues), QString());
        QCOMPARE(mappings.size(), std::size_t(3));
        // The positions are those of the file names in sorted order, so adding another built-in
        // file can shift these indices as well as the count.
        QVERIFY(mappings[0] == handBuiltMapping("dralvex", "Dralvex", "Dralvex ", false));
        QVERIFY(mappings[1] == handBuiltMapping("fome", "FOME", "rusEFI (FOME)", true));
        QVERIFY(mappings[2] == handBuiltMapping("rusefi", "rusEFI", "rusEFI ", false));
        // The count equals the number of generic keys, so this file takes a position on each of
        // them, if only by saying null.
        QCOMPARE(mappings[2].values.size(), std::size_t(41));
    }

    void longestPrefixWins_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("mapping");
        // This signature starts with the prefixes of two mappings, one of 13 characters and one of
        // 7. Taking the first or the shorter match would pick the wrong mapping.
        QTest::newRow("FOME") << "rusEFI (FOME) master.2024" << "fome";
        QTest::newRow("rusEFI") << "rusEFI master.2024.01" << "rusefi";
        QTest::newRow("Dralvex") << "Dralvex 2.1" << "dralvex";
        // The prefix ends in a space, so the bare name is one character too short to match.
        QTest::newRow("name alone") << "rusEFI" << "";
        QTest::newRow("empty") << "" << "";
    }

    void longestPrefixWins()
    {
        QFETCH(QString, signature);
        QFETCH(QString, mapping);
        std::vector<Issue> issues;
        std::vector<Mapping> const mappings = loadMappings(builtinFiles(), issues);
        Mapping const *found = findMapping(mappings, signature.toStdString());
        // No match is a null pointer and becomes a null QString. Qt treats that as equal to the
        // empty text in the rows, so "" stands for "nothing found".
        QCOMPARE(found ? QString::fromStdString(found->id) : QString(), mapping);
        // An empty list of mappings is valid input and gives null.
        QVERIFY(!findMapping({}, "rusEFI x"));
    }

    // The reader carries on after a problem, so one document can show several rules at once.
    // Issues about values come in the order of the document, and the expected texts depend on
    // that.
    void mappingRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("issues");
        QTest::newRow("valid") << QString::fromStdString(mappingText(R"j("table.ve": {"field": "ve", "x": "r", "y": "l"})j")) << "";
        QTest::newRow("not an object") << "[]" << "mappings/m.json | expected an object";
        // Unknown members are reported before the known ones are checked. The prefixes "" and 5
        // each give an issue of their own, which is why the same line appears twice.
        QTest::newRow("header") << R"j({"schema": 2, "id": "", "name": 1, "signaturePrefixes": ["A ", "", 5],
            "extra": 1, "values": []})j"
            << "mappings/m.json: extra | unknown key\nmappings/m.json: schema | expected schema 1\n"
               "mappings/m.json: id | expected a non-empty string\nmappings/m.json: name | expected a non-empty string\n"
               "mappings/m.json: signaturePrefixes | expected non-empty strings\n"
               "mappings/m.json: signaturePrefixes | expected non-empty strings\n"
               "mappings/m.json: values | expected an object";
        // An empty prefix array has its own message, since there is no single element to blame. A
        // missing "values" is reported like one of the wrong type.
        QTest::newRow("no prefixes, no values") << R"j({"schema": 1, "id": "m", "name": "M", "signaturePrefixes": []})j"
            << "mappings/m.json: signaturePrefixes | expected a non-empty array of strings\n"
               "mappings/m.json: values | expected an object";
        // A constant must have exactly the two members with the right types. Entry 0 passes, entry
        // 1 fails on its additional member, 2 on the type of field, 3 on the boolean value, and 4
        // is not an object.
        QTest::newRow("constants") << QString::fromStdString(mappingText("", R"j("constants": [{"field": "a", "value": 1},
            {"field": "b", "value": "x", "c": 1}, {"field": 1, "value": 1}, {"field": "d", "value": true}, 7], )j"))
            << "mappings/m.json: constants[1] | expected {\"field\": string, \"value\": string or number}\n"
               "mappings/m.json: constants[2] | expected {\"field\": string, \"value\": string or number}\n"
               "mappings/m.json: constants[3] | expected {\"field\": string, \"value\": string or number}\n"
               "mappings/m.json: constants[4] | expected {\"field\": string, \"value\": string or number}";
        QTest::newRow("constants not an array") << QString::fromStdString(mappingText("", R"j("constants": {}, )j"))
            << "mappings/m.json: constants | expected an array";
        // Numbers given as text are refused and not converted. A bad scale and a bad offset in the
        // same entry are reported separately.
        QTest::newRow("scale and offset") << QString::fromStdString(mappingText(
            R"j("engine.cylinders": {"field": "c", "scale": 0}, "map.lowV": {"field": "v", "scale": "2", "offset": "1"})j"))
            << "mappings/m.json: values.engine.cylinders.scale | expected a non-zero number\n"
               "mappings/m.json: values.map.lowV.scale | expected a non-zero number\n"
               "mappings/m.json: values.map.lowV.offset | expected a number";
        // A field of the wrong type gives two issues, since it is refused as a string and then
        // counts as missing. An empty name counts as missing too.
        QTest::newRow("field missing or empty") << QString::fromStdString(mappingText(
            R"j("engine.cylinders": {"field": ""}, "map.lowV": {}, "map.highV": {"field": 3})j"))
            << "mappings/m.json: values.engine.cylinders.field | missing\n"
               "mappings/m.json: values.map.lowV.field | missing\n"
               "mappings/m.json: values.map.highV.field | expected a string\n"
               "mappings/m.json: values.map.highV.field | missing";
        // The scale of 1 equals the default and byUnits is empty, yet the entry is refused. The
        // rule looks at whether the members are present, not at whether they change anything.
        QTest::newRow("label with default scale") << QString::fromStdString(mappingText(
            R"j("coil.type": {"field": "m", "scale": 1, "byUnits": {}})j"))
            << "mappings/m.json: values.coil.type | a label value takes no scale, offset or byUnits";
        // Labels are first checked for type and then refused as a whole, because the key is a
        // number. The stray x is reported on the entry, while along is reported under its own
        // name.
        QTest::newRow("labels on a number") << QString::fromStdString(mappingText(
            R"j("engine.cylinders": {"field": "c", "labels": {"a": "b", "c": 1}, "x": "q", "along": "x"})j"))
            << "mappings/m.json: values.engine.cylinders.labels.c | expected a string\n"
               "mappings/m.json: values.engine.cylinders.labels | only label values take labels\n"
               "mappings/m.json: values.engine.cylinders | x and y apply only to curves and tables\n"
               "mappings/m.json: values.engine.cylinders.along | only a curve takes along, and it must be \"x\" or \"y\"";
        // A curve has a single axis, named by x even when it runs along y. A y member is therefore
        // refused for a curve whatever it contains.
        QTest::newRow("curve along z") << QString::fromStdString(mappingText(
            R"j("coil.dwell": {"field": "d", "x": "b", "y": "c", "along": "z"})j"))
            << "mappings/m.json: values.coil.dwell.y | a curve has one axis field, x\n"
               "mappings/m.json: values.coil.dwell.along | only a curve takes along, and it must be \"x\" or \"y\"";
        QTest::newRow("curve without axis") << QString::fromStdString(mappingText(
            R"j("coil.dwell": {"field": "d", "along": "y"})j"))
            << "mappings/m.json: values.coil.dwell.x | missing axis field";
        // The along value here is a legal one, but a table uses both axes and has no single
        // direction to choose. Each missing axis gets its own issue.
        QTest::newRow("table needs both axes") << QString::fromStdString(mappingText(
            R"j("table.ve": {"field": "ve", "along": "x", "extra": 1})j"))
            << "mappings/m.json: values.table.ve.extra | unknown key\n"
               "mappings/m.json: values.table.ve.x | missing axis field\n"
               "mappings/m.json: values.table.ve.y | missing axis field\n"
               "mappings/m.json: values.table.ve.along | only a curve takes along, and it must be \"x\" or \"y\"";
        // The entry that is an array is reported and the key is still stored without a field, as
        // entriesAsRead shows.
        QTest::newRow("not a generic key, array entry") << QString::fromStdString(mappingText(
            R"j("engine.colour": {"field": "c"}, "engine.cylinders": [])j"))
            << "mappings/m.json: values.engine.colour | not a primecal value (see FORMAT.md)\n"
               "mappings/m.json: values.engine.cylinders | expected an object or null";
        QTest::newRow("byUnits members") << QString::fromStdString(mappingText(
            R"j("table.lambda": {"field": "l", "x": "a", "y": "b", "byUnits": {"AFR": 1, "x": {"scale": 0}}})j"))
            << "mappings/m.json: values.table.lambda.byUnits.AFR | expected an object\n"
               "mappings/m.json: values.table.lambda.byUnits.x.scale | expected a non-zero number";
    }

    void mappingRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, issues);
        // The file name in the expected texts is the one that mappingIssues passes in, so the two
        // have to agree.
        QCOMPARE(mappingIssues(text.toStdString()), issues);
    }

    void entriesAsRead()
    {
        std::vector<Issue> issues;
        Mapping const m = mappingFromJson(
            json::parse(mappingText(R"j("table.lambda": {"field": "l", "x": "a", "y": "b",
                "byUnits": {"AFR": {"scale": 14}, "afr": {"scale": 15}}},
                "engine.cylinders": [], "throttle.type": null, "map.lowV": {"field": "v", "scale": 0, "offset": 2})j",
                                    R"j("constants": [{"field": "f", "value": "Speed Density"}, {"field": "n", "value": 3}], )j")),
            "mappings/m.json", issues);
        MapEntry const &lambda = *m.values.at("table.lambda");
        QCOMPARE(lambda.byUnits.size(), std::size_t(1));
        QCOMPARE(lambda.byUnits.at("afr").scale, 15.0);
        // The units are looked up without regard to case. Units that have no entry of their own,
        // as on the next line, get the plain scale of the entry, here the default of 1 and 0.
        QCOMPARE(scaleFor(lambda, "Afr"), (UnitScale{15, 0}));
        QCOMPARE(scaleFor(lambda, "lambda"), (UnitScale{1, 0}));
        // The call to at() would throw if the key were absent, so this shows that the key is
        // stored with an empty optional. A refused entry and an explicit null look the same
        // afterwards.
        QVERIFY(!m.values.at("engine.cylinders"));
        QVERIFY(!m.values.at("throttle.type"));
        // The refused scale of 0 leaves the default of 1 in place, and the valid offset beside it
        // is still taken.
        QCOMPARE(m.values.at("map.lowV")->scale, 1.0);
        QCOMPARE(m.values.at("map.lowV")->offset, 2.0);
        // A constant keeps the kind it had in the file, so 3 is stored as a number and not as the
        // text "3". Which kind it is decides later whether the field must be a scalar or an option
        // field.
        QCOMPARE(m.constants[1].value, (std::variant<double, std::string>(3.0)));
        QCOMPARE(m.signaturePrefixes, std::vector<std::string>{"M "});
    }

    void writerReadsBack()
    {
        std::vector<Issue> issues;
        for (auto const &mapping : loadMappings(builtinFiles(), issues)) {
            json::Value const document = mappingToJson(mapping);
            // Reading, writing and reading again must lose nothing. Issues from this pass land in
            // the list that is compared at the end of the test, so a complaint about the writer's
            // own output would show there.
            QVERIFY(mappingFromJson(document, "again", issues) == mapping);
        }
        // The output follows the order of the generic keys, not the input, so engine.cylinders
        // moves ahead of curve.idleRpm. The explicit null is kept, absent keys stay absent, the
        // default scale is left out, and the unknown engine.colour is dropped.
        Mapping m = mappingFromJson(json::parse(mappingText(R"j("curve.idleRpm": null, "engine.cylinders":
            {"field": "c", "offset": 1}, "engine.colour": {})j")), "m", issues);
        QCOMPARE(QString::fromStdString(json::serialize(mappingToJson(m))), QString::fromStdString(R"j({
  "schema": 1,
  "id": "m",
  "name": "M",
  "signaturePrefixes": ["M "],
  "constants": [],
  "values": {
    "engine.cylinders": {
      "field": "c",
      "offset": 1
    },
    "curve.idleRpm": null
  }
}
)j"));
        // A single issue means that the built-in mappings above added none, since they share this
        // list.
        QCOMPARE(issuesText(issues), "m: values.engine.colour | not a primecal value (see FORMAT.md)");
    }

    void loadingFromFiles()
    {
        // The names decide what is looked at. The file with an empty stem and the one outside
        // mappings/ are passed over without an issue, and so is the document that is just null.
        FileMap const files{
            {"mappings/.json", "{}"},
            {"mappings/abc.json", mappingText("", "").replace(mappingText("", "").find("\"m\""), 3, "\"abd\"")},
            {"mappings/b-first.json", "{\"schema\": 1, \"id\": \"b-first\", \"name\": \"B\", \"signaturePrefixes\": [\"M \", \"M \"], \"values\": {}}"},
            {"mappings/null.json", "null"},
            {"mappings/broken.json", "{"},
            {"mappings/list.json", "[]"},
            {"tables/x.json", "{}"},
        };
        std::vector<Issue> issues;
        std::vector<Mapping> const mappings = loadMappings(files, issues);
        // The prefix of the second file is taken already by the first, and each of its two
        // occurrences is reported. The broken file gives its parse error alone, whereas the array
        // is read as a mapping with an empty id and so gets an id issue as well.
        QCOMPARE(issuesText(issues),
                 "mappings/abc.json: id | must match the file name \"abc\"\n"
                 "mappings/b-first.json: signaturePrefixes | prefix \"M \" is used by another mapping\n"
                 "mappings/b-first.json: signaturePrefixes | prefix \"M \" is used by another mapping\n"
                 "mappings/broken.json | line 1 column 2: expected a string key\n"
                 "mappings/list.json | expected an object\n"
                 "mappings/list.json: id | must match the file name \"list\"");
        // An issue does not remove a mapping: abd, b-first and the one from list.json remain.
        // Broken and null documents produce none.
        QCOMPARE(mappings.size(), std::size_t(3));
        // Two mappings have a matching prefix of the same length, and the earlier one is chosen.
        QCOMPARE(findMapping(mappings, "M 1")->id, std::string("abd"));

        issues.clear();
        // A file with an empty stem does not count as a mapping file, so this map is treated as
        // having none, and that alone is reported.
        QVERIFY(loadMappings(FileMap{{"mappings/.json", "{}"}, {"parts.json", "{}"}}, issues).empty());
        QCOMPARE(issuesText(issues), "mappings | no mapping files");
    }

    void checkAgainstDefinition_data()
    {
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QString>("issues");
        // The kind of value decides what the field must be: text needs an option field and must be
        // one of its options, while a number needs a scalar. The last constant meets the rule and
        // gives no issue.
        QTest::newRow("constants") << QString::fromStdString(mappingText("", R"j("constants": [
            {"field": "scalar", "value": "On"}, {"field": "bits", "value": 1}, {"field": "bits", "value": "Maybe"},
            {"field": "gone", "value": 1}, {"field": "bits", "value": "On"}], )j"))
            << "mappings/m.json: constants[0] | \"scalar\" is not an option field\n"
               "mappings/m.json: constants[1] | \"bits\" is not a scalar\n"
               "mappings/m.json: constants[2] | \"Maybe\" is not an option of \"bits\"\n"
               "mappings/m.json: constants[3] | INI has no field \"gone\"";
        // Labels need not be given: air.aspiration has none and passes because its field has
        // options. When they are given, each option text must exist in the field.
        QTest::newRow("labels") << QString::fromStdString(mappingText(
            R"j("coil.type": {"field": "bits", "labels": {"cop": "On", "wasted": "Twice"}}, "air.aspiration": {"field": "bits"},
                "engine.cylinders": {"field": "bits"}, "fuel.regulator": {"field": "scalar"})j"))
            << "mappings/m.json: values.coil.type.labels.wasted | \"Twice\" is not an option of \"bits\"\n"
               "mappings/m.json: values.engine.cylinders | \"bits\" is not a scalar\n"
               "mappings/m.json: values.fuel.regulator | \"scalar\" is not an option field";
        // A direction makes sense only for a 2-D field, so it is reported even though x is the
        // natural axis of a 1-D array.
        QTest::newRow("1-D curve with along") << QString::fromStdString(mappingText(
            R"j("coil.dwell": {"field": "curve8", "x": "bins8", "along": "x"}, "curve.idleRpm": {"field": "scalar", "x": "bins8"})j"))
            << "mappings/m.json: values.coil.dwell.along | \"curve8\" is 1-D, along does not apply\n"
               "mappings/m.json: values.curve.idleRpm | \"scalar\" is not an array";
        // The grid has 16 columns and 12 rows. A curve along y needs one bin per row, so 16 bins
        // are too many, while the same axis fits the second entry, which runs along x.
        QTest::newRow("2-D curve along y") << QString::fromStdString(mappingText(
            R"j("coil.dwell": {"field": "grid16x12", "x": "bins16", "along": "y"}, "injector.deadTime": {"field": "grid16x12", "x": "bins16", "along": "x"})j"))
            << "mappings/m.json: values.coil.dwell.x | \"bins16\" has 16 bins, the field needs 12";
        // Without a direction the needed number of bins is unknown, so the check ends there and
        // the missing axis field "nothing" is not reported.
        QTest::newRow("2-D curve without along") << QString::fromStdString(mappingText(
            R"j("coil.dwell": {"field": "grid16x12", "x": "nothing"})j"))
            << "mappings/m.json: values.coil.dwell.along | \"grid16x12\" is 2-D, say which axis the curve runs along";
        // The issues come in sorted key order, not in document order, so ignition stands before
        // ve. The check of table.ve ends at the wrong field shape, and its unknown axes a and b
        // are not mentioned. The x axis of lambda needs 16 bins, one for each column.
        QTest::newRow("tables") << QString::fromStdString(mappingText(
            R"j("table.ve": {"field": "curve8", "x": "a", "y": "b"}, "table.ignition": {"field": "grid16x12", "x": "grid16x12", "y": "scalar"},
                "table.lambda": {"field": "grid16x12", "x": "bins8", "y": "gone"})j"))
            << "mappings/m.json: values.table.ignition.x | \"grid16x12\" is not a 1-D array\n"
               "mappings/m.json: values.table.ignition.y | \"scalar\" is not a 1-D array\n"
               "mappings/m.json: values.table.lambda.x | \"bins8\" has 8 bins, the field needs 16\n"
               "mappings/m.json: values.table.lambda.y | INI has no field \"gone\"\n"
               "mappings/m.json: values.table.ve | \"curve8\" is not a 2-D array";
    }

    void checkAgainstDefinition()
    {
        QFETCH(QString, mapping);
        QFETCH(QString, issues);
        // Issues from reading go to a list that is not compared, so the expected text holds the
        // findings of the check alone.
        std::vector<Issue> readIssues;
        Mapping const m = mappingFromJson(json::parse(mapping.toStdString()), "mappings/m.json", readIssues);
        // These six fields are the whole definition the rows refer to. Their sizes appear in the
        // expected messages, so changing one means changing those texts.
        std::map<std::string, FieldInfo> const fields{
            {"scalar", field(0)},        {"bits", field(1, 1, 1, {"Off", "On"})}, {"curve8", field(2, 8)},
            {"bins8", field(2, 8)},      {"bins16", field(2, 16)},               {"grid16x12", field(2, 16, 12)},
        };
        QCOMPARE(checkIssues(m, fields), issues);
    }

    void builtinMappingAgainstMatchingDefinition()
    {
        std::vector<Issue> issues;
        std::vector<Mapping> const mappings = loadMappings(builtinFiles(), issues);
        // Every field exists as a scalar: the mismatches name every non-scalar use.
        QString const text = checkIssues(mappings[1], {});
        // No fields are supplied, so each lookup comes back empty and the first constant opens the
        // list. Only the start is compared, which keeps the test independent of how many entries
        // follow.
        QVERIFY(text.startsWith("mappings/fome.json: constants[0] | INI has no field \"fuelAlgorithm\""));
    }

    void optionValues()
    {
        FieldInfo bits = field(1, 1, 1, {"Off", "On"});
        // With a value listed for each option, the result is the one at the position of the label:
        // "On" is at position 1 and gives 1. Labels are compared with case, so "on" gives nothing.
        bits.optionValues = {0, 1};
        QCOMPARE(optionValue(bits, "On"), std::optional<double>(1));
        QVERIFY(!optionValue(bits, "on"));
        // The list of values is now shorter than the options. "Off" at position 0 still gets its
        // listed value of 5, while "On" has none and falls back to its position, 1.
        bits.optionValues = {5};
        QCOMPARE(optionValue(bits, "Off"), std::optional<double>(5));
        QCOMPARE(optionValue(bits, "On"), std::optional<double>(1));
    }
};

// No test here needs a window, so a QCoreApplication is enough. The moc include has to follow the
// class, since its generated code refers to the complete declaration.
QTEST_GUILESS_MAIN(PrimecalMappingsTest)
#include "tst_primecal_mappings.moc"
