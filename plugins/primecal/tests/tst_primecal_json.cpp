/*
 * Exercises the JSON value type, the reader and the writer together, checking values, exact text
 * and error messages. Most tests follow one path: text goes through json::parse to a Value, and
 * json::serialize turns it back into canonical text that ends in a line feed. Table-driven tests
 * take their rows from a slot of the same name with _data appended, which Qt Test runs first.
 * Failures are pinned by message and by position, so a change in where the reader stops shows up
 * as well. The two number tests run each row a second time under a CommaLocale object.
 */
#include "PrimecalTestSupport.h"

#include "json/JsonReader.h"
#include "json/JsonValue.h"
#include "json/JsonWriter.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::primecal;
using json::Type;
using json::Value;

namespace {

// Wraps inner in depth arrays, so nested(2, "1") gives [[1]]. An empty inner leaves the innermost
// array empty, which matters for the depth limit because an empty array holds no further value.
std::string nested(int depth, std::string const &inner)
{
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

// Turns the outcome of a parse into text that a table row can compare. Input that is accepted by
// mistake yields "parsed", so the failing comparison shows that instead of ending in an exception.
std::string parseFailure(std::string const &text)
{
    try {
        json::parse(text);
    } catch (json::ParseError const &error) {
        // Only ParseError is caught. Any other exception leaves this helper and is not mistaken
        // for an expected message.
        return error.what();
    }
    return "parsed";
}

// Documents compare equal when their canonical texts do.
bool sameDocument(Value const &a, Value const &b) { return json::serialize(a) == json::serialize(b); }

} // namespace

class PrimecalJsonTest : public QObject
{
    Q_OBJECT

private slots:
    void valueKinds()
    {
        // The numbers 0 to 5 pin the order of the Type enumerators, and other tests here rely on 4
        // meaning an array. Reordering the enum breaks these checks even if parsing still works.
        QCOMPARE(int(Value().type()), 0);
        QCOMPARE(int(Value(true).type()), 1);
        QCOMPARE(int(Value(2.5).type()), 2);
        Value const text("abc");
        QCOMPARE(int(text.type()), 3);
        QCOMPARE(text.asString(), std::string("abc"));
        QCOMPARE(int(Value(std::vector<Value>()).type()), 4);
        QCOMPARE(int(Value(json::Object()).type()), 5);
        // A read of the wrong kind throws; the text is not converted to a number.
        QVERIFY_THROWS_EXCEPTION(json::BadAccess, text.asNumber());
    }

    void objectMembersKeepInsertionOrder()
    {
        json::Object object;
        object["b"] = Value(1.0);
        object["a"] = Value(2.0);
        object["c"] = Value(3.0);
        // Indexing with a key that exists returns the stored member, so the value is still 2 and
        // the size below stays 3. An index that always appended would leave two members named "a".
        Value &again = object["a"];
        QCOMPARE(again.asNumber(), 2.0);
        QCOMPARE(object.members.size(), std::size_t(3));
        QCOMPARE(object.members[0].first, std::string("b"));
        // The result of erase tells whether a member was removed. The members behind the gap move
        // up, so "c" goes from position 2 to position 1 and the order is kept.
        QVERIFY(object.erase("a"));
        QVERIFY(!object.erase("x"));
        QCOMPARE(object.members[0].first, std::string("b"));
        QCOMPARE(object.members[1].first, std::string("c"));
        // Keys are compared with case, and "a" has been erased by now, so neither spelling can be
        // found.
        QVERIFY(!object.find("A"));
        // The empty string is an ordinary key and must not be treated as "no key".
        object[""] = Value("empty key");
        QVERIFY(object.find(""));
        QVERIFY(!json::Object().find("a"));
    }

    void movedFromContainersReadAsEmpty()
    {
        std::vector<Value> elements;
        elements.emplace_back(1.0);
        elements.emplace_back(2.0);
        Value array(std::move(elements));
        json::Object object;
        object["k"] = Value("v");
        Value target(std::move(object));
        // The target holds an object at this point, so the assignment has to change its kind as
        // well as its content.
        target = std::move(array);
        QCOMPARE(int(target.type()), 4);
        QCOMPARE(target.asArray().size(), std::size_t(2));
        QCOMPARE(int(array.type()), 4);
        // A moved-from array keeps its kind and reads as empty, so it can still be asked for its
        // elements. The const view makes the read go through a const accessor.
        QVERIFY(std::as_const(array).asArray().empty());
        Value objectValue{json::Object()};
        Value taken(std::move(objectValue));
        QVERIFY(std::as_const(objectValue).asObject().members.empty());

        // A member assigned over the object that holds it.
        Value document = json::parse("{\"inner\": [1, 2, 3]}");
        // The source lives inside the storage of the destination. The assignment must take the
        // inner array out before it releases the old object, or the three elements would be
        // destroyed while they are being moved.
        document = std::move(*document.asObject().find("inner"));
        QCOMPARE(document.asArray().size(), std::size_t(3));
    }

