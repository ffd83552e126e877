/*
 * Checks the JSON text of projects, settings and tunes from both sides: literal text goes to the
 * readers, and what the writers give is compared, in places byte for byte. Refusals are compared
 * as text, with the call run through errorOf and its message held against an expected sentence.
 * Where a value has to survive, it is written, read back and compared with the original, so a
 * change to just the reader or just the writer shows up. Tests that need real files make them in a
 * temporary folder of their own. The helpers keep no state, so the tests do not depend on their
 * order.
 */
#include "project/JsonReading.h"
#include "project/ProjectDocument.h"
#include "project/TuneDocument.h"

#include "base/FileIo.h"
#include "base/JsonValue.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string_view>

using namespace vl::project;

namespace {

// VL_FIXTURE_DIR is joined to the slash while compiling, so the build has to define it as a quoted
// text, not as a bare path.
QByteArray fixture(const char *name)
{
    return vl::readFileLimited(QStringLiteral(VL_FIXTURE_DIR "/") + QLatin1StringView(name)).bytes;
}

// Runs the call and gives the message of the std::runtime_error it throws, or an empty text if it
// returns. A test that expects a refusal therefore compares with a non-empty text, and one that
// expects success can compare with QString(). An exception of another type is not caught here and
// fails the test.
QString errorOf(const auto &call)
{
    try {
        call();
    } catch (const std::runtime_error &error) {
        // Decoded as UTF-8 because some messages hold characters beyond ASCII, such as the "›"
        // between field names in aTuneFileThatDoesNotReadSaysWhy.
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

namespace {

// A tune holding a field of every kind the document writes.
vl::tune::Tune everyKindOfField()
{
    // The order of insertion matters: everyKindOfFieldIsWrittenInItsLayout expects the fields in
    // this order, not sorted by name. Members left unset here are expected to be missing from the
    // text, while digits is written even when it is 0.
    vl::tune::Tune tune;
    vl::tune::TuneValue scalar;
    scalar.name = QStringLiteral("reqFuel");
    scalar.units = QStringLiteral("ms");
    scalar.digits = 1;
    scalar.scalarValue = 8.5;
    tune.fields.insertOrAssign(scalar.name, scalar);
    vl::tune::TuneValue table;
    table.name = QStringLiteral("veTable");
    table.units = QStringLiteral("%");
    // Four values for the 2 x 2 table set below. The NaN has no JSON number and is expected as the
    // text "NaN" in its place in the list, so the elements after it keep their index.
    table.arrayValues = QList<double>{1, 2.25, std::numeric_limits<double>::quiet_NaN(), -3};
    table.rows = 2;
    table.cols = 2;
    tune.fields.insertOrAssign(table.name, table);
    vl::tune::TuneValue text;
    // The quotes and the é have to be escaped both in the key of the field and in its name member,
    // since the same text is written in both places.
    text.name = QStringLiteral("tuneName \"x\"\u00e9");
    text.stringValue = QStringLiteral("a\\b");
    tune.fields.insertOrAssign(text.name, text);
    vl::tune::TuneValue choice;
    choice.name = QStringLiteral("mode");
    choice.enumValue = QStringLiteral("Speed Density");
    choice.bitsRawValue = 2;
    tune.fields.insertOrAssign(choice.name, choice);
    vl::tune::TuneValue empty;
    empty.name = QStringLiteral("none");
    // An empty list is a value, unlike an unset one: it is expected as "arrayValues": [] rather
    // than left out.
    empty.arrayValues = QList<double>{};
    tune.fields.insertOrAssign(empty.name, empty);
    // Puts element 0 of reqFuel into the record of choices, so that the layout test also sees a
    // record that is not empty.
    tune.chosen.giveBack(QStringLiteral("reqFuel"), {0});
    return tune;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row; the names in QFETCH must match those in
// addColumn, and so must the types.
class ProjectDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    // A tune text whose record lies at its end is read by the record's own
    // reader; one that is no JSON is refused as the JSON reader refuses it.
    void tuneTextNotJsonBeforeTheRecordIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The rows put a stray comma before the record while the record itself is well formed, so
        // a reader that looked at the end of the text alone would accept them.
        QTest::newRow("comma after the brace") << QByteArray("{ ,\"chosen\": {}\n}");
        QTest::newRow("comma after the brace, an entry") << QByteArray("{\n ,\"chosen\": {\"a\": [0]}\n}");
        QTest::newRow("comma after the brace, marks") << QByteArray("{ ,\"sentNotBurned\": {\"a\": [0]},\n \"chosen\": {\"a\": [0]}}");
        QTest::newRow("comma after the brace, complete") << QByteArray("{\t, \"chosen\": {}, \"chosenComplete\": true}");
        QTest::newRow("two commas") << QByteArray("{\"pages\": {},, \"chosen\": {}}");
    }
    void tuneTextNotJsonBeforeTheRecordIsRefused()
    {
        QFETCH(QByteArray, text);
        // The message of the general JSON reader is the reference, with "tune file" as the label
        // the tune reader uses too. It is checked to be non-empty first, because two calls that
        // both succeed would otherwise compare as equal.
        const QString whole = errorOf([&] { vl::project::parseJsonObject(text, "tune file"); });
        QVERIFY(!whole.isEmpty());
        QCOMPARE(errorOf([&] { vl::project::tuneFromJson(text); }), whole);
    }

    void defaultProjectIsByteExact()
    {
        // Compares the whole text, so a new member, another order or a changed indent in the
        // default project fails here until the fixture is changed with it.
        QCOMPARE(projectToJson(Project()), fixture("default-project.vlproj"));
    }

    void emptyObjectReadsAsDefaultProject()
    {
        // With no member present, the values come from the reader's fallbacks. They must equal
        // those of a default-constructed Project, or a file lacking a member would open
        // differently from a new project.
        QCOMPARE(projectFromJson("{}"), Project());
    }

    void connectionWritesOptionalMembersInOrder()
    {
        Project project;
        // The members set here are optional in the text. They are given out of the order expected
        // below, fastLinkTcp aside, to show that the writer fixes the order and not the caller.
        project.connection.requestRateHz = 100;
        project.connection.verifyOnBurn = false;
        project.connection.fastLink = false;
        project.connection.fastLinkTcp = true;
        project.connection.j2534Device = "cable.so";
        const QByteArray text = projectToJson(project);
        // The match starts at tcpPort, which was not set here and so shows its default, and ends
        // without a comma after j2534Device, which pins that member as the last of its object.
        QVERIFY(text.contains("    \"tcpPort\": 29001,\n    \"requestRateHz\": 100,\n    \"verifyOnBurn\": false,\n"
                              "    \"fastLink\": false,\n    \"fastLinkTcp\": true,\n    \"j2534Device\": \"cable.so\"\n"));
        QCOMPARE(projectFromJson(text), project);
    }

    void lenientMembers_data()
    {
        // The four result columns hold the defaults 115200, 0, true and false unless the row's
        // member is accepted. A value of the wrong kind or range falls back to its default without
        // an error, and the rest of the project still reads.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("fastTcp");
        // A rate that is not accepted becomes 0 and is not moved to a near one, whereas 250 in the
        // next row is kept as it stands.
        QTest::newRow("rate 30 is no rate") << QByteArray(R"({"connection":{"requestRateHz":30}})") << 115200 << 0 << true << false;
        QTest::newRow("rate 250 kept") << QByteArray(R"({"connection":{"requestRateHz":250}})") << 115200 << 250 << true << false;
        QTest::newRow("baud 9600") << QByteArray(R"({"connection":{"baudRate":9600}})") << 9600 << 0 << true << false;
        // A fractional number is not cut down to 9600; it counts as no baud rate at all, so the
        // default 115200 stays.
        QTest::newRow("fractional baud") << QByteArray(R"({"connection":{"baudRate":9600.5}})") << 115200 << 0 << true << false;
        QTest::newRow("baud as text") << QByteArray(R"({"connection":{"baudRate":"9600"}})") << 115200 << 0 << true << false;
        // The text "false" is not a flag. Reading it as one would switch the check after a burn
        // off, so verifyOnBurn stays true.
        QTest::newRow("flag as text") << QByteArray(R"({"connection":{"verifyOnBurn":"false"}})") << 115200 << 0 << true << false;
        QTest::newRow("flag as number") << QByteArray(R"({"connection":{"fastLinkTcp":1}})") << 115200 << 0 << true << false;
        QTest::newRow("connection not an object") << QByteArray(R"({"connection":[1]})") << 115200 << 0 << true << false;
    }

    void lenientMembers()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, baud);
        QFETCH(int, rate);
        QFETCH(bool, verify);
        QFETCH(bool, fastTcp);
        const Project project = projectFromJson(text);
        QCOMPARE(project.connection.baudRate, baud);
        QCOMPARE(project.connection.requestRateHz, rate);
        QCOMPARE(project.connection.verifyOnBurn, verify);
        QCOMPARE(project.connection.fastLinkTcp, fastTcp);
    }

    void lastOpenViewAndMathChannels()
    {
        // A null reads as no last view, while an empty object reads as a view with two empty
        // names. The two must stay apart, since the second is written back as an object.
        QVERIFY(!projectFromJson(R"({"lastOpenView":null})").lastOpenView);
        const Project empty = projectFromJson(R"({"lastOpenView":{}})");
        QVERIFY(empty.lastOpenView);
        QVERIFY(projectToJson(empty).contains("\"lastOpenView\": {\n    \"viewType\": \"\",\n    \"viewName\": \"\"\n  },"));

        // An entry that is no object still takes its place in the list, as a channel with the
        // default values, so the channels after it would keep their index.
        const Project withChannel = projectFromJson(R"({"mathChannels":[5]})");
        QCOMPARE(withChannel.mathChannels.size(), size_t(1));
        QCOMPARE(withChannel.mathChannels[0], MathChannel());
        QCOMPARE(withChannel.mathChannels[0].gaugeCategory, QString("Math Channels"));
        QCOMPARE(withChannel.mathChannels[0].logValueFormat, QString("float"));

        Project infinite;
        infinite.mathChannels.emplace_back();
        // JSON has no number for infinity, so it travels as the text "Infinity" and has to come
        // back as the same double.
        infinite.mathChannels[0].gaugeMax = std::numeric_limits<double>::infinity();
        const QByteArray text = projectToJson(infinite);
        QVERIFY(text.contains("\"gaugeMax\": \"Infinity\""));
        QCOMPARE(projectFromJson(text).mathChannels[0].gaugeMax, std::numeric_limits<double>::infinity());
    }

    void fullProjectRoundTrips()
    {
        Project project;
        project.name = "Turbo";
        project.iniSettings.flagOverrides.insertOrAssign("CELSIUS", true);
        project.iniSettings.settingGroupSelections.insertOrAssign("lambdaDisplay", "LAMBDA");
        project.lastOpenView = LastOpenView{"table", "veTable"};
        project.shortcutOverrides.push_back({"burn", QString("B"), QString("Ctrl"), false, false});
        // The three unset members differ from the false ones in the entry above. If the writer
        // left out a false, or the reader turned a missing member into false, the comparison at
        // the end would fail.
        project.shortcutOverrides.push_back({"connect", std::nullopt, std::nullopt, std::nullopt, true});
        project.customShortcuts.push_back({"cs1", "Open VE", "V", "Alt", "veTableTbl", true});
        // Holds characters that JSON or a cautious writer may escape: an ampersand, angle
        // brackets, a line break and quotes.
        project.tuneComments = "a & <b>\n\"c\"";
        QCOMPARE(projectFromJson(projectToJson(project)), project);
    }

    void settingsDocument()
    {
        const ProjectSettings settings = settingsFromJson(R"({"a":"x","b":""})");
        QCOMPARE(settings.keys(), QList<QString>({"a", "b"}));
        QCOMPARE(*settings.find("a"), QString("x"));
        // QString() compares equal to an empty text, so this shows that the key is present with an
        // empty value; a missing key would give nothing to dereference.
        QCOMPARE(*settings.find("b"), QString());
        ProjectSettings ordered;
        // "z" goes in before "a" and is expected first in the text: settings keep the order of
        // insertion and are not sorted.
        ordered.insertOrAssign("z", "1");
        ordered.insertOrAssign("a", "2");
        QCOMPARE(settingsToJson(ordered), QByteArray("{\n  \"z\": \"1\",\n  \"a\": \"2\"\n}"));
    }

    // Every settings value is text: a document holding any other kind (an
    // exported layout pasted in as an object, a number) does not read,
    // rather than read that value as none and write it over.
    void settingsValueOfAnotherKind_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // The message names the offending key, so it can be found in the file. In the first row a
        // good member comes before the bad one, which shows that one bad value refuses the whole
        // document.
        const QString prefix = QStringLiteral("Failed to parse settings file: the value of ");
        QTest::newRow("layout as an object") << QByteArray(R"({"A":"x","DashboardLayout":{"pages":[]}})")
                                             << prefix + "\"DashboardLayout\" is an object where text belongs";
        QTest::newRow("number") << QByteArray(R"({"LastView":3})") << prefix + "\"LastView\" is a number where text belongs";
        QTest::newRow("list") << QByteArray(R"({"a":[]})") << prefix + "\"a\" is a list where text belongs";
        QTest::newRow("flag") << QByteArray(R"({"a":true})") << prefix + "\"a\" is true where text belongs";
        QTest::newRow("null") << QByteArray(R"({"a":null})") << prefix + "\"a\" is null where text belongs";
    }

