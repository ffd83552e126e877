// Where a JSON reader stopped: the line and column of the offset Qt's
// reader reports and the members that hold it, for the texts a hand edit
// breaks.

#include "base/JsonErrorPlace.h"

#include <QJsonDocument>
#include <QTest>

class TestJsonErrorPlace : public QObject
{
    Q_OBJECT

private slots:
    void placeOfWhatQtRefuses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("place");
        QTest::newRow("a number past a double in a field")
            << QByteArray("{\n  \"fields\": {\n    \"reqFuel\": {\"name\": \"reqFuel\", \"scalarValue\": 1e999}\n  }\n}")
            << "line 3, column 51, in fields › reqFuel › scalarValue";
        QTest::newRow("an element of an array")
            << QByteArray("{\"fields\": {\"veTable\": {\"arrayValues\": [1, 2, 1e999, 4]}}}")
            << "line 1, column 47, in fields › veTable › arrayValues › element 3";
        QTest::newRow("braces and commas inside strings")
            << QByteArray("{\"a, {b\": {\"x\": \"}],\"}, \"k\": [1, tru, 3]}")
            << "line 1, column 34, in k › element 2";
        QTest::newRow("a comma before the closing brace")
            << QByteArray("{\n  \"DashboardLayout\": \"{}\",\n}") << "line 3, column 2";
    }

    void placeOfWhatQtRefuses()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, place);
        QJsonParseError error;
        QJsonDocument::fromJson(text, &error);
        QVERIFY(error.error != QJsonParseError::NoError);
        QCOMPARE(vl::jsonPlaceAt(text, error.offset), place);
    }

    void offsetsOutsideTheText()
    {
        QCOMPARE(vl::jsonPlaceAt("{}", -1), QString());
        QCOMPARE(vl::jsonPlaceAt("{}", 3), QString());
        QCOMPARE(vl::jsonPlaceAt("{}", 2), QStringLiteral("line 1, column 3"));
        // A text nested past the kept depth still gives its line, and only
        // the innermost members.
        const QByteArray deep = QByteArray(1200, '[') + "1, x";
        QCOMPARE(vl::jsonPlaceAt(deep, deep.size()),
                 QStringLiteral("line 1, column 1204, in … › element 1 › element 1 › element 1 › element 1 › element 1 › "
                                "element 1 › element 1 › element 1"));
    }
};

QTEST_GUILESS_MAIN(TestJsonErrorPlace)
#include "tst_jsonerrorplace.moc"