    // Lines and columns count from 1. Several errors are placed just behind the text that was
    // read: 1e400 has five characters and is reported at column 6. Others point at the start of
    // the offending token, as with the short literal at column 1.
    void parseErrors_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray("") << "line 1 column 1: unexpected end of input";
        QTest::newRow("whitespace only") << QByteArray(" \n  ") << "line 2 column 3: unexpected end of input";
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << "line 1 column 1: unexpected character";
        QTest::newRow("duplicate key") << QByteArray("{\"a\":1,\"a\":2}") << "line 1 column 11: duplicate key \"a\"";
        QTest::newRow("duplicate after escape") << QByteArray("{\"a\":1,\"\\u0061\":2}")
                                                << "line 1 column 16: duplicate key \"a\"";
        QTest::newRow("trailing comma in array") << QByteArray("[1,]") << "line 1 column 4: unexpected character";
        QTest::newRow("trailing comma in object") << QByteArray("{\"a\":1,}")
                                                  << "line 1 column 8: expected a string key";
        QTest::newRow("missing comma") << QByteArray("[1 2]") << "line 1 column 4: expected ']'";
        QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << "line 1 column 6: expected ':'";
        QTest::newRow("unclosed object") << QByteArray("{\"a\":1") << "line 1 column 7: expected '}'";
        // The limit applies to the value being entered. Here 65 brackets fill columns 1 to 65 and
        // the number at column 66 would sit inside 65 arrays. In the next row the 66th bracket is
        // the value that goes too deep, hence the same column.
        QTest::newRow("65 arrays") << QByteArray(nested(65, "1").c_str())
                                   << "line 1 column 66: nesting deeper than 64 levels";
        QTest::newRow("66 empty arrays") << QByteArray(nested(66, "").c_str())
                                         << "line 1 column 66: nesting deeper than 64 levels";
        QTest::newRow("leading zero") << QByteArray("01") << "line 1 column 2: leading zero in number";
        QTest::newRow("negative leading zero") << QByteArray("-01") << "line 1 column 3: leading zero in number";
        QTest::newRow("lone minus") << QByteArray("-") << "line 1 column 2: bad number";
        QTest::newRow("minus letter") << QByteArray("-a") << "line 1 column 2: bad number";
        QTest::newRow("point at end") << QByteArray("1.") << "line 1 column 3: digit expected after '.'";
        QTest::newRow("point exponent") << QByteArray("1.e5") << "line 1 column 3: digit expected after '.'";
        QTest::newRow("bare exponent") << QByteArray("1e") << "line 1 column 3: digit expected in exponent";
        QTest::newRow("signed bare exponent") << QByteArray("1e+") << "line 1 column 4: digit expected in exponent";
        QTest::newRow("plus sign") << QByteArray("+1") << "line 1 column 1: unexpected character";
        QTest::newRow("leading point") << QByteArray(".5") << "line 1 column 1: unexpected character";
        QTest::newRow("too large") << QByteArray("1e400") << "line 1 column 6: number out of range";
        QTest::newRow("too large negative") << QByteArray("-1e400") << "line 1 column 7: number out of range";
        // A number that underflows to zero is refused like one that overflows, while the subnormal
        // 1e-310 in numbersRead_data is accepted.
        QTest::newRow("too small") << QByteArray("1e-400") << "line 1 column 7: number out of range";
        QTest::newRow("raw line feed in string") << QByteArray("\"a\nb\"")
                                                 << "line 2 column 1: control character in string";
        // The length 4 is given explicitly because the constructor would otherwise stop at the
        // embedded NUL and drop the closing quote.
        QTest::newRow("raw NUL") << QByteArray("\"a\0\"", 4) << "line 1 column 4: control character in string";
        QTest::newRow("unterminated string") << QByteArray("\"abc") << "line 1 column 5: unterminated string";
        QTest::newRow("unterminated escape") << QByteArray("\"\\") << "line 1 column 3: unterminated escape";
        QTest::newRow("unknown escape") << QByteArray("\"\\q\"") << "line 1 column 4: unknown escape";
        QTest::newRow("lone high surrogate") << QByteArray("\"\\ud83d\"")
                                             << "line 1 column 8: unpaired surrogate";
        QTest::newRow("high surrogate then x") << QByteArray("\"\\ud83dx\"")
                                               << "line 1 column 8: unpaired surrogate";
        QTest::newRow("lone low surrogate") << QByteArray("\"\\ude00\"") << "line 1 column 8: unpaired surrogate";
        // Behind the u only three characters remain, namely 1, 2 and the quote. That is fewer than
        // the four an escape needs, so the error is raised before a digit is examined.
        QTest::newRow("short escape at end") << QByteArray("\"\\u12\"") << "line 1 column 4: short \\u escape";
        // The closing bracket makes four characters available, so the digits are examined and the
        // quote at column 7 is the first bad one. The reported column is the one behind it.
        QTest::newRow("quote read as digit") << QByteArray("[\"\\u12\"]")
                                             << "line 1 column 8: bad hex digit in \\u escape";
        QTest::newRow("bad hex digit") << QByteArray("\"\\u12g4\"") << "line 1 column 7: bad hex digit in \\u escape";
        QTest::newRow("literal with tail") << QByteArray("truex")
                                           << "line 1 column 5: unexpected text after the document";
        QTest::newRow("short literal") << QByteArray("tru") << "line 1 column 1: unknown literal";
        // A CR LF pair counts as one line break, and columns start again at 1 behind it.
        QTest::newRow("CR LF lines") << QByteArray("{\r\n\"a\" 1}") << "line 2 column 5: expected ':'";
    }

