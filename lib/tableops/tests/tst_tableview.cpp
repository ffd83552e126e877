/*
 * Checks how a table becomes the flat lists a view draws, using one small asymmetric table whose
 * cell values equal their storage index, so a misplaced cell shows at once. tableViewMap is run
 * through all eight combinations of flip and inversion, GridLayout's index mapping is checked in
 * both directions, and surfaceData is checked for the selection, cursor, edit and legend entries
 * it supplies. Bins and values are given in table order; the orientation alone decides the order
 * in which they come out.
 */
#include "tableops/TableView.h"

#include <QTest>

using namespace vl::tableops;

namespace {

// 2 rows (y 10, 20) by 3 columns (x 1, 2, 3), values 0..5.
TableViewInput twoByThree(GridOrientation orientation)
{
    TableViewInput in;
    in.layout = {2, 3, orientation};
    in.xBins = {1, 2, 3};
    in.yBins = {10, 20};
    in.grid = {2, 3, {0, 1, 2, 3, 4, 5}};
    in.zDigits = 1;
    in.xLabel = QStringLiteral("RPM");
    in.yLabel = QStringLiteral("{load}");
    // Only the table's y axis is locked, which lets the tests see the lock move to the grid's x
    // axis under a flip.
    in.yReadOnly = true;
    // The colour name spells out the value, so a colour in the result can be traced to the cell it
    // came from.
    in.colourName = [](double v) { return QStringLiteral("#%1").arg(int(v)); };
    return in;
}

// Elements are stored as doubles, the type the expected lists need to compare with the map's
// numbers.
QVariantList list(std::initializer_list<double> values)
{
    QVariantList out;
    for (double v : values)
        out.append(v);
    return out;
}

} // namespace

class TestTableView : public QObject {
    Q_OBJECT

private slots:
    void orientations_data()
    {
        QTest::addColumn<bool>("flip");
        QTest::addColumn<bool>("invertX");
        QTest::addColumn<bool>("invertY");
        QTest::addColumn<QVariantList>("x");
        QTest::addColumn<QVariantList>("y");
        QTest::addColumn<QVariantList>("z");
        QTest::newRow("plain") << false << false << false << list({1, 2, 3}) << list({10, 20})
                               << list({0, 1, 2, 3, 4, 5});
        QTest::newRow("invert x") << false << true << false << list({3, 2, 1}) << list({10, 20})
                                  << list({2, 1, 0, 5, 4, 3});
        QTest::newRow("invert y") << false << false << true << list({1, 2, 3}) << list({20, 10})
                                  << list({3, 4, 5, 0, 1, 2});
        QTest::newRow("invert both") << false << true << true << list({3, 2, 1}) << list({20, 10})
                                     << list({5, 4, 3, 2, 1, 0});
        QTest::newRow("flip") << true << false << false << list({10, 20}) << list({1, 2, 3})
                              << list({0, 3, 1, 4, 2, 5});
        // Inversion applies to the axes as shown, after the flip. Flipping gives the rows 0 3, 1
        // 4, 2 5; inverting x then reverses each row to 3 0, 4 1, 5 2, and the x bins, now the
        // table's y bins, read 20, 10.
        QTest::newRow("flip invert x") << true << true << false << list({20, 10}) << list({1, 2, 3})
                                       << list({3, 0, 4, 1, 5, 2});
        // Here the order of the flipped rows is reversed instead, so 2 5 comes first and the
        // table's x bins run 3, 2, 1.
        QTest::newRow("flip invert y") << true << false << true << list({10, 20}) << list({3, 2, 1})
                                       << list({2, 5, 1, 4, 0, 3});
        QTest::newRow("flip invert both") << true << true << true << list({20, 10}) << list({3, 2, 1})
                                          << list({5, 2, 4, 1, 3, 0});
    }

    void orientations()
    {
        QFETCH(bool, flip);
        QFETCH(bool, invertX);
        QFETCH(bool, invertY);
        QFETCH(QVariantList, x);
        QFETCH(QVariantList, y);
        QFETCH(QVariantList, z);
        const QVariantMap map = tableViewMap(twoByThree({flip, invertX, invertY}));
        QCOMPARE(map.value("x").toList(), x);
        QCOMPARE(map.value("y").toList(), y);
        QCOMPARE(map.value("z").toList(), z);
        QCOMPARE(map.value("xLabel").toString(), flip ? QStringLiteral("{load}") : QStringLiteral("RPM"));
        // Being read-only belongs to the table axis, not to the screen side: the locked y axis
        // lies along grid x once flipped.
        QCOMPARE(map.value("xEditable").toBool(), !flip);
        QCOMPARE(map.value("yEditable").toBool(), flip);
        // Labels follow the shown order and carry zDigits decimals, so with both axes inverted the
        // first one is "5.0".
        QCOMPARE(map.value("labels").toStringList().first(), QString::number(z.first().toDouble(), 'f', 1));
        QCOMPARE(map.value("colors").toStringList().last(), QStringLiteral("#%1").arg(z.last().toInt()));
    }

