/*
 * Checks that a table built from a list of rows gives the same rows back as a list, by iteration
 * and by index, and that width, value count, column scaling and equality follow the rows' shapes.
 * The data function lists the shapes, and the test of the same name runs once for each.
 */
#include "toothlog/RowTable.h"

#include <QTest>

using namespace vl::toothlog;

class RowTableTest : public QObject
{
    Q_OBJECT

private slots:
    // Rows read back as they were appended, whether all of one width (kept
    // as their values alone) or of several; a column scales where it exists.
    void rowsReadBack_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<int>("width");
        // A width of -1 covers both no rows at all and rows of differing sizes; two empty rows do
        // agree on a width, which is 0.
        QTest::newRow("none") << QList<Row>{} << -1;
        QTest::newRow("one value each") << QList<Row>{{1}, {2}, {3}} << 1;
        QTest::newRow("three values each") << QList<Row>{{1, 2, 3}, {4, 5, 6}} << 3;
        QTest::newRow("empty rows") << QList<Row>{{}, {}} << 0;
        QTest::newRow("a shorter row later") << QList<Row>{{1.5, 2}, {7}, {0.25, 9}} << -1;
        QTest::newRow("an empty row between") << QList<Row>{{1.5}, {}, {0.25, 9}} << -1;
    }

    void rowsReadBack()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(int, width);
        const RowTable table(rows);
        QCOMPARE(table.size(), rows.size());
        QCOMPARE(table.isEmpty(), rows.isEmpty());
        QCOMPARE(table.width(), width);
        QCOMPARE(table.toRows(), rows);
        qsizetype values = 0;
        qsizetype r = 0;
        for (const RowView row : table) {
            QCOMPARE(row.toRow(), rows.at(r));
            QCOMPARE(table.at(r).size(), rows.at(r).size());
            values += row.size();
            ++r;
        }
        QCOMPARE(r, rows.size());
        QCOMPARE(table.values().size(), values);

        RowTable scaled = table;
        // Column 1 is the second value: {4, 5, 6} becomes {4, 50, 6}, while a row of one value or
        // none must come through unchanged.
        scaled.scaleColumn(1, 10);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            Row expected = rows.at(i);
            if (expected.size() > 1)
                expected[1] *= 10;
            QCOMPARE(scaled.at(i).toRow(), expected);
        }
        QCOMPARE(table.toRows(), rows); // only the copy is scaled
    }

    void equality()
    {
        QVERIFY((RowTable{{1, 2}, {3, 4}} == RowTable{{1, 2}, {3, 4}}));
        QVERIFY(!(RowTable{{1, 2}, {3, 4}} == RowTable{{1, 2}, {3}}));
        // Both hold the values 1 and 2 in order; the split into rows alone makes them differ.
        QVERIFY(!(RowTable{{1, 2}} == RowTable{{1}, {2}}));
        QVERIFY(RowTable() == RowTable{});
    }
};

QTEST_GUILESS_MAIN(RowTableTest)
#include "tst_rowtable.moc"
