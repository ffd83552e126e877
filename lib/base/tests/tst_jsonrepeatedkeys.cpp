// A key named twice in one object of a JSON text: found at any depth, with
// keys compared as Qt's reader decodes them; the same key in two objects,
// a value that reads like a key and what strings hold is no repeat.

#include "base/JsonRepeatedKeys.h"

#include <QJsonDocument>
#include <QTest>

class TestJsonRepeatedKeys : public QObject
{
    Q_OBJECT

private slots:
    void repeats_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("found"); // empty: no key named twice
        QTest::newRow("none") << QByteArray(R"({"a": 1, "b": {"a": 2}, "c": [{"a": 3}, {"a": 4}]})") << QString();
        QTest::newRow("at the top") << QByteArray(R"({"Theme": 1, "UiScale": 1, "Theme": 2})")
                                    << R"(the key "Theme" is given twice in one object, again at byte 27)";
        QTest::newRow("in an object") << QByteArray(R"({"o": {"x": 1, "x": 1}})")
                                      << R"(the key "x" is given twice in one object, again at byte 15)";
        QTest::newRow("in an object in a list") << QByteArray(R"([1, {"a": [], "a": {}}])")
                                                << R"(the key "a" is given twice in one object, again at byte 14)";
        // After an inner object closes, its keys are no longer counted, and
        // the outer object's are again.
        QTest::newRow("after an inner object") << QByteArray(R"({"p": {"q": 1}, "q": 2, "p": 3})")
                                               << R"(the key "p" is given twice in one object, again at byte 24)";
        // Many keys in one object, the repeat among the first or past them;
        // an inner object as deep as one closed before holds none of its keys.
        QTest::newRow("many keys, a first one again")
            << QByteArray(R"({"k0": 0, "k1": 1, "k2": 2, "k3": 3, "k4": 4, "k5": 5, "k6": 6, "k7": 7, "k8": 8, "k9": 9, "k0": 0})")
            << R"(the key "k0" is given twice in one object, again at byte 91)";
        QTest::newRow("many keys, a later one again")
            << QByteArray(R"({"k0": 0, "k1": 1, "k2": 2, "k3": 3, "k4": 4, "k5": 5, "k6": 6, "k7": 7, "k8": 8, "k9": 9, "k9": 0})")
            << R"(the key "k9" is given twice in one object, again at byte 91)";
        QTest::newRow("many keys, none again")
            << QByteArray(R"({"k0": 0, "k1": 1, "k2": 2, "k3": 3, "k4": 4, "k5": 5, "k6": 6, "k7": 7, "k8": 8, "k9": 9})")
            << QString();
        QTest::newRow("sibling objects of many keys")
            << QByteArray(R"([{"a": 1, "b": 1, "c": 1, "d": 1, "e": 1, "f": 1, "g": 1, "h": 1, "i": 1}, {"i": 2, "a": 2}])")
            << QString();
        QTest::newRow("a sibling object after one of many keys")
            << QByteArray(R"([{"a": 1, "b": 1, "c": 1, "d": 1, "e": 1, "f": 1, "g": 1, "h": 1, "i": 1}, {"i": 2, "i": 2}])")
            << R"(the key "i" is given twice in one object, again at byte 84)";
        QTest::newRow("escaped alike") << QByteArray("{\"a\\\"b\": 1, \"\\u0061\\\"b\": 2}")
                                       << QStringLiteral("the key \"a\"b\" is given twice in one object, again at byte 12");
        QTest::newRow("a surrogate pair and its character")
            << QByteArray("{\"\\ud83d\\ude00\": 1, \"\xf0\x9f\x98\x80\": 2}")
            << QStringLiteral("the key \"\U0001F600\" is given twice in one object, again at byte 20");
        // Lone surrogates, which have no UTF-8, are told apart as Qt does.
        QTest::newRow("two lone surrogates") << QByteArray("{\"\\ud800\": 1, \"\\ud801\": 2}") << QString();
        QTest::newRow("one lone surrogate twice")
            << QByteArray("{\"x\\ud800\": 1, \"x\\ud800\": 2}")
            << QStringLiteral("the key \"x") + QChar(0xd800) + QStringLiteral("\" is given twice in one object, again at byte 15");
        QTest::newRow("control characters are not quoted")
            << QByteArray(R"({"a\nb": 1, "a\nb": 2})") << R"(the key "a?b" is given twice in one object, again at byte 12)";
        QTest::newRow("a value like a key") << QByteArray(R"({"a": "a", "b": "a"})") << QString();
        QTest::newRow("braces and quotes in strings")
            << QByteArray("{\"a\": \"}{\\\"a\\\": ,\", \"b\": \"[\\\\\", \"c\": 1}") << QString();
        QTest::newRow("the same key in sibling lists")
            << QByteArray(R"({"l": [{"k": 1}], "m": [{"k": 1}]})") << QString();
        QTest::newRow("empty keys") << QByteArray(R"({"": 1, "": 2})")
                                    << R"(the key "" is given twice in one object, again at byte 8)";
        // Text that is no JSON is scanned without fault; a string left open
        // runs to the end.
        QTest::newRow("cut short") << QByteArray("{\"a\": 1, \"a")
                                   << QStringLiteral("the key \"a\" is given twice in one object, again at byte 9");
        QTest::newRow("a lone backslash") << QByteArray("{\"a\\") << QString();
        QTest::newRow("a short escape") << QByteArray("{\"\\u00\": 1, \"\\u00\": 2}")
                                        << R"(the key "" is given twice in one object, again at byte 12)";
        QTest::newRow("closing more than opened") << QByteArray(R"(}]]{"a": 1, "a": 2})")
                                                  << R"(the key "a" is given twice in one object, again at byte 12)";
    }

    void repeats()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, found);
        QCOMPARE(vl::repeatedJsonKey(text), found);
        // Told alike where the text is given with what the reader made of it.
        const QJsonDocument parsed = QJsonDocument::fromJson(text);
        if (!parsed.isNull())
            QCOMPARE(vl::repeatedJsonKey(text, parsed), found);
    }

    // Past the depth kept nothing is counted; every text Qt's reader takes
    // lies within it.
    void depth()
    {
        const int depth = 1024;
        QByteArray inner = R"({"a": 1, "a": 2})";
        const QByteArray text = QByteArray(depth - 1, '[') + inner + QByteArray(depth - 1, ']');
        QVERIFY(!QJsonDocument::fromJson(text).isNull());
        QCOMPARE(vl::repeatedJsonKey(text),
                 QStringLiteral("the key \"a\" is given twice in one object, again at byte %1").arg(depth - 1 + 9));
        const QByteArray deeper = QByteArray(vl::kMaxJsonKeyDepth, '[') + inner + QByteArray(vl::kMaxJsonKeyDepth, ']');
        QCOMPARE(vl::repeatedJsonKey(deeper), QString());
        // The depth past the bound is counted back out: a repeat after it is found.
        const QByteArray after = QByteArray(R"({"k": )") + deeper + R"(, "k": 1})";
        QCOMPARE(vl::repeatedJsonKey(after),
                 QStringLiteral("the key \"k\" is given twice in one object, again at byte %1")
                     .arg(6 + deeper.size() + 2));
    }

    // A long key is quoted in part.
    void longKeys()
    {
        const QByteArray key(200, 'k');
        const QByteArray text = "{\"" + key + "\": 1, \"" + key + "\": 2}";
        QCOMPARE(vl::repeatedJsonKey(text), QStringLiteral("the key \"%1…\" is given twice in one object, again at byte %2")
                                                .arg(QString(80, u'k'))
                                                .arg(key.size() + 8));
    }
};

QTEST_GUILESS_MAIN(TestJsonRepeatedKeys)
#include "tst_jsonrepeatedkeys.moc"