    // Grid to table and back is the identity for every orientation of an
    // asymmetric table, and a fractional table position lands between the
    // cells that hold its neighbours.
    void gridAndTableMapBothWays()
    {
        // The three bits of k stand for flip, invert x and invert y, which covers all eight
        // orientations.
        for (int k = 0; k < 8; ++k) {
            const GridLayout grid{2, 3, {(k & 1) != 0, (k & 2) != 0, (k & 4) != 0}};
            // Grid rows and columns of cells count from 1, while table indices count from 0.
            for (int row = 1; row < grid.gridRowCount(); ++row) {
                for (int col = 1; col < grid.gridColumnCount(); ++col) {
                    const auto at = grid.toTable(row, col);
                    QVERIFY(at);
                    const auto back = grid.toGrid(at->yIndex, at->xIndex);
                    QCOMPARE(back.row, double(row));
                    QCOMPARE(back.col, double(col));
                }
            }
            const auto low = grid.toGrid(0, 1);
            const auto high = grid.toGrid(1, 2);
            const auto between = grid.toGrid(0.25, 1.5);
            // The position is a quarter of the way along y and half along x, and a flip swaps
            // which of these moves the row. The signed difference also covers inversion: with y
            // inverted and no flip, row 0.25 of the table lies at 2 + (1 - 2) * 0.25 = 1.75.
            QCOMPARE(between.row, low.row + (high.row - low.row) * (grid.orientation.flipXy ? 0.5 : 0.25));
            QCOMPARE(between.col, low.col + (high.col - low.col) * (grid.orientation.flipXy ? 0.25 : 0.5));
        }
    }

    void shortBreakpointListsReadAsZero()
    {
        TableViewInput in = twoByThree({});
        in.xBins = {1};
        // Two of six values remain. The output keeps its full 2 by 3 size and the absent cells
        // read as zero, as do the two absent x bins.
        in.grid.values.resize(2);
        const QVariantMap map = tableViewMap(in);
        QCOMPARE(map.value("x").toList(), list({1, 0, 0}));
        QCOMPARE(map.value("z").toList(), list({0, 1, 0, 0, 0, 0}));
    }

    void surfaceRecord()
    {
        SurfaceInput in;
        in.view = twoByThree({});
        // A key is row * 4096 + column, both counted from 1. 2 * 4096 + 3 is row 2, column 3,
        // which is flat index (2 - 1) * 3 + (3 - 1) = 5; 4097 and 4098 give 0 and 1.
        in.selectionKeys = {2 * 4096 + 3, 4097, 4098};
        in.cursorRow = 2;
        in.cursorCol = 3;
        // A positive direction means raised and a negative one lowered. Row 2, column 1 is index 3
        // and row 1, column 3 is index 2, so both count as edited but only 3 as raised.
        in.editDirection = [](int r, int c) { return r == 2 && c == 1 ? 1 : r == 1 && c == 3 ? -1 : 0; };
        in.zMin = 0;
        in.zMax = 63;
        // A negative digit count comes out as 0, not as given.
        in.xDigits = -2;
        in.yDigits = 3;
        const QVariantMap map = surfaceData(in);
        // The number of entries is fixed here, so adding or dropping a key in surfaceData must
        // change this number too.
        QCOMPARE(map.size(), 21);
        // Indices come out ascending, although the largest key is listed first.
        QCOMPARE(map.value("selected").toList(), (QVariantList{0, 1, 5}));
        QCOMPARE(map.value("cursor").toInt(), 5);
        QCOMPARE(map.value("edited").toList(), (QVariantList{2, 3}));
        QCOMPARE(map.value("raised").toList(), (QVariantList{3}));
        const QStringList legend = map.value("legend").toStringList();
        QCOMPARE(legend.size(), 64);
        // The range 0 to 63 over 64 legend entries makes a step of exactly 1, so entry 17 is the
        // colour of value 17.
        QCOMPARE(legend[17], QStringLiteral("#17"));
        QCOMPARE(map.value("rows").toInt(), 2);
        QCOMPARE(map.value("cols").toInt(), 3);
        QCOMPARE(map.value("xDigits").toInt(), 0);
        QCOMPARE(map.value("yDigits").toInt(), 3);

        // Only the orientation changes, so the swapped sizes and digit counts below come from the
        // flip alone; the negative count still reads as 0 on its new axis.
        in.view.layout.orientation.flipXy = true;
        const QVariantMap flipped = surfaceData(in);
        QCOMPARE(flipped.value("rows").toInt(), 3);
        QCOMPARE(flipped.value("cols").toInt(), 2);
        QCOMPARE(flipped.value("xDigits").toInt(), 3);
        QCOMPARE(flipped.value("yDigits").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTableView)
#include "tst_tableview.moc"
