/*
 * Checks how part records, whole catalogues and engine tables are read from JSON, what issues they
 * raise, and how they are edited and written back. Most checks are table-driven: a slot ending in
 * _data supplies rows, and its partner runs once per row and compares the complete issue list as
 * one text, so the wording and the order of issues are both pinned. Single parts go through
 * upsertPart into an empty Parts, while whole documents go through partsFromJson or
 * tablesFromJson. The round-trip checks compare serialized text with fixtures byte for byte. The
 * slots share constants but no changing state, so they do not depend on each other's order.
 */
#include "PrimecalTestSupport.h"

#include "catalog/CatalogEdits.h"
#include "catalog/CatalogWriters.h"
#include "catalog/EngineTablesJson.h"
#include "catalog/Parts.h"
#include "catalog/PartsJson.h"
#include "json/JsonWriter.h"

#include <QTest>

using namespace vl::primecal;
using primecaltest::issuesText;
using json::Value;

namespace {

// The issues of one part checked on its own, located at "<category>.<key>".
QString partIssues(std::string const &category, std::string const &partText)
{
    // The part goes into an empty catalogue, so no earlier record can take part in the result. The
    // return value of upsertPart is dropped because these rows are judged by their issue text;
    // upsertRefusals checks the return value.
    Parts parts;
    std::vector<Issue> issues;
    upsertPart(parts, category, json::parse(partText), issues);
    return issuesText(issues);
}

// The location given here becomes the front of the expected texts, as in
// "tables/a.json.tables.ve.x". The tables that were read are dropped; engineTablesKeepWhatWasRead
// looks at those.
QString tablesIssues(std::string const &text)
{
    std::vector<Issue> issues;
    tablesFromJson(json::parse(text), "tables/a.json", issues);
    return issuesText(issues);
}

// The three members that each kind of part must have. A row built on them reports just on the
// members it adds itself.
std::string const CommonKeys = R"j("id": "p", "name": "P", "version": "1.0.0")j";

// Puts the common keys first and adds the comma only when members follow, so an empty argument
// still gives valid JSON. A duplicate of id, name or version in the argument would make a second
// key of the same name.
std::string part(std::string const &members) { return "{" + CommonKeys + (members.empty() ? "" : ", ") + members + "}"; }

// Must stay below CommonKeys: constants in one source file are initialised in the order they are
// written, and part() reads CommonKeys here. Later tests search this text for the quoted lowercase
// p, for 1998 and for the opening brace, so these must stay in it, and the first quoted lowercase
// p must stay the id.
std::string const ValidEngine = part(R"j("make": "M", "displacementCc": 1998, "cylinders": 4,
    "compressionRatio": 10.5, "firingOrder": "1-3-4-2")j");

} // namespace

// Qt Test finds the tests as private slots and pairs identifiers_data with identifiers by name.
// Renaming one of a pair without the other leaves the test without its rows.
class PrimecalCatalogTest : public QObject
{
    Q_OBJECT

private slots:
    void kindLists()
    {
        // The order matters as well as the names: the row "schema alone" expects its missing
        // categories in this same sequence.
        QCOMPARE(partCategories(), (std::vector<std::string>{"engines", "throttles", "mapSensors", "injectors",
                                                              "coils", "triggers", "tempSensors"}));
        // Compares addresses, not contents: both calls must hand out a reference to one lasting
        // list rather than build a new one.
        QCOMPARE(&partCategories(), &partCategories());
        QCOMPARE(tableKinds(), (std::vector<std::string>{"ve", "ignition", "lambda"}));
        QCOMPARE(curveKinds(), std::vector<std::string>{"idleRpm"});
        // A fresh record already has a version, yet the empty parts below still report "version |
        // missing". Presence is therefore judged by the JSON key and not by whether the field
        // holds text.
        QCOMPARE(Injector().version, std::string("1.0.0"));
        QVERIFY(!Injector().lengthMm && Injector().deadTime.x.empty());
    }

