/*
 * Checks JsonValue trees, the text toJson and JsonStreamWriter make of them, the string escaping
 * and the QVariant a tree turns into. Trees are built from the leaves up, moved into their parents
 * and then compared with literal text. Where no literal is given, two routes to one result are
 * compared: a streamed document with a whole one, members written in one piece with the same
 * members written from values, toVariant with what QJsonDocument reads from the text. The layout
 * tests pin the bytes exactly, so a change to indentation, escapes or member order shows up here
 * first.
 */
#include "base/JsonValue.h"
#include "base/EscapedText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>
#include <variant>

using namespace vl::json;

namespace {

// Equal values of equal types all the way down; QVariant's own == takes
// qlonglong 1 and double 1.0 for equal.
bool sameVariant(const QVariant &a, const QVariant &b)
{
    // Past this check the type of a stands for both, so the branches below ask only a for its
    // type.
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        // QVariantMap keeps its keys sorted, so two maps filled in a different order still give
        // equal key lists. Equal lists also mean that y.value below finds a real entry and never a
        // default one.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!sameVariant(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    if (a.metaType().id() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameVariant(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    // Two null values carry nothing further to compare once their types agree.
    if (a.metaType().id() == QMetaType::Nullptr)
        return true;
    // The == operator alone would take -0.0 for 0.0, hence the sign bits. A NaN would come out
    // unequal even to itself.
    if (a.metaType().id() == QMetaType::Double) // -0.0 and 0.0 apart
        return std::signbit(a.toDouble()) == std::signbit(b.toDouble()) && a.toDouble() == b.toDouble();
    return a == b;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the rows for the
// slot named before the suffix, so renaming one of a pair means renaming both.
class JsonValueTest : public QObject
{
    Q_OBJECT

private slots:
    // Empty containers take no line break between their brackets, and a default-made JsonValue is
    // a null that can stand at the top by itself.
    void emptyContainersAtTop()
    {
        QCOMPARE(toJson(JsonValue::makeObject()), QByteArray("{}"));
        QCOMPARE(toJson(JsonValue::makeArray()), QByteArray("[]"));
        QCOMPARE(toJson(JsonValue()), QByteArray("null"));
    }

    void scalars_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("text");
        // The smallest qint64 has no positive counterpart in that type, so a writer that negated
        // it before taking its digits would overflow.
        QTest::newRow("min int64") << 0 << QByteArray("-9223372036854775808");
        QTest::newRow("true") << 1 << QByteArray("true");
        QTest::newRow("float 0.1") << 2 << QByteArray("0.1");
        QTest::newRow("double 0.1f widened") << 3 << QByteArray("0.10000000149011612");
    }

    // The row's number picks the constructor, which fixes the C++ type handed over. 0.1f kept as a
    // float is written with the shortest digits that name that float, 0.1; widened to double, the
    // same value needs 0.10000000149011612. A row with a number the switch lacks would leave the
    // value null and fail the comparison.
    void scalars()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, text);
        JsonValue value;
        switch (which) {
        case 0: value = JsonValue(std::numeric_limits<qint64>::min()); break;
        case 1: value = JsonValue(true); break;
        case 2: value = JsonValue(0.1f); break;
        case 3: value = JsonValue(double(0.1f)); break;
        }
        QCOMPARE(toJson(value), text);
    }

    // Members come out in the order they were inserted, not sorted: emptyArr follows emptyObj and
    // flags comes last. Indentation grows by two spaces a level, through objects and arrays alike.
    void nestedLayout()
    {
        JsonValue root = JsonValue::makeObject();
        root.insert("emptyObj", JsonValue::makeObject());
        root.insert("emptyArr", JsonValue::makeArray());
        JsonValue a = JsonValue::makeArray();
        a.append(1);
        JsonValue b = JsonValue::makeObject();
        b.insert("b", JsonValue());
        // A child has to be complete before it is moved into its parent, since the local name is
        // no longer the child afterwards.
        a.append(std::move(b));
        JsonValue nested = JsonValue::makeObject();
        nested.insert("a", std::move(a));
        root.insert("nested", std::move(nested));
        JsonValue flags = JsonValue::makeArray();
        flags.append(true);
        flags.append(false);
        root.insert("flags", std::move(flags));
        QCOMPARE(toJson(root), QByteArray("{\n"
                                          "  \"emptyObj\": {},\n"
                                          "  \"emptyArr\": [],\n"
                                          "  \"nested\": {\n"
                                          "    \"a\": [\n"
                                          "      1,\n"
                                          "      {\n"
                                          "        \"b\": null\n"
                                          "      }\n"
                                          "    ]\n"
                                          "  },\n"
                                          "  \"flags\": [\n"
                                          "    true,\n"
                                          "    false\n"
                                          "  ]\n"
                                          "}"));
    }

    // Members written one at a time give the text of the whole document,
    // empty objects and values nested at any depth included.
    void streamWriterMatchesWholeDocument()
    {
        // Makes a fresh value at each call, so the tree and the writer get equal but separate
        // records. The text a<b puts an escape inside a nested list.
        const auto record = [](int number) {
            JsonValue value = JsonValue::makeObject();
            value.insert("n", number);
            JsonValue list = JsonValue::makeArray();
            list.append("a<b");
            value.insert("list", std::move(list));
            return value;
        };
        JsonValue whole = JsonValue::makeObject();
        whole.insert("title", "t\u00e9st");
        JsonValue records = JsonValue::makeObject();
        records.insert("r1", record(1));
        records.insert("r2", record(2));
        whole.insert("records", std::move(records));
        whole.insert("none", JsonValue::makeObject());

        QByteArray streamed;
        // The writer puts its text into streamed, which is compared after the last endObject. The
        // order of calls matters: beginMember gives the key and the beginObject after it opens
        // that member's value, while member writes key and value together.
        JsonStreamWriter writer(streamed);
        writer.beginObject();
        writer.member("title", "t\u00e9st");
        writer.beginMember("records");
        writer.beginObject();
        writer.member("r1", record(1));
        writer.member("r2", record(2));
        writer.endObject();
        // Opened and closed with nothing between, the object must still come out as {} on its
        // key's line, although the writer cannot know at beginObject that no member will follow.
        writer.beginMember("none");
        writer.beginObject();
        writer.endObject();
        writer.endObject();
        QCOMPARE(streamed, toJson(whole));
    }

    // Members of one value, and lists of numbers, written in one piece give
    // the text of the same members written from values, at any depth, with
    // keys and texts to escape, numbers JSON cannot hold and lists about the
    // length written at once.
    void membersInOnePieceMatchTheirValues_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("top, plain, empty list") << 0 << QStringLiteral("plain") << 0;
        QTest::newRow("nested, escapes, one") << 1 << QString::fromUtf16(u"a\"b\\c<\t\n\u00e9\U0001F600") << 1;
        QTest::newRow("deeper, empty text, 63") << 2 << QString() << 63;
        // QChar(1), QChar(31) and QChar(127) are appended as characters; the list lengths 63, 64
        // and 65 in these rows lie just below, at and just above one boundary.
        QTest::newRow("deep, controls, 64") << 3 << QString(QChar(1)) + QChar(31) + QChar(127) << 64;
        QTest::newRow("nested, 65") << 1 << QStringLiteral("x") << 65;
        QTest::newRow("nested, 1000") << 1 << QStringLiteral("long list") << 1000;
    }

    // Two writers are driven side by side, one through values and one through the one-piece calls,
    // and their whole outputs are compared at the end. Any member added to one side needs its
    // counterpart on the other, in the same place.
    void membersInOnePieceMatchTheirValues()
    {
        QFETCH(int, depth);
        QFETCH(QString, text);
        QFETCH(int, count);
        std::vector<double> numbers;
        // A xorshift generator seeded from the count, so a row gets the same numbers on each run
        // and a failure can be repeated. The state must not start at zero, because shifting and
        // xoring zero gives zero for ever.
        quint64 state = 0x9e3779b97f4a7c15ULL + quint64(count);
        const double special[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), -0.0, 0.0, 1e300, 5e-324, -2.5, 255};
        for (int i = 0; i < count; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Three kinds of number take turns: a special one, an eighth between -6250 and
            // 6249.875, which binary holds exactly, and a double made from raw bits. The mask
            // clears the sign and the lowest exponent bit, so the exponent is never all ones and
            // the raw double is never infinite or NaN.
            numbers.push_back(i % 3 == 0   ? special[state % std::size(special)]
                              : i % 3 == 1 ? double(qint64(state % 100000) - 50000) / 8
                                           : std::bit_cast<double>(state & 0x7fefffffffffffffULL));
        }
        const qint32 indexes[] = {0, 7, 1048575, -3};
        QByteArray fromValues;
        QByteArray inPieces;
        JsonStreamWriter values(fromValues);
        JsonStreamWriter pieces(inPieces);
        for (JsonStreamWriter *writer : {&values, &pieces}) {
            writer->beginObject();
            // With the top object this leaves depth + 1 objects open in both writers; depth 3
            // means four.
            for (int d = 0; d < depth; ++d) {
                writer->beginMember(QStringLiteral("level%1").arg(d));
                writer->beginObject();
            }
        }
        // The key is made from the row's text, so whatever needs escaping is tried in keys as well
        // as in values. For the empty text the key is a space and the word key.
        const QString key = text + QStringLiteral(" key");
        values.member(key, text);
        pieces.textMember(key, text);
        values.member(u"whole", qint64(-1234567890123));
        pieces.wholeMember(u"whole", -1234567890123);
        // The row of count 0 has no front element to read, so 1.5 stands in for it. In the other
        // rows the front comes from the special numbers and may be one that JSON has no number
        // for.
        for (const double number : {numbers.empty() ? 1.5 : numbers.front(), 0.1, -0.0}) {
            values.member(u"real", JsonValue::fromDouble(number));
            pieces.realMember(u"real", number);
        }
        JsonValue list = JsonValue::makeArray();
        // Goes through fromDouble because a bare infinity or NaN in a tree makes toJson throw, as
        // nonFiniteFailsWholeWrite shows.
        for (const double number : numbers)
            list.append(JsonValue::fromDouble(number));
        values.member(key, list);
        // For an empty vector data() may be null; the count of 0 says that nothing lies behind it.
        pieces.realsMember(key, numbers.data(), qsizetype(numbers.size()));
        values.wholeNumbersMember(key, indexes, 4);
        pieces.wholeNumbersMember(key, indexes, 4);
        // Objects of plain members, an empty one among them, made in one
        // piece and member by member.
        const PlainMember plain[] = {PlainMember::ofText(key, text), PlainMember::ofWhole(u"whole", -1234567890123),
                                     PlainMember::ofReal(u"real", numbers.empty() ? 1.5 : numbers.front()),
                                     PlainMember::ofReal(u"real", -0.0), PlainMember::ofText(u"empty", u"")};
        // Takes the same array as five members, as none and as its first alone. This count hides
        // the row's count inside the loop.
        for (const qsizetype count : {qsizetype(std::size(plain)), qsizetype(0), qsizetype(1)}) {
            values.beginMember(key);
            values.beginObject();
            for (qsizetype i = 0; i < count; ++i) {
                // The kind tells which of text, whole and real holds the member's value, so it is
                // looked at before any of them is read.
                if (plain[i].kind == PlainMember::Kind::Text)
                    values.member(plain[i].key, plain[i].text.toString());
                else if (plain[i].kind == PlainMember::Kind::Whole)
                    values.member(plain[i].key, plain[i].whole);
                else
                    values.member(plain[i].key, JsonValue::fromDouble(plain[i].real));
            }
            values.endObject();
            pieces.plainObjectMember(key, plain, count);
        }
        for (JsonStreamWriter *writer : {&values, &pieces}) {
            // Runs to depth inclusive, to close the top object as well as the nested ones.
            for (int d = 0; d <= depth; ++d)
                writer->endObject();
        }
        QCOMPARE(inPieces, fromValues);
    }

    // A list of whole numbers on its key's line is the same list to a reader.
    void wholeNumbersOnOneLine()
    {
        // Unlike the indented lists that toJson writes, this one has no spaces or breaks between
        // its numbers. The key is still escaped, and a count of 0 gives [] whatever the pointer
        // holds.
        const qint32 indexes[] = {0, 7, 1048575};
        QByteArray text;
        JsonStreamWriter writer(text);
        writer.beginObject();
        writer.beginMember(u"record");
        writer.beginObject();
        writer.wholeNumbersLine(QString::fromUtf16(u"a<\u00e9"), indexes, 3);
        writer.wholeNumbersLine(u"none", indexes, 0);
        writer.endObject();
        writer.endObject();
        QCOMPARE(text, QByteArray("{\n  \"record\": {\n    \"a\\u003C\\u00E9\": [0,7,1048575],\n    \"none\": []\n  }\n}"));
    }

    // insert adds a member without replacing an earlier one of the same key, and the text keeps
    // both in order. A QVariantMap cannot hold both, which variantMatchesTheTextReadBack covers.
    void duplicateKeysKeepBoth()
    {
        JsonValue root = JsonValue::makeObject();
        root.insert("k", 1);
        root.insert("k", 2);
        QCOMPARE(toJson(root), QByteArray("{\n  \"k\": 1,\n  \"k\": 2\n}"));
    }

    void escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("plain") << QString("wide10 ms") << QByteArray("wide10 ms");
        QTest::newRow("quote backslash slash") << QString("a\"b\\c/d") << QByteArray("a\\u0022b\\\\c/d");
        QTest::newRow("html") << QString("<html> & 'plus+'")
                              << QByteArray("\\u003Chtml\\u003E \\u0026 \\u0027plus\\u002B\\u0027");
        QTest::newRow("controls") << QString("\t\r\n\b\f") + QChar(1) + QChar(31) + QChar(11)
                                  << QByteArray("\\t\\r\\n\\b\\f\\u0001\\u001F\\u000B");
        QTest::newRow("backquote and del") << QString("`") + QChar(127) << QByteArray("\\u0060\\u007F");
        QTest::newRow("accent") << QString::fromUtf16(u"caf\u00E9") << QByteArray("caf\\u00E9");
        // U+1F600 does not fit in 16 bits, so QString holds it as the units D83D and DE00, and
        // each is escaped by itself.
        QTest::newRow("emoji") << QString::fromUtf16(u"\U0001F600") << QByteArray("\\uD83D\\uDE00");
    }

    void escapes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, escaped);
        QCOMPARE(escapeString(text), escaped);
        // And told of a body without making it: the body whole, and none
        // shorter, longer or one byte off.
        QVERIFY(escapesTo(text, escaped));
        QVERIFY(!escapesTo(text, escaped.chopped(1)));
        QVERIFY(!escapesTo(text, escaped + 'a'));
        QVERIFY(!escapesTo(text + QLatin1Char('a'), escaped));
        // Changes one byte at a time, to A or, where an A stands already, to B, so the changed
        // text always differs. A comparison that skipped a byte, say a hex digit inside an escape,
        // would be caught here.
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            QByteArray off = escaped;
            off[i] = off[i] == 'A' ? 'B' : 'A';
            QVERIFY2(!escapesTo(text, off), off.constData());
        }
        // The text unescaped where the writer escapes it.
        if (escaped != text.toLatin1())
            QVERIFY(!escapesTo(text, text.toUtf8()));
    }

    // The infinity sits three containers down: inserting it is accepted, and the throw comes on
    // writing, so the caller gets no partial text. The float constructor leads to the same result
    // for NaN.
    void nonFiniteFailsWholeWrite()
    {
        JsonValue root = JsonValue::makeObject();
        JsonValue inner = JsonValue::makeArray();
        JsonValue deep = JsonValue::makeObject();
        deep.insert("x", std::numeric_limits<double>::infinity());
        inner.append(std::move(deep));
        root.insert("inner", std::move(inner));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, toJson(root));

        JsonValue nanFloat(std::numeric_limits<float>::quiet_NaN());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, toJson(nanFloat));
    }

    // The three values JSON has no number for become quoted strings, while a finite one such as
    // 2.5 stays a number.
    void fromDoubleNamesNonFinite()
    {
        QCOMPARE(toJson(JsonValue::fromDouble(std::numeric_limits<double>::quiet_NaN())), QByteArray("\"NaN\""));
        QCOMPARE(toJson(JsonValue::fromDouble(std::numeric_limits<double>::infinity())), QByteArray("\"Infinity\""));
        QCOMPARE(toJson(JsonValue::fromDouble(-std::numeric_limits<double>::infinity())), QByteArray("\"-Infinity\""));
        QCOMPARE(toJson(JsonValue::fromDouble(2.5)), QByteArray("2.5"));
    }

    // The variant made from the tree is the one that the written text gives
    // when QJsonDocument reads it back, for every kind of value.
    void variantMatchesTheTextReadBack()
    {
        // The whole numbers lie around two limits: 9007199254740992 is 2 to the 53rd, past which
        // doubles skip odd integers, and 9223372036854775808 is 2 to the 63rd, one more than the
        // largest qint64. Its negative is the smallest qint64 and still fits.
        const double doubles[] = {0.0, -0.0, 1.0, -1.0, 1.5, 0.1, 1e-7, 2.5e-308, 100.0, 1e15, 9007199254740992.0,
                                  9007199254740994.0, 1e18, 9.2e18, -9.2e18, 9223372036854775808.0,
                                  -9223372036854775808.0, 1e20, 1.2345678901234568e22,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
        // A float must turn into the double its text reads as: 0.1f is written 0.1, so the variant
        // holds 0.1 and not the widened 0.10000000149011612. 16777217 is not a float and is
        // rounded to 16777216, and 1e-40f is subnormal.
        const float floats[] = {0.0f, -0.0f, 0.1f, 3.0f, 16777217.0f, 1e10f, 1e20f, 3.4e38f, 1e-40f};
        // 9007199254740993 would become 9007199254740992 on any way through a double, so it shows
        // that integers keep their own type.
        const qint64 integers[] = {0, -1, 9007199254740993, std::numeric_limits<qint64>::max(),
                                   std::numeric_limits<qint64>::min()};
        JsonValue root = JsonValue::makeObject();
        JsonValue numbers = JsonValue::makeArray();
        for (double d : doubles)
            numbers.append(d);
        for (float f : floats)
            numbers.append(f);
        for (qint64 n : integers)
            numbers.append(n);
        root.insert("numbers", std::move(numbers));
        root.insert("null", JsonValue());
        root.insert("yes", true);
        root.insert("no", false);
        // The lone surrogate has no UTF-8 form and the zero character would end the literal given
        // to fromUtf16, so both are appended as QChar. Both have to come back unchanged through
        // their escapes.
        root.insert("text", QString::fromUtf16(u"a\"b\\c\t\u00E9\U0001F600") + QChar(0xD800) + QChar(0));
        root.insert("empty", QString());
        // The text holds this key twice but a map has room for one, so toVariant must settle on
        // the value that Qt's reader keeps.
        root.insert("repeated", 1);
        root.insert("repeated", 2.5);
        JsonValue nested = JsonValue::makeObject();
        JsonValue list = JsonValue::makeArray();
        list.append(JsonValue());
        list.append(JsonValue::makeObject());
        list.append(JsonValue::makeArray());
        nested.insert("list", std::move(list));
        root.insert("nested", std::move(nested));

        // Text that Qt could not parse would give an empty map here, which cannot equal the filled
        // one made from the tree.
        const QVariant read = QJsonDocument::fromJson(toJson(root)).object().toVariantMap();
        const QVariant made = root.toVariant();
        QVERIFY(sameVariant(made, read));
        // sameVariant has shown that the two sides agree; this also pins the types themselves, so
        // that a float never stays a float in the variant.
        for (const QVariant &number : made.toMap().value("numbers").toList())
            QVERIFY(number.metaType().id() == QMetaType::LongLong || number.metaType().id() == QMetaType::Double);

        // A QJsonDocument holds an object or an array at its top, so the single number is read
        // from inside a list.
        JsonValue scalar(2.0);
        QVERIFY(sameVariant(scalar.toVariant(), QJsonDocument::fromJson("[2.0]").array().first().toVariant()));
        // toVariant refuses an infinity just as toJson does, instead of returning a variant that
        // no text could give.
        JsonValue infinite = JsonValue::makeArray();
        infinite.append(std::numeric_limits<double>::infinity());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, infinite.toVariant());
    }

    // insert needs an object and append an array; on the other kind they throw and do not convert
    // the value. The object is still an empty object after the refused append.
    void wrongKindThrows()
    {
        JsonValue array = JsonValue::makeArray();
        QVERIFY_THROWS_EXCEPTION(std::bad_variant_access, array.insert("k", 1));
        JsonValue object = JsonValue::makeObject();
        QVERIFY_THROWS_EXCEPTION(std::bad_variant_access, object.append(1));
        QVERIFY_THROWS_EXCEPTION(std::bad_variant_access, object.array());
        QVERIFY(object.object().empty());
        // reset turns a value of any kind back into null, here an object.
        object.reset();
        QCOMPARE(object.type(), int(JsonValue::Null));
    }
};

// Supplies a main without a GUI application. The moc file has to be included after the class,
// because a Q_OBJECT class defined in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(JsonValueTest)
#include "tst_jsonvalue.moc"
