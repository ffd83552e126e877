// The per-evaluation table of names, on either side of the count where it
// starts hashing.

#include "expr/NameTable.h"

#include <QTest>

using vl::expr::NameTable;

namespace {

// A name built anew, so that it shares no storage with an equal one.
QString nameOf(int i)
{
    return QStringLiteral("name") + QString::number(i);
}

} // namespace

class NameTableTest : public QObject
{
    Q_OBJECT

private slots:
    void findsWhatItHolds_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("searched in turn") << 8;
        QTest::newRow("one past") << 9;
        QTest::newRow("hashed") << 40;
    }

    void findsWhatItHolds()
    {
        QFETCH(int, count);
        NameTable<double> table;
        QVERIFY(table.isEmpty());
        for (int i = 0; i < count; ++i)
            table.insert(nameOf(i), i * 1.5);
        for (int i = 0; i < count; ++i) {
            const double *value = table.find(nameOf(i));
            QVERIFY(value);
            QCOMPARE(*value, i * 1.5);
        }
        QVERIFY(!table.contains(nameOf(count)));
        QVERIFY(!table.contains(QStringLiteral("name")));

        // Setting a name again replaces its value.
        table.insert(nameOf(0), -2.0);
        QCOMPARE(*table.find(nameOf(0)), -2.0);

        // Removing every other name leaves the rest as they were, also
        // as the table falls back below the hashed count.
        for (int i = 0; i < count; i += 2)
            table.remove(nameOf(i));
        table.remove(nameOf(count));
        for (int i = 0; i < count; ++i) {
            if (i % 2 == 0) {
                QVERIFY(!table.contains(nameOf(i)));
            } else {
                QVERIFY(table.find(nameOf(i)));
                QCOMPARE(*table.find(nameOf(i)), i * 1.5);
            }
        }
        for (int i = 1; i < count; i += 2)
            table.remove(nameOf(i));
        QVERIFY(table.isEmpty());

        // A cleared table holds nothing and is filled again as a new one.
        for (int i = 0; i < count; ++i)
            table.insert(nameOf(i), i);
        table.clear();
        QVERIFY(table.isEmpty());
        QVERIFY(!table.contains(nameOf(0)));
        table.insert(nameOf(count - 1), 7.0);
        QCOMPARE(*table.find(nameOf(count - 1)), 7.0);
        QVERIFY(!table.contains(nameOf(0)) || count == 1);
    }

    void copiesAreApart()
    {
        NameTable<double> table;
        for (int i = 0; i < 12; ++i)
            table.insert(nameOf(i), i);
        const NameTable<double> kept = table;
        table.clear();
        table.insert(nameOf(3), 30.0);
        QCOMPARE(*kept.find(nameOf(3)), 3.0);
        QCOMPARE(*kept.find(nameOf(11)), 11.0);
        QVERIFY(!table.contains(nameOf(11)));
    }
};

QTEST_APPLESS_MAIN(NameTableTest)
#include "tst_nametable.moc"
