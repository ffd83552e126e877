#include "base/JsonValue.h"

#include <QTest>

#include <limits>
#include <stdexcept>
#include <variant>

using namespace vl::json;

class JsonValueTest : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("min int64") << 0 << QByteArray("-9223372036854775808");
        QTest::newRow("true") << 1 << QByteArray("true");
        QTest::newRow("float 0.1") << 2 << QByteArray("0.1");
        QTest::newRow("double 0.1f widened") << 3 << QByteArray("0.10000000149011612");
    }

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

    void nestedLayout()
    {
        JsonValue root = JsonValue::makeObject();
        root.insert("emptyObj", JsonValue::makeObject());
        root.insert("emptyArr", JsonValue::makeArray());
        JsonValue a = JsonValue::makeArray();
        a.append(1);
        JsonValue b = JsonValue::makeObject();
        b.insert("b", JsonValue());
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
        JsonStreamWriter writer(streamed);
        writer.beginObject();
        writer.member("title", "t\u00e9st");
        writer.beginMember("records");
        writer.beginObject();
        writer.member("r1", record(1));
        writer.member("r2", record(2));
        writer.endObject();
        writer.beginMember("none");
        writer.beginObject();
        writer.endObject();
        writer.endObject();
        QCOMPARE(streamed, toJson(whole));
    }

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
        QTest::newRow("quote backslash slash") << QString("a\"b\\c/d") << QByteArray("a\\u0022b\\\\c/d");
        QTest::newRow("html") << QString("<html> & 'plus+'")
                              << QByteArray("\\u003Chtml\\u003E \\u0026 \\u0027plus\\u002B\\u0027");
        QTest::newRow("controls") << QString("\t\r\n\b\f") + QChar(1) + QChar(31) + QChar(11)
                                  << QByteArray("\\t\\r\\n\\b\\f\\u0001\\u001F\\u000B");
        QTest::newRow("backquote and del") << QString("`") + QChar(127) << QByteArray("\\u0060\\u007F");
        QTest::newRow("accent") << QString::fromUtf16(u"caf\u00E9") << QByteArray("caf\\u00E9");
        QTest::newRow("emoji") << QString::fromUtf16(u"\U0001F600") << QByteArray("\\uD83D\\uDE00");
    }

    void escapes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, escaped);
        QCOMPARE(escapeString(text), escaped);
    }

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

    void fromDoubleNamesNonFinite()
    {
        QCOMPARE(toJson(JsonValue::fromDouble(std::numeric_limits<double>::quiet_NaN())), QByteArray("\"NaN\""));
        QCOMPARE(toJson(JsonValue::fromDouble(std::numeric_limits<double>::infinity())), QByteArray("\"Infinity\""));
        QCOMPARE(toJson(JsonValue::fromDouble(-std::numeric_limits<double>::infinity())), QByteArray("\"-Infinity\""));
        QCOMPARE(toJson(JsonValue::fromDouble(2.5)), QByteArray("2.5"));
    }

    void wrongKindThrows()
    {
        JsonValue array = JsonValue::makeArray();
        QVERIFY_THROWS_EXCEPTION(std::bad_variant_access, array.insert("k", 1));
        JsonValue object = JsonValue::makeObject();
        QVERIFY_THROWS_EXCEPTION(std::bad_variant_access, object.append(1));
        QVERIFY_THROWS_EXCEPTION(std::bad_variant_access, object.array());
        QVERIFY(object.object().empty());
        object.reset();
        QCOMPARE(object.type(), int(JsonValue::Null));
    }
};

QTEST_GUILESS_MAIN(JsonValueTest)
#include "tst_jsonvalue.moc"