    // The rows stand on both sides of each rule: 64 characters pass and 65 fail, and '-' or '.'
    // may stand inside an identifier but not at its start.
    void identifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("64 bytes") << QString(64, QChar('a')) << true;
        QTest::newRow("65 bytes") << QString(65, QChar('a')) << false;
        QTest::newRow("one letter") << "a" << true;
        QTest::newRow("one digit") << "7" << true;
        QTest::newRow("dash and dot") << "k-20.a2" << true;
        QTest::newRow("leading dash") << "-abc" << false;
        QTest::newRow("leading dot") << ".abc" << false;
        QTest::newRow("capital") << "Abc" << false;
        QTest::newRow("underscore") << "a_b" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("caf\xC3\xA9") << false;
    }

    void identifiers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // toStdString converts to UTF-8, so the accented letter of the last row reaches the check
        // as two bytes, neither of them an allowed character.
        QCOMPARE(isValidId(text.toStdString()), valid);
    }

    // The record rules, each part checked on its own.
    void partRules_data()
    {
        // The part column holds JSON text. The issues column holds the whole expected list, one
        // issue per line, and an empty text means that the part must pass without any issue.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("issues");
        QTest::newRow("valid engine") << "engines" << QString::fromStdString(ValidEngine) << "";
        // One line for each required member, in the order in which the reader asks for them.
        // Optional members such as old and partNumbers stay unmentioned when absent.
        QTest::newRow("empty engine") << "engines" << "{}"
            << "engines.id | missing\nengines.name | missing\nengines.version | missing\nengines.make | missing\n"
               "engines.displacementCc | missing\nengines.cylinders | missing\nengines.compressionRatio | missing\n"
               "engines.firingOrder | missing";
        QTest::newRow("empty throttle") << "throttles" << "{}"
            << "throttles.id | missing\nthrottles.name | missing\nthrottles.version | missing\n"
               "throttles.type | missing\nthrottles.boreMm | missing";
        // The comparisons between members run even if nothing was read. With no values given,
        // highV is not above lowV and the two pressures are equal, so both comparison lines follow
        // the five missing ones.
        QTest::newRow("empty MAP sensor") << "mapSensors" << "{}"
            << "mapSensors.id | missing\nmapSensors.name | missing\nmapSensors.version | missing\n"
               "mapSensors.inputType | missing\nmapSensors.lowV | missing\nmapSensors.lowKpa | missing\n"
               "mapSensors.highV | missing\nmapSensors.highKpa | missing\nmapSensors.highV | must be above lowV\n"
               "mapSensors.highKpa | must differ from lowKpa";
        // A curve that is absent gives one line for the curve itself; its x, y and point count are
        // not reported on top.
        QTest::newRow("empty injector") << "injectors" << "{}"
            << "injectors.id | missing\ninjectors.name | missing\ninjectors.version | missing\n"
               "injectors.flowCcMin | missing\ninjectors.ratedPressureKpa | missing\ninjectors.deadTime | missing";
        QTest::newRow("empty coil") << "coils" << "{}"
            << "coils.id | missing\ncoils.name | missing\ncoils.version | missing\ncoils.type | missing\n"
               "coils.dwell | missing";
        QTest::newRow("empty trigger") << "triggers" << "{}"
            << "triggers.id | missing\ntriggers.name | missing\ntriggers.version | missing\n"
               "triggers.pattern | missing\ntriggers.offsetDeg | missing";
        QTest::newRow("empty temperature sensor") << "tempSensors" << "{}"
            << "tempSensors.id | missing\ntempSensors.name | missing\ntempSensors.version | missing\n"
               "tempSensors.points | missing";
        // With 4.5 there is no whole cylinder count to hold the firing order against, so "1-2"
        // gets no line of its own.
        QTest::newRow("fractional cylinders skip the firing order") << "engines"
            << QString::fromStdString(part(R"j("make": "M", "displacementCc": 1998, "cylinders": 4.5,
                   "compressionRatio": 10, "firingOrder": "1-2")j"))
            << "engines.cylinders | expected a whole number";
        // A whole number outside the range is reported but still used: the firing order is then
        // measured against 20 cylinders and fails with its four entries.
        QTest::newRow("20 cylinders need 20 in the firing order") << "engines"
            << QString::fromStdString(part(R"j("make": "M", "displacementCc": 1998, "cylinders": 20,
                   "compressionRatio": 10, "firingOrder": "1-3-4-2")j"))
            << "engines.cylinders | value 20 outside 1 to 16\n"
               "engines.firingOrder | must list each of the 20 cylinders once, separated by '-'";
        // 1e12 does not fit a 32-bit integer. The count is held at 2147483647 for the firing order
        // check instead of wrapping round, while the range line still shows the number as it was
        // given.
        QTest::newRow("cylinders beyond 32 bits") << "engines"
            << QString::fromStdString(part(R"j("make": "M", "displacementCc": 1998, "cylinders": 1e12,
                   "compressionRatio": 10, "firingOrder": "1")j"))
            << "engines.cylinders | value 1e+12 outside 1 to 16\n"
               "engines.firingOrder | must list each of the 2147483647 cylinders once, separated by '-'";
        // A name of the wrong kind gives two lines, because after the refused 3 the name is still
        // empty. One bad element in partNumbers gives a single line for the whole array, without
        // an index.
        QTest::newRow("identifier rules") << "engines"
            << QString::fromStdString(R"j({"id": "Abc", "name": 3, "version": "1.0", "old": 1,
                   "partNumbers": ["a", 2], "make": "M", "displacementCc": 0, "cylinders": 4,
                   "compressionRatio": 10, "firingOrder": "1-3-4-2"})j")
            << "engines.id | use lowercase letters, digits, '-' and '.', up to 64 characters\n"
               "engines.name | expected a string\nengines.name | must not be empty\n"
               "engines.version | expected three numbers, e.g. 1.0.0\nengines.old | expected true or false\n"
               "engines.partNumbers | expected an array of strings\n"
               "engines.displacementCc | value 0 outside 50 to 20000";
        // Empty id, version and firing order pass, since their format rules apply to text that is
        // not empty. The name is filled in because an empty name is an issue, as the row above
        // shows.
        QTest::newRow("empty texts count as present") << "engines"
            << QString::fromStdString(R"j({"id": "", "name": "N", "version": "", "make": "M",
                   "displacementCc": 1998, "cylinders": 4, "compressionRatio": 10, "firingOrder": ""})j")
            << "";
        // The raw string passes the escape on unchanged and the JSON parser turns it into a NUL
        // character. Parsing succeeds, and it is the record check that refuses the text.
        QTest::newRow("text that is not UTF-8") << "engines"
            << QString::fromStdString(part(R"j("make": "\u0000", "displacementCc": 1998, "cylinders": 4,
                   "compressionRatio": 10.5, "firingOrder": "1-3-4-2")j"))
            << "engines.make | expected UTF-8 text without NUL characters";
        // A value of 0 counts as given. What matters for a cable throttle is whether a PID key is
        // present, not how large its value is.
        QTest::newRow("cable throttle with PID") << "throttles"
            << QString::fromStdString(part(R"j("type": "cable", "boreMm": 52, "etbP": 0)j"))
            << "throttles.type | a cable throttle has no ETB PID values";
        QTest::newRow("drive by wire with PID") << "throttles"
            << QString::fromStdString(part(R"j("type": "dbw", "boreMm": 52, "etbP": 1, "etbI": 2, "etbD": 3)j")) << "";
        // Two lines for one mistake: the number is refused as a string, and the type that was left
        // unset is then not one of the permitted words.
        QTest::newRow("word of another kind") << "throttles"
            << QString::fromStdString(part(R"j("type": 1, "boreMm": 52)j"))
            << "throttles.type | expected a string\nthrottles.type | must be one of cable, dbw";
        // The voltage has to rise, here from 0.5 to 4.5, but the pressure only has to differ, so a
        // sensor falling from 250 to 20 kPa is valid.
        QTest::newRow("falling pressure line") << "mapSensors"
            << QString::fromStdString(part(R"j("inputType": "analog", "lowV": 0.5, "lowKpa": 250, "highV": 4.5,
                   "highKpa": 20)j")) << "";
        // Issues follow the reader's order and not that of the text: impedance is written before
        // deadTime but reported after it. Within the curve the unknown key comes before the range
        // check, where 3 fails and 8 passes.
        QTest::newRow("injector impedance and curve") << "injectors"
            << QString::fromStdString(part(R"j("flowCcMin": 440, "ratedPressureKpa": 300, "impedance": "mid",
                   "deadTime": {"x": [3, 8], "y": [5, 3], "z": 1})j"))
            << "injectors.deadTime.z | unknown key\ninjectors.deadTime.x | value 3 outside 4 to 20\n"
               "injectors.impedance | must be one of high, low";
        // Three x values against two y values give one line located at the curve, not at either
        // axis.
        QTest::newRow("curve lengths differ") << "coils"
            << QString::fromStdString(part(R"j("type": "cop", "dwell": {"x": [8, 12, 16], "y": [5, 3.5]})j"))
            << "coils.dwell | x and y need the same number of points";
        QTest::newRow("curve not increasing") << "coils"
            << QString::fromStdString(part(R"j("type": "cop", "dwell": {"x": [12, 8], "y": [3, 5]})j"))
            << "coils.dwell.x | must be strictly increasing";
        // Both axes have the same length here, so the point count is the one rule that fails.
        QTest::newRow("curve of one point") << "coils"
            << QString::fromStdString(part(R"j("type": "cop", "dwell": {"x": [8], "y": [5]})j"))
            << "coils.dwell | needs 2 to 64 points";
        QTest::newRow("curve not an object") << "coils"
            << QString::fromStdString(part(R"j("type": "wasted", "dwell": [1, 2])j"))
            << "coils.dwell | expected an object";
        // Equality is the edge case: 36 missing of 36 teeth is refused, because the missing count
        // must be strictly smaller than the total.
        QTest::newRow("toothed wheel without gap") << "triggers"
            << QString::fromStdString(part(R"j("pattern": "toothed", "totalTeeth": 36, "missingTeeth": 36,
                   "offsetDeg": 0)j"))
            << "triggers.missingTeeth | must be fewer than totalTeeth";
        // One of the two counts is enough to raise the issue, and it is located at pattern rather
        // than at the count.
        QTest::newRow("tooth counts on a named pattern") << "triggers"
            << QString::fromStdString(part(R"j("pattern": "60-2", "totalTeeth": 60, "offsetDeg": 0)j"))
            << "triggers.pattern | tooth counts apply only to the \"toothed\" pattern";
        // Absent counts do not satisfy "fewer than" either, so a third line about the teeth
        // follows the two missing ones. The offset is checked after them and independently.
        QTest::newRow("toothed without counts") << "triggers"
            << QString::fromStdString(part(R"j("pattern": "toothed", "offsetDeg": 800)j"))
            << "triggers.totalTeeth | missing\ntriggers.missingTeeth | missing\n"
               "triggers.missingTeeth | must be fewer than totalTeeth\ntriggers.offsetDeg | value 800 outside -720 to 720";
        // Equal neighbours count as not increasing. The step from -40 to 20 passes and the step
        // from 20 to 20 fails, which gives one line.
        QTest::newRow("sensor temperatures repeat") << "tempSensors"
            << QString::fromStdString(part(R"j("points": [{"c": -40, "ohm": 100}, {"c": 20, "ohm": 50},
                   {"c": 20, "ohm": 10}])j"))
            << "tempSensors.points | temperatures must be strictly increasing";
        // Each falling step gives its own line: 20 to -40 and -40 to -50 make two. The unknown key
        // of the third point comes first, because the points are read before their temperatures
        // are compared.
        QTest::newRow("sensor temperatures fall twice") << "tempSensors"
            << QString::fromStdString(part(R"j("points": [{"c": 20, "ohm": 100}, {"c": -40, "ohm": 50},
                   {"c": -50, "ohm": 10, "k": 1}])j"))
            << "tempSensors.points[2].k | unknown key\ntempSensors.points | temperatures must be strictly increasing\n"
               "tempSensors.points | temperatures must be strictly increasing";
        QTest::newRow("sensor with two points") << "tempSensors"
            << QString::fromStdString(part(R"j("points": [{"c": 20, "ohm": 100}, {"c": 40, "ohm": 50}])j"))
            << "tempSensors.points | expected exactly three {\"c\", \"ohm\"} points";
        // Indexes count from zero, and a bad element does not stop the reading: point 2 is still
        // checked after point 1 was refused.
        QTest::newRow("sensor point not an object") << "tempSensors"
            << QString::fromStdString(part(R"j("points": [{"c": -20, "ohm": 100}, 5, {"c": 40, "ohm": 0}])j"))
            << "tempSensors.points[1] | expected an object\ntempSensors.points[2].ohm | value 0 outside 1 to 1e+07";
        // The unknown key is written first but reported last, after the checks of the known
        // members.
        QTest::newRow("unknown key last") << "engines"
            << QString::fromStdString(R"j({"colour": "red", "id": "p", "name": "P", "version": "1.0.0", "make": "M",
                   "displacementCc": 1998, "cylinders": 4, "compressionRatio": 30, "firingOrder": "1-3-4-2"})j")
            << "engines.compressionRatio | value 30 outside 5 to 25\nengines.colour | unknown key";
    }

    void partRules()
    {
        QFETCH(QString, category);
        QFETCH(QString, part);
        QFETCH(QString, issues);
        QCOMPARE(partIssues(category.toStdString(), part.toStdString()), issues);
    }

    void firingOrders_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("valid");
        QTest::newRow("1-3-4-2") << "1-3-4-2" << true;
        // The reader is lenient in a few places: one trailing dash, a leading plus sign and a
        // leading blank are accepted. A blank after a number is not, as a row below shows.
        QTest::newRow("trailing dash") << "1-3-4-2-" << true;
        QTest::newRow("plus and leading blank") << " +1-3-4-2" << true;
        QTest::newRow("three of four") << "1-3-4" << false;
        QTest::newRow("repeated") << "1-3-3-2" << false;
        QTest::newRow("beyond the count") << "1-3-4-5" << false;
        QTest::newRow("trailing blank") << "1 -3-4-2" << false;
        QTest::newRow("double dash") << "1--3-4-2" << false;
        QTest::newRow("leading dash") << "-1-3-4-2" << false;
        // The number must be refused as too large. Cut down to 32 bits it could turn into some
        // other number, which might happen to be a valid cylinder.
        QTest::newRow("beyond 32 bits") << "1-3-4-99999999999" << false;
    }

    void firingOrders()
    {
        QFETCH(QString, order);
        QFETCH(bool, valid);
        // The remaining members are valid and the count is fixed at four, so whether the issue
        // list is empty depends on the firing order alone.
        std::string const engine = part("\"make\": \"M\", \"displacementCc\": 1998, \"cylinders\": 4, "
                                        "\"compressionRatio\": 10, \"firingOrder\": \""
                                        + order.toStdString() + "\"");
        QCOMPARE(partIssues("engines", engine).isEmpty(), valid);
    }

    void partsDocument_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("issues");
        // The seven categories must be present even when they hold nothing. The rows combine this
        // text with a schema, or replace one "[]" in it, to vary a single point.
        std::string const empty = R"j("engines": [], "throttles": [], "mapSensors": [], "injectors": [],
            "coils": [], "triggers": [], "tempSensors": [])j";
        QTest::newRow("smallest valid") << QString::fromStdString("{\"schema\": 1, " + empty + "}") << "";
        // 1.0 is the same number as 1, so the schema passes and the reader goes on to name the
        // seven absent categories.
        QTest::newRow("schema alone")
            << "{\"schema\": 1.0}"
            << "parts.json: engines | missing (use [] for none)\nparts.json: throttles | missing (use [] for none)\n"
               "parts.json: mapSensors | missing (use [] for none)\nparts.json: injectors | missing (use [] for none)\n"
               "parts.json: coils | missing (use [] for none)\nparts.json: triggers | missing (use [] for none)\n"
               "parts.json: tempSensors | missing (use [] for none)";
        // A wrong schema ends the reading: neither the unknown key x nor the incomplete engine is
        // reported. The tables reader behaves differently, see "schema 2 read on".
        QTest::newRow("schema 2") << "{\"schema\": 2, \"x\": 1, \"engines\": [{}]}"
                                  << "parts.json: schema | expected schema 1";
        QTest::newRow("schema as text") << "{\"schema\": \"1\"}" << "parts.json: schema | expected schema 1";
        QTest::newRow("no schema") << "{}" << "parts.json: schema | expected schema 1";
        QTest::newRow("array") << "[]" << "parts.json | expected an object";
        // 1e0 also counts as schema 1. The unknown key of the document is reported before the
        // categories are read, the reverse of the order inside a part.
        QTest::newRow("category not an array")
            << QString::fromStdString("{\"schema\": 1e0, \"comment\": 1, " + empty + "}").replace(
                   "\"coils\": []", "\"coils\": {}")
            << "parts.json: comment | unknown key\nparts.json: coils | expected an array";
        // Refused elements keep their place in the count, so the last engine is number 2. Its id
        // repeats that of engine 1, and the duplicate line comes after the lines about its own
        // missing members.
        QTest::newRow("element not an object")
            << QString::fromStdString("{\"schema\": 1, " + empty + "}").replace(
                   "\"engines\": []", QString::fromStdString("\"engines\": [7, " + ValidEngine + ", {\"id\": \"p\"}]"))
            << "parts.json: engines[0] | expected an object\nparts.json: engines[2].name | missing\n"
               "parts.json: engines[2].version | missing\nparts.json: engines[2].make | missing\n"
               "parts.json: engines[2].displacementCc | missing\nparts.json: engines[2].cylinders | missing\n"
               "parts.json: engines[2].compressionRatio | missing\nparts.json: engines[2].firingOrder | missing\n"
               "parts.json: engines[2].id | duplicate id \"p\"";
    }

    void partsDocument()
    {
        QFETCH(QString, text);
        QFETCH(QString, issues);
        std::vector<Issue> found;
        partsFromJson(json::parse(text.toStdString()), "parts.json", found);
        QCOMPARE(issuesText(found), issues);
    }

    void partsKeepRecordsWithProblems()
    {
        // The list starts with an entry to show that the reader appends to it and does not clear
        // it. Callers can therefore gather the issues of several files in one list.
        std::vector<Issue> issues{{"earlier", "kept"}};
        std::string const text = R"j({"schema": 1, "engines": [)j" + ValidEngine + ", " + ValidEngine + R"j(],
            "throttles": [], "mapSensors": [], "injectors": [], "triggers": [], "tempSensors": [],
            "coils": [)j" + part(R"j("type": "cop", "dwell": {"x": [8, 12], "y": [1, 2]})j") + "]}";
        Parts const parts = partsFromJson(json::parse(text), "parts.json", issues);
        // Both engines stay in the catalogue although the second repeats an id: an issue does not
        // remove the record. upsertPart is stricter and refuses a part with an issue.
        QCOMPARE(parts.engines.size(), std::size_t(2));
        QCOMPARE(parts.coils.size(), std::size_t(1));
        QCOMPARE(issuesText(issues), "earlier | kept\nparts.json: engines[1].id | duplicate id \"p\"");
        QCOMPARE(parts.engines[0].displacementCc, 1998.0);
    }

    void completeCatalogueReadsAndWritesBack()
    {
        std::string const text = primecaltest::fixtureText("parts-complete.json");
        std::vector<Issue> issues;
        Parts const parts = partsFromJson(json::parse(text), "parts.json", issues);
        QCOMPARE(issuesText(issues), QString());
        QCOMPARE(parts.engines.size(), std::size_t(2));
        QVERIFY(parts.engines[1].old);
        // Zero is a value of its own here: etbI was given as 0 and must be held as such, while the
        // other throttle has no PID value at all.
        QCOMPARE(parts.throttles[0].etbI, std::optional<double>(0));
        QVERIFY(!parts.throttles[1].etbP);
        QCOMPARE(parts.injectors[0].deadTime.y, (std::vector<double>{1.6, 0.9, 0.6}));
        QCOMPARE(parts.tempSensors[0].points[2].ohm, 332.0);
        // The whole text is compared, so the fixture has to be kept in the exact layout, key order
        // and number format of the writer.
        QCOMPARE(json::serialize(partsToJson(parts)), text);
    }

    void writersLeaveOutDefaults()
    {
        Parts parts;
        Trigger named;
        named.pattern = "gm-7x";
        // Tooth counts belong to the "toothed" pattern. The reader refuses them on a named
        // pattern, so the writer must leave this 7 out or its output could not be read back
        // without an issue.
        named.totalTeeth = 7;
        parts.triggers.push_back(named);
        Throttle throttle;
        // Set to zero but not absent, so it must be written. etbI is left unset next to it to show
        // the difference.
        throttle.etbP = 0;
        parts.throttles.push_back(throttle);
        json::Value const document = partsToJson(parts);
        // find gives a null pointer for an absent key, which the checks below rely on. The
        // references point into document, so it has to stay alive until the last of them is used.
        json::Object const &trigger = document.asObject().find("triggers")->asArray()[0].asObject();
        QVERIFY(!trigger.find("totalTeeth") && !trigger.find("old") && !trigger.find("description"));
        json::Object const &throttleObject = document.asObject().find("throttles")->asArray()[0].asObject();
        QCOMPARE(throttleObject.find("etbP")->asNumber(), 0.0);
        QVERIFY(!throttleObject.find("etbI"));
        // The data file must equal what the writer produces for an empty catalogue. A change to
        // the writer's layout or to the list of categories needs that file changed as well.
        QCOMPARE(json::serialize(partsToJson(Parts())), primecaltest::fixtureText("../../data/parts.json"));
    }

    void engineTablesRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("issues");
        QTest::newRow("schema and id only") << R"j({"schema": 1, "id": "engine-a"})j" << "";
        // Unlike the catalogue reader, this one continues after a wrong schema, so the bad id and
        // the unknown key are reported too.
        QTest::newRow("schema 2 read on") << R"j({"schema": 2, "id": "Engine", "notes": 1})j"
            << "tables/a.json.schema | expected schema 1\n"
               "tables/a.json.id | use lowercase letters, digits, '-' and '.'\ntables/a.json.notes | unknown key";
        // The schema must be a number, so the text "1" fails. The empty id raises no line, since
        // its format is checked only if there is text.
        QTest::newRow("schema as text") << R"j({"schema": "1", "id": ""})j" << "tables/a.json.schema | expected schema 1";
        QTest::newRow("array") << "[]" << "tables/a.json | expected an object";
        // A kind outside tableKinds is reported as an unknown key and its content is not looked
        // into.
        QTest::newRow("unknown table kind") << R"j({"schema": 1, "id": "a", "tables": {"afr": {}}})j"
                                            << "tables/a.json.tables.afr | unknown key";
        QTest::newRow("one x bin") << R"j({"schema": 1, "id": "a", "tables": {"ve": {"x": [500], "y": [20, 100],
            "z": [[50], [60]]}}})j" << "tables/a.json.tables.ve | x and y need 2 to 64 bins each";
        // Two independent checks both report: 500 after 500 is not increasing, and of the six
        // values in z only 250 lies outside 0 to 200.
        QTest::newRow("repeated bin") << R"j({"schema": 1, "id": "a", "tables": {"ve": {"x": [500, 500, 1000],
            "y": [20, 100], "z": [[1, 2, 3], [4, 5, 250]]}}})j"
            << "tables/a.json.tables.ve.x | must be strictly increasing\n"
               "tables/a.json.tables.ve.z | value 250 outside 0 to 200";
        // Three rows stand against four y bins. The missing row is reported, and the values of the
        // rows that are there still go through the range check, where -25 fails.
        QTest::newRow("rows missing") << R"j({"schema": 1, "id": "a", "tables": {"ignition": {"x": [500, 1000],
            "y": [20, 40, 60, 100], "z": [[1, 2], [3, 4], [-25, 5]]}}})j"
            << "tables/a.json.tables.ignition.z | needs one row per y bin\n"
               "tables/a.json.tables.ignition.z | value -25 outside -20 to 70";
        // The second row has one value for two x bins and ends the reading of rows. The values
        // gathered before it, 0.5 and 1, are range-checked afterwards, so the line about 0.5 comes
        // second.
        QTest::newRow("short row ends the rows") << R"j({"schema": 1, "id": "a", "tables": {"lambda": {
            "x": [500, 1000], "y": [20, 40, 60, 100], "z": [[0.5, 1], [1], [1, 1], [1, 1]]}}})j"
            << "tables/a.json.tables.lambda.z | every row needs one value per x bin\n"
               "tables/a.json.tables.lambda.z | value 0.5 outside 0.6 to 1.6";
        QTest::newRow("rows not an array") << R"j({"schema": 1, "id": "a", "tables": {"ve": {"x": [1, 2],
            "y": [1, 2], "z": 5, "w": 1}}})j"
            << "tables/a.json.tables.ve.z | expected an array of rows\ntables/a.json.tables.ve.w | unknown key";
        // Differing lengths do not hold back the range check: 1200 passes and 250 lies below 300.
        QTest::newRow("idle curve lengths") << R"j({"schema": 1, "id": "a", "curves": {"idleRpm": {
            "x": [-20, 20, 80], "y": [1200, 250]}, "fan": 1}})j"
            << "tables/a.json.curves.idleRpm | x and y need the same number of points\n"
               "tables/a.json.curves.idleRpm.y | value 250 outside 300 to 4000\n"
               "tables/a.json.curves.fan | unknown key";
        QTest::newRow("tables not an object") << R"j({"schema": 1, "id": "a", "tables": [], "curves": 1})j"
            << "tables/a.json.tables | expected an object\ntables/a.json.curves | expected an object";
    }

    void engineTablesRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, issues);
        QCOMPARE(tablesIssues(text.toStdString()), issues);
    }

    void engineTablesKeepWhatWasRead()
    {
        std::vector<Issue> issues;
        EngineTables const tables = tablesFromJson(
            json::parse(R"j({"schema": 1, "id": "a", "tables": {"ve": 1, "ignition": {"x": [1, 2], "y": [1, 2, 3, 4],
                "z": [[1, 2], [3]]}}, "curves": {"idleRpm": 7}})j"),
            "tables/a.json", issues);
        // A table that is not an object leaves no entry in the map, so callers must look a kind up
        // before using it.
        QVERIFY(!tables.tables.contains("ve"));
        // The values are stored flat, row after row. The short second row adds nothing, which
        // leaves 2 values where 2 x bins and 4 y bins would need 8.
        QCOMPARE(tables.tables.at("ignition").z, (std::vector<double>{1, 2}));
        // Curves differ from tables here: a curve of the wrong kind still leaves an entry, with
        // empty axes, and the writer puts it out as such.
        QVERIFY(tables.curves.at("idleRpm").x.empty());
        // The writer reads no value beyond the end of a short table.
        QCOMPARE(QString::fromStdString(json::serialize(tablesToJson(tables))),
                 QString::fromStdString(R"j({
  "schema": 1,
  "id": "a",
  "tables": {
    "ignition": {
      "x": [1, 2],
      "y": [1, 2, 3, 4],
      "z": [
        [1, 2]
      ]
    }
  },
  "curves": {
    "idleRpm": {
      "x": [],
      "y": []
    }
  }
}
)j"));
    }

    void completeTablesReadAndWriteBack()
    {
        std::string const text = primecaltest::fixtureText("tables-complete.json");
        std::vector<Issue> issues;
        EngineTables const tables = tablesFromJson(json::parse(text), "tables/k20a2.json", issues);
        QCOMPARE(issuesText(issues), QString());
        // One flat list again, with the first row's values at the front; its size must be the
        // number of x bins times the number of y bins.
        QCOMPARE(tables.tables.at("ve").z, (std::vector<double>{40, 55, 60, 80, 95, 90}));
        QCOMPARE(json::serialize(tablesToJson(tables)), text);
        EngineTables bare;
        bare.id = "x";
        // This kind is not in tableKinds, so the writer skips it. The "tables" object itself is
        // still written, but empty, because the map is not empty; "curves" is left out because
        // that map is.
        bare.tables["afr"] = Table();
        QCOMPARE(json::serialize(tablesToJson(bare)), std::string("{\n  \"schema\": 1,\n  \"id\": \"x\",\n  \"tables\": {}\n}\n"));
    }

    void upsertReplacesOrAppends()
    {
        Parts parts;
        // An entry from before the call shows at the end that three additions, one replacement and
        // one more addition left the list unchanged.
        std::vector<Issue> issues{{"before", "call"}};
        for (std::string id : {"a", "b", "c"}) {
            std::string text = ValidEngine;
            // text is a fresh copy in each round because replace changes it in place. The three
            // replaced characters are the letter with its quotes, so the capital P of the name is
            // not hit.
            QVERIFY(upsertPart(parts, "engines", json::parse(text.replace(text.find("\"p\""), 3, "\"" + id + "\"")),
                               issues));
        }
        std::string replacement = ValidEngine;
        replacement.replace(replacement.find("\"p\""), 3, "\"c\"");
        replacement.replace(replacement.find("1998"), 4, "2400");
        QVERIFY(upsertPart(parts, "engines", json::parse(replacement), issues));
        QCOMPARE(parts.engines.size(), std::size_t(3));
        // The new record takes the place of the old one at index 2, and the number of engines
        // stays at three.
        QCOMPARE(parts.engines[2].displacementCc, 2400.0);
        // The id "p" is not in the list yet, so this engine is added at the end, as index 3.
        QVERIFY(upsertPart(parts, "engines", json::parse(ValidEngine), issues));
        QCOMPARE(parts.engines[3].id, std::string("p"));
        QCOMPARE(issues.size(), std::size_t(1));
    }

    void upsertRefusals_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("issues");
        QTest::newRow("array") << "engines" << "[]" << "engines | expected an object";
        // The category is unknown as well, but the line is about the object: the kind of the JSON
        // value is checked before the category.
        QTest::newRow("array, unknown category") << "pumps" << "[]" << "pumps | expected an object";
        QTest::newRow("unknown category") << "pumps" << QString::fromStdString(ValidEngine)
                                          << "pumps | unknown category";
        // QString::replace changes each occurrence, which is fine while the engine text holds a
        // single opening brace. An unknown key alone is enough to refuse the part.
        QTest::newRow("extra member") << "engines"
                                      << QString::fromStdString(ValidEngine).replace("{", "{\"colour\": 1, ")
                                      << "engines.colour | unknown key";
    }

    void upsertRefusals()
    {
        QFETCH(QString, category);
        QFETCH(QString, part);
        QFETCH(QString, issues);
        Parts parts;
        std::vector<Issue> found;
        QVERIFY(!upsertPart(parts, category.toStdString(), json::parse(part.toStdString()), found));
        // A refused part must leave the catalogue as it was, with nothing half read added to it.
        QVERIFY(parts.engines.empty());
        QCOMPARE(issuesText(found), issues);
    }

    void removeTakesTheFirstMatch()
    {
        Parts parts;
        // The id "a" stands at index 0 and index 2, so the remaining order tells which of the two
        // was taken.
        for (char const *id : {"a", "b", "a", "c"}) {
            Coil coil;
            coil.id = id;
            coil.type = id;
            parts.coils.push_back(coil);
        }
        QVERIFY(removePart(parts, "coils", "a"));
        QCOMPARE(parts.coils.size(), std::size_t(3));
        // Removing index 0 leaves "bac". Removing the later one would leave "abc", and removing
        // both would leave "bc".
        QCOMPARE(parts.coils[0].id + parts.coils[1].id + parts.coils[2].id, std::string("bac"));
        QVERIFY(!removePart(parts, "coils", "x"));
        // "b" exists among the coils, but an unknown category matches nothing and simply returns
        // false.
        QVERIFY(!removePart(parts, "pumps", "b"));
        QCOMPARE(parts.coils.size(), std::size_t(3));
    }

    void crossCheckNamesMissingTables()
    {
        Parts parts;
        // An empty name means that the engine has no tables and is passed over. "a" and "b" are
        // found, so the one line concerns engine 3.
        for (char const *tables : {"", "a", "b", "k20"}) {
            Engine engine;
            engine.tables = tables;
            parts.engines.push_back(engine);
        }
        // The third entry is used by no engine. The check runs from engines to tables, so it stays
        // without an issue.
        std::map<std::string, EngineTables> tables{{"a", {}}, {"b", {}}, {"unused", {}}};
        std::vector<Issue> issues;
        crossCheck(parts, tables, issues);
        QCOMPARE(issuesText(issues), "parts.json: engines[3].tables | no tables/k20.json");
    }
};

// Builds main with a QCoreApplication, so no display is needed. The .moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PrimecalCatalogTest)
#include "tst_primecal_catalog.moc"