    void parseErrors()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QCOMPARE(QString::fromStdString(parseFailure(text.toStdString())), message);
    }

    void parseErrorCarriesLineAndColumn()
    {
        // The position is also available as numbers, separate from the message text. The x stands
        // on the third line behind two spaces, so both values are 3.
        try {
            json::parse("[\n  1,\n  x]");
            QFAIL("parsed");
        } catch (json::ParseError const &error) {
            QCOMPARE(error.line, 3);
            QCOMPARE(error.column, 3);
        }
    }

    void nestingLimit()
    {
        // These are the deepest documents that pass. A number may sit inside 64 arrays, and 65
        // brackets are fine when the innermost array is empty, since that array is itself enclosed
        // by 64.
        QCOMPARE(int(json::parse(nested(64, "1")).type()), 4);
        QCOMPARE(int(json::parse(nested(65, "")).type()), 4);
    }

    void numbersRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("half") << "0.5" << 0.5;
        QTest::newRow("exponent") << "1e5" << 1e5;
        QTest::newRow("signed exponent") << "1E+05" << 1e5;
        QTest::newRow("negative fraction") << "-1.25e-3" << -1.25e-3;
        QTest::newRow("subnormal") << "1e-310" << 1e-310;
        QTest::newRow("largest") << "1.7976931348623157e+308" << std::numeric_limits<double>::max();
    }

    void numbersRead()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // The optional keeps the locale object alive to the end of the second pass, so the same
        // text has to give the same value without it and with it. QCOMPARE allows doubles a small
        // relative difference; roundTripIsBitExact compares the bits.
        for (bool const comma : {false, true}) {
            std::optional<primecaltest::CommaLocale> locale;
            if (comma)
                locale.emplace();
            QCOMPARE(json::parse(text.toStdString()).asNumber(), value);
        }
    }

    void negativeZeroStaysNegative()
    {
        Value const zero = json::parse("-0");
        // Negative zero equals zero in a comparison, so the sign bit has to be tested by itself.
        QVERIFY(std::signbit(zero.asNumber()));
        QCOMPARE(json::serialize(zero), std::string("-0\n"));
    }

    void stringsDecode()
    {
        QCOMPARE(json::parse("\"\\u00e9\"").asString(), std::string("\xC3\xA9"));
        // A surrogate pair joins into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // which takes four bytes in UTF-8. Encoding the halves separately would give six bytes.
        QCOMPARE(json::parse("\"\\ud83d\\ude00\"").asString(), std::string("\xF0\x9F\x98\x80"));
        // The expected string is built from a count and a character, because a literal would end
        // at the NUL and compare as empty.
        QCOMPARE(json::parse("\"\\u0000\"").asString(), std::string(1, '\0'));
        // Bytes that are not valid UTF-8 pass through unchanged; the reader does not check the
        // encoding.
        QCOMPARE(json::parse("\"\xFF\x80\"").asString(), std::string("\xFF\x80"));
        QCOMPARE(json::parse("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"").asString(), std::string("\"\\/\b\f\n\r\t"));
    }

    // The writer takes the shorter of the plain and the exponent form and prefers plain on a tie.
    // 10000 and 1e+04 both have five characters, so plain wins, while 100000 has six against five
    // for 1e+05. 0.00015 and 1.5e-04 tie at seven.
    void numbersWritten_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1.0 << "1";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("8000") << 8000.0 << "8000";
        QTest::newRow("10000 plain on a tie") << 10000.0 << "10000";
        QTest::newRow("100000") << 100000.0 << "1e+05";
        QTest::newRow("15000000") << 15000000.0 << "1.5e+07";
        QTest::newRow("0.001") << 0.001 << "0.001";
        QTest::newRow("0.0001") << 0.0001 << "1e-04";
        QTest::newRow("0.00015") << 0.00015 << "0.00015";
        QTest::newRow("1.5e-7") << 1.5e-7 << "1.5e-07";
        QTest::newRow("1e21") << 1e21 << "1e+21";
        QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333";
        QTest::newRow("largest") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
        // The plain form has 19 digits and the exponent form 1.152921504606847e+18 has 21
        // characters, so the number is written with its exact digits.
        QTest::newRow("2^60 exact") << std::ldexp(1.0, 60) << "1152921504606846976";
        QTest::newRow("negative zero") << -0.0 << "-0";
    }

    void numbersWritten()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        for (bool const comma : {false, true}) {
            std::optional<primecaltest::CommaLocale> locale;
            if (comma)
                locale.emplace();
            QCOMPARE(QString::fromStdString(json::serialize(Value(value))), text + "\n");
        }
    }

    // An array of plain values stays on one line. As soon as it holds an array or object, even an
    // empty one, each element gets its own line, indented by two spaces per level. Empty
    // containers are written as [] or {}.
    void layout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("null") << "null" << "null\n";
        QTest::newRow("string") << "\"a\"" << "\"a\"\n";
        QTest::newRow("empty array") << "[]" << "[]\n";
        QTest::newRow("empty object") << "{}" << "{}\n";
        QTest::newRow("plain array inline") << "[1,\"a\",true,null]" << "[1, \"a\", true, null]\n";
        QTest::newRow("array of empty array") << "[[]]" << "[\n  []\n]\n";
        QTest::newRow("object of empty object") << "{\"a\":{}}" << "{\n  \"a\": {}\n}\n";
        QTest::newRow("stored order") << "{\"b\":1,\"a\":2}" << "{\n  \"b\": 1,\n  \"a\": 2\n}\n";
        QTest::newRow("nested") << "{\"tables\":[{\"x\":[1,2],\"y\":[]}]}"
                                << "{\n  \"tables\": [\n    {\n      \"x\": [1, 2],\n      \"y\": []\n    }\n  ]\n}\n";
        // Control characters use the short escape where one exists and otherwise four lower-case
        // hex digits. The slash and bytes above ASCII are written as they are.
        QTest::newRow("escapes") << "\"\\t\\u0001/\xC3\xA9\\u001f\"" << "\"\\t\\u0001/\xC3\xA9\\u001f\"\n";
        QTest::newRow("escaped key") << "{\"a\\\"b\":1}" << "{\n  \"a\\\"b\": 1\n}\n";
    }

    void layout()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(QString::fromStdString(json::serialize(json::parse(text.toStdString()))), written);
    }

    void emptyCatalogueText()
    {
        json::Object object;
        object["schema"] = Value(1.0);
        // The order of this list is part of the expected text, since members are written in
        // insertion order and the result is compared with the file byte for byte.
        for (char const *key : {"engines", "throttles", "mapSensors", "injectors", "coils", "triggers", "tempSensors"})
            object[key] = Value(std::vector<Value>());
        QCOMPARE(json::serialize(Value(std::move(object))), primecaltest::fixtureText("../../data/parts.json"));
    }

    void roundTripIsBitExact()
    {
        std::string const text = primecaltest::fixtureText("../../data/mappings/rusefi.json");
        Value const document = json::parse(text);
        std::string const written = json::serialize(document);
        // This holds only while the file on disk is already in canonical form, so editing it with
        // other spacing or number spelling fails here.
        QCOMPARE(written, text);
        QVERIFY(sameDocument(json::parse(written), document));

        std::vector<Value> numbers;
        for (double const value : {0.1, 1.0 / 3, 1e-310, -0.0, 6.02214076e23, 123456789.125,
                                   std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
            numbers.emplace_back(value);
        Value const array(std::move(numbers));
        Value const back = json::parse(json::serialize(array));
        for (std::size_t i = 0; i < array.asArray().size(); ++i) {
            double const a = array.asArray()[i].asNumber();
            double const b = back.asArray()[i].asNumber();
            // Comparing the bytes catches a lost sign on -0.0 and a difference in the last bit,
            // both of which a QCOMPARE of the doubles could let through.
            QCOMPARE(std::memcmp(&a, &b, sizeof a), 0);
        }
    }

    void nonFiniteNumbersAreRefused()
    {
        // JSON has no spelling for NaN or infinity, so the writer throws and produces no text that
        // the reader would reject.
        QVERIFY_THROWS_EXCEPTION(json::NonFiniteNumber, json::serialize(Value(std::nan(""))));
        QVERIFY_THROWS_EXCEPTION(json::NonFiniteNumber,
                                 json::serialize(Value(std::numeric_limits<double>::infinity())));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file included below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(PrimecalJsonTest)
#include "tst_primecal_json.moc"