    void settingsValueOfAnotherKind()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QCOMPARE(errorOf([&] { settingsFromJson(text); }), error);
    }

    void failures()
    {
        QCOMPARE(errorOf([] { settingsFromJson("[1]"); }), QString("Failed to parse settings file: not a JSON object"));
        // Only the start is compared, as the rest is the JSON reader's own wording for the cut-off
        // object.
        QVERIFY(errorOf([] { projectFromJson("{"); }).startsWith("Failed to parse project file: "));
        // A missing file to read is reported with the system's reason, while a write to the same
        // place names the missing folder, which is the part the user has to create.
        QCOMPARE(errorOf([] { loadSettingsFile("/nonexistent/x.vlsettings"); }),
                 QString("Cannot open settings file: /nonexistent/x.vlsettings (No such file or directory)"));
        QCOMPARE(errorOf([] { saveProjectFile("/nonexistent/x.vlproj", Project()); }),
                 QString("Cannot write project file: /nonexistent/x.vlproj (its folder /nonexistent does not exist)"));
    }

    void tuneValues()
    {
        // The fields come in the order b, a, n and are expected as a, b, n, so the reader yields
        // them sorted by key. A null scalar is no value at all, but a text that is no number gives
        // 0, and the fractional row count 2.5 gives 0 as well; both are then present.
        const vl::tune::Tune tune = tuneFromJson(R"({"fields":{"b":{"name":"b","scalarValue":null},
            "a":{"name":"a","scalarValue":"abc","rows":2.5,"arrayValues":[]},
            "n":{"name":"n","scalarValue":"NaN","units":"ms","bitsRawValue":3}}})");
        QCOMPARE(tune.fields.keys(), QList<QString>({"a", "b", "n"}));
        QVERIFY(!tune.fields.find("b")->scalarValue);
        QCOMPARE(*tune.fields.find("a")->scalarValue, 0.0);
        QCOMPARE(*tune.fields.find("a")->rows, 0);
        QVERIFY(tune.fields.find("a")->arrayValues->isEmpty());
        QVERIFY(std::isnan(*tune.fields.find("n")->scalarValue));
        const QByteArray text = tuneToJson(tune);
        QVERIFY(text.contains("\"arrayValues\": []"));
        QVERIFY(text.contains("\"scalarValue\": \"NaN\""));
        // The written order follows that of the fields in memory, here already sorted by the
        // reader. A tune without pages gets no "pages" member, not an empty one.
        QVERIFY(text.indexOf("\"a\": {") < text.indexOf("\"b\": {"));
        QVERIFY(!text.contains("\"pages\""));
    }

    void tunePages()
    {
        // An entry that is not base64 text is left out, and named.
        QList<int> unread;
        const vl::tune::Tune tune =
            tuneFromJson(R"({"pages":{"10":"AAE=","2":"/w==","3":5,"4":"AA!E=","5":"AAE===","6":""}})", nullptr, &unread);
        QVERIFY(tune.pages);
        // Page keys sort as numbers: 2, 6, 10, where sorted as text 10 would come first. Page 6 is
        // kept because an empty text is valid base64 for a page of no bytes, while 3 is no text, 4
        // holds a "!" and 5 has too much padding.
        QCOMPARE(tune.pages->keys(), QList<int>({2, 6, 10}));
        QCOMPARE(unread, QList<int>({3, 4, 5}));
        // "AAE=" holds 16 bits, fifteen zeros and a one, which are the bytes 00 01.
        QCOMPARE(tune.pages->value(10), QByteArray::fromHex("0001"));
        QCOMPARE(tune.pages->value(6), QByteArray());
        const QByteArray text = tuneToJson(tune);
        QVERIFY(text.contains("\"pages\": {\n    \"2\": \"/w==\",\n    \"6\": \"\",\n    \"10\": \"AAE=\"\n  }"));
        QVERIFY(!tuneFromJson(R"({"pages":[]})").pages);
        // A key that is no page number refuses the whole file, unlike a bad entry under a good
        // key. 4294967296 is 2 to the power of 32 and would wrap to page 0 in 32 bits, so it has
        // to be refused too.
        QCOMPARE(errorOf([] { tuneFromJson(R"({"pages":{"x":""}})"); }),
                 QString("Failed to parse tune file: non-numeric page key"));
        QCOMPARE(errorOf([] { tuneFromJson(R"({"pages":{"4294967296":""}})"); }),
                 QString("Failed to parse tune file: non-numeric page key"));
        QCOMPARE(errorOf([] { loadTuneFile("/nonexistent/t.vltune"); }),
                 QString("Cannot open tune file: /nonexistent/t.vltune (No such file or directory)"));
    }

    // A tune file that does not read says where: the line, the column and
    // the field, so a hand edit can be mended there.
    void aTuneFileThatDoesNotReadSaysWhere()
    {
        // 1e999 is well-formed but beyond the range of a double. Column 51 is its first digit,
        // counted from 1: four spaces, then 46 characters up to and including the space after
        // "scalarValue":.
        const QByteArray text = "{\n  \"fields\": {\n    \"reqFuel\": {\"name\": \"reqFuel\", \"scalarValue\": 1e999}\n  }\n}";
        QCOMPARE(errorOf([&] { tuneFromJson(text); }),
                 QStringLiteral("Failed to parse tune file: illegal number at line 3, column 51, in fields › reqFuel › "
                                "scalarValue"));
    }

    // The pages the ECU was last seen to hold round-trip; an entry that does
    // not read drops them all (a burn then counts nothing as chosen), and
    // the tune itself still opens.
    void tuneEcuPages_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("kept");
        QTest::newRow("read") << QByteArray(R"({"ecuPages":{"1":"AAE=","2":""}})") << true;
        // Page 1 is good and page 2 is not, yet nothing is kept. This is stricter than for
        // "pages", where a bad entry is left out and the others stay.
        QTest::newRow("not base64") << QByteArray(R"({"ecuPages":{"1":"AAE=","2":"A!"}})") << false;
        QTest::newRow("no text") << QByteArray(R"({"ecuPages":{"1":5}})") << false;
        QTest::newRow("a key of no page") << QByteArray(R"({"ecuPages":{"x":"AAE="}})") << false;
        QTest::newRow("no object") << QByteArray(R"({"ecuPages":[]})") << false;
    }

    void tuneEcuPages()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, kept);
        const vl::tune::Tune tune = tuneFromJson(text);
        QCOMPARE(tune.ecuPages.has_value(), kept);
        // The pages of the ECU must not be taken for the tune's own pages, which would make the
        // file look like one that holds pages.
        QVERIFY(!tune.pages);
        if (!kept)
            return;
        QCOMPARE(tune.ecuPages->value(1), QByteArray::fromHex("0001"));
        const vl::tune::Tune again = tuneFromJson(tuneToJson(tune));
        QVERIFY(again.ecuPages);
        QCOMPARE(*again.ecuPages, *tune.ecuPages);
    }

    // The record of choices is written in the order of its names' UTF-16
    // code units (a surrogate pair before U+FF21, "B" before "a"), each
    // field's elements in rising order on its name's line, and reads back
    // as it was.
    void theRecordOfChoicesIsWrittenInOneOrder()
    {
        vl::tune::Tune tune;
        tune.chosenComplete = false;
        const QStringList names{QStringLiteral("z"), QStringLiteral("wide9"), QStringLiteral("wide100"),
                                QStringLiteral("wide10"), QString::fromUtf16(u"\uFF21"),
                                QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"a\u00e9"),
                                QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b")};
        // Gives each name the single element 0 first. The later calls for wide10 and b replace
        // that set and do not add to it, as their lines hold no 0 in the expected text.
        for (const QString &name : names)
            tune.chosen.giveBack(name, {0});
        tune.chosen.giveBack(QStringLiteral("wide10"), {5, 1, 3, 40000});
        tune.chosen.giveBack(QStringLiteral("b"), {2});
        const QByteArray text = tuneToJson(tune);
        const QByteArray record = text.mid(text.indexOf("\"chosen\""));
        // Since U+1F600 is stored as the units D83D DE00, it sorts before FF21 although its code
        // point is higher. By the same rule wide10 comes before wide100, being its beginning, and
        // both before wide9, because "1" is less than "9".
        QCOMPARE(record, QByteArray(R"("chosen": {
    "B": [0],
    "a": [0],
    "a\u00E9": [0],
    "b": [2],
    "wide10": [1,3,5,40000],
    "wide100": [0],
    "wide9": [0],
    "z": [0],
    "\uD83D\uDE00": [0],
    "\uFF21": [0]
  },
  "chosenComplete": false
})"));
        const vl::tune::Tune again = tuneFromJson(text);
        QCOMPARE(again.chosen.table(), tune.chosen.table());
        QVERIFY(!again.chosenComplete);
        // Writing what was read gives the same bytes, so a tune that is opened and saved unchanged
        // does not alter its record.
        QCOMPARE(tuneToJson(again), text);
        vl::tune::Tune none;
        const QByteArray empty = tuneToJson(none);
        // A complete record leaves out chosenComplete, and a missing member reads as true; only
        // false is spelled out, as in the text above.
        QVERIFY(empty.endsWith("\"chosen\": {}\n}"));
        QVERIFY(tuneFromJson(empty).chosen.isEmpty());
        QVERIFY(tuneFromJson(empty).chosenComplete);
    }

    // Every member of a field, a value that JSON cannot hold, a name to
    // escape and an empty list, laid out as the program has always written
    // them.
    void everyKindOfFieldIsWrittenInItsLayout()
    {
        QCOMPARE(tuneToJson(everyKindOfField()),
                 QByteArray(
            "{\n"
            "  \"fields\": {\n"
            "    \"reqFuel\": {\n"
            "      \"name\": \"reqFuel\",\n"
            "      \"units\": \"ms\",\n"
            "      \"digits\": 1,\n"
            "      \"scalarValue\": 8.5\n"
            "    },\n"
            "    \"veTable\": {\n"
            "      \"name\": \"veTable\",\n"
            "      \"units\": \"%\",\n"
            "      \"digits\": 0,\n"
            "      \"arrayValues\": [\n"
            "        1,\n"
            "        2.25,\n"
            "        \"NaN\",\n"
            "        -3\n"
            "      ],\n"
            "      \"rows\": 2,\n"
            "      \"cols\": 2\n"
            "    },\n"
            "    \"tuneName \\u0022x\\u0022\\u00E9\": {\n"
            "      \"name\": \"tuneName \\u0022x\\u0022\\u00E9\",\n"
            "      \"digits\": 0,\n"
            "      \"stringValue\": \"a\\\\b\"\n"
            "    },\n"
            "    \"mode\": {\n"
            "      \"name\": \"mode\",\n"
            "      \"digits\": 0,\n"
            "      \"enumValue\": \"Speed Density\",\n"
            "      \"bitsRawValue\": 2\n"
            "    },\n"
            "    \"none\": {\n"
            "      \"name\": \"none\",\n"
            "      \"digits\": 0,\n"
            "      \"arrayValues\": []\n"
            "    }\n"
            "  },\n"
            "  \"signature\": \"\",\n"
            "  \"nPages\": 0,\n"
            "  \"lastSaved\": \"0001-01-01T00:00:00\",\n"
            "  \"writeTimestamp\": \"0001-01-01T00:00:00\",\n"
            "  \"valueForm\": 2,\n"
            "  \"chosen\": {\n"
            "    \"reqFuel\": [0]\n"
            "  }\n"
            "}"));
    }

    // Long names that share their first units are ordered by the units
    // that differ, wherever they lie, and the shorter of two that are the
    // same so far comes first.
    void longNamesOfTheRecordAreWrittenInOrder()
    {
        vl::tune::Tune tune;
        QStringList names;
        // The stems are 8, 12, 16 and 20 units long and each begins with the one before, so that
        // names differ at many depths, some of them only in length.
        for (const char *stem : {"abcdefgh", "abcdefghijkl", "abcdefghijklmnop", "abcdefghijklmnopqrst"}) {
            for (const char *end : {"", "a", "b", "ab", "ba", "aaaa", "aaaab", "Z"})
                names.append(QLatin1StringView(stem) + QLatin1StringView(end));
        }
        names.append(QString::fromUtf16(u"abcdefghijkl\u00e9"));
        names.append(QString::fromUtf16(u"abcdefghij\U0001F600"));
        names.append(QString::fromUtf16(u"abcdefghij\uFF21"));
        // 37 and 1000 share no factor, so the 300 numbers are distinct, and they soon come out of
        // order: 0, 37, 74 and later 999 at i = 27.
        for (int i = 0; i < 300; ++i)
            names.append(QStringLiteral("wideField%1").arg(i * 37 % 1000));
        names.removeDuplicates();
        // Sets of two kinds keep the lines from being alike: "abcdefghijkl" has 12 units and gets
        // {0}, while "abcdefgh" has 8 and gets {7, 2}.
        for (const QString &name : std::as_const(names))
            tune.chosen.giveBack(name, name.size() % 3 == 0 ? QSet<qint32>{0} : QSet<qint32>{7, 2});
        const QByteArray text = tuneToJson(tune);
        const vl::tune::Tune again = tuneFromJson(text);
        QCOMPARE(again.chosen.table(), tune.chosen.table());
        QStringList written;
        // Held in one local so that both iterators of the loop belong to the same table.
        const auto recordTable = tune.chosen.table();
        for (auto it = recordTable.cbegin(); it != recordTable.cend(); ++it)
            written.append(it.key());
        // Compares the plain UTF-16 code units, independently of the writer, so the expected order
        // does not come from the code under test.
        std::sort(written.begin(), written.end(), [](const QString &a, const QString &b) {
            return std::u16string_view(reinterpret_cast<const char16_t *>(a.utf16()), size_t(a.size()))
                   < std::u16string_view(reinterpret_cast<const char16_t *>(b.utf16()), size_t(b.size()));
        });
        // Starts at the record so that a match before it cannot count. Each search begins at the
        // last hit; a name out of order is then not found, indexOf gives -1 and the check fails.
        // The closing quote in the pattern keeps wideField3 from matching wideField37.
        qsizetype at = text.indexOf("\"chosen\"");
        for (const QString &name : std::as_const(written)) {
            const qsizetype next = text.indexOf("\n    \"" + vl::json::escapeString(name) + "\": [", at);
            QVERIFY2(next > at, qPrintable(name));
            at = next;
        }
    }

    // A failed write leaves the previous file untouched.
    void failedWriteKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.vlproj");
        saveProjectFile(path, Project());
        // The folder loses its write permission, so no new file can be made in it, but it can
        // still be entered and p.vlproj read.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        Project changed;
        changed.name = "Changed";
        const QString error = errorOf([&] { saveProjectFile(path, changed); });
        // Restored before any check can leave the function, or the temporary folder could not be
        // removed. Some users, root among them, may write regardless of the permissions; the save
        // then succeeds and the test is skipped.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (error.isEmpty())
            QSKIP("the file system lets this user write anyway");
        QCOMPARE(error, QString("Cannot write project file: %1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(EACCES))));
        QCOMPARE(loadProjectFile(path).name, QString("New Project"));
    }

    // A tune or project file that is no file to read, or too large, is
    // refused at once, and the refusal says why.
    void aFileThatIsNotReadSaysWhy_data()
    {
        QTest::addColumn<QString>("kind"); // "fifo", "device link", "too large", "folder"
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "fifo" << "it is a named pipe, not a regular file";
        QTest::newRow("link to /dev/zero") << "device link" << "it is a character device, not a regular file";
        // 256 x 1024 x 1024 is 268435456, the largest size still read. The file is one byte
        // longer, so the limit itself is tested and not just some huge size.
        QTest::newRow("over 256 MiB") << "too large"
                                      << "it is 268435457 bytes, larger than the 268435456 bytes read at most";
        QTest::newRow("folder") << "folder" << QString::fromLocal8Bit(std::strerror(EISDIR));
    }

    void aFileThatIsNotReadSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("P.vltune");
        if (kind == "fifo") {
            // Opening a pipe for reading normally waits until someone writes to it, and nobody
            // does here, so a loader that did not look at the kind of file first would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "device link") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "too large") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(256LL * 1024 * 1024 + 1)); // sparse: takes no room
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        // The same path goes to both loaders, whatever its suffix, as the refusal depends on the
        // file and just the kind of document named in the sentence differs.
        QCOMPARE(errorOf([&] { loadTuneFile(path); }), QString("Cannot open tune file: %1 (%2)").arg(path, reason));
        QCOMPARE(errorOf([&] { loadProjectFile(path); }),
                 QString("Cannot open project file: %1 (%2)").arg(path, reason));
    }
};

// The class carries Q_OBJECT inside a .cpp file, so its generated code has to be included after
// the class, in the line below.
QTEST_GUILESS_MAIN(ProjectDocumentTest)
#include "tst_projectdocument.moc"
