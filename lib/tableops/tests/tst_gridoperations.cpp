/*
 * Checks the operations that fill or smooth listed cells of a grid in place, and the parser that
 * turns tab-separated text into rows of numbers. The operations share one signature, so a single
 * table holds a function pointer, the grid before, the listed cells and the grid after, and one
 * slot runs them all. NaN stands for a cell without a number throughout, which is why results are
 * compared cell by cell with sameNumber. Grid values lie row by row, so cell {r, c} is at r * cols
 * + c.
 */
#include "tableops/GridOperations.h"
#include "tableops/GridText.h"

#include "TestSupport.h"

#include <QTest>

#include <cmath>

using namespace vl::tableops;

Q_DECLARE_METATYPE(vl::tableops::CellList)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

using Operation = void (*)(ValueGrid &, const CellList &);

// Takes the values by value and moves them in, so a row's data stays untouched by the operation
// under test. The caller must pass rows * cols values.
ValueGrid grid(int rows, int cols, std::vector<double> values) { return {rows, cols, std::move(values)}; }

} // namespace

// Has to follow the alias it registers and come before the class, whose table stores the pointers
// as a column.
Q_DECLARE_METATYPE(Operation)

class TestGridOperations : public QObject {
    Q_OBJECT

private slots:
    void operations_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<std::vector<double>>("before");
        QTest::addColumn<CellList>("cells");
        QTest::addColumn<std::vector<double>>("after");

        const std::vector<double> zeros5{10, 0, 0, 0, 30};
        // Only the two ends are listed, yet the cells between them are overwritten: from 10 to 30
        // in four steps of 5.
        QTest::newRow("rows fill between ends, unlisted cells too")
            << Operation(interpolateRows) << 1 << 5 << zeros5 << CellList{{0, 0}, {0, 4}}
            << std::vector<double>{10, 15, 20, 25, 30};
        // The second row has a single listed cell, so it has no two ends to draw a line between
        // and stays as it is.
        QTest::newRow("rows leave a row with one listed cell")
            << Operation(interpolateRows) << 2 << 3 << std::vector<double>{1, 0, 3, 7, 0, 9}
            << CellList{{0, 0}, {0, 2}, {1, 1}} << std::vector<double>{1, 2, 3, 7, 0, 9};
        // The ends are found by position and not by list order; the lower cell is listed first
        // here and the result still runs from top to bottom.
        QTest::newRow("columns fill top to bottom")
            << Operation(interpolateColumns) << 3 << 1 << std::vector<double>{2, 0, 6}
            << CellList{{2, 0}, {0, 0}} << std::vector<double>{2, 4, 6};
        // The listed cells only span the block; its four corners, 0, 10, 20 and 40, supply the
        // values. The middle is (0 + 10 + 20 + 40) / 4 = 17.5 and the right edge (10 + 40) / 2 =
        // 25, whatever the 9s held.
        QTest::newRow("block bilinear from corners")
            << Operation(interpolateBlock) << 3 << 3 << std::vector<double>{0, 9, 10, 9, 9, 9, 20, 9, 40}
            << CellList{{0, 0}, {2, 2}} << std::vector<double>{0, 5, 10, 10, 17.5, 25, 20, 30, 40};
        QTest::newRow("block on one row changes nothing")
            << Operation(interpolateBlock) << 1 << 3 << std::vector<double>{1, 5, 3}
            << CellList{{0, 0}, {0, 2}} << std::vector<double>{1, 5, 3};
        QTest::newRow("block with a single cell changes nothing")
            << Operation(interpolateBlock) << 2 << 2 << std::vector<double>{1, 2, 3, 4} << CellList{{1, 1}}
            << std::vector<double>{1, 2, 3, 4};
        // Dropping {5, 9} leaves a single cell, which spans no block. Were it kept, the far corner
        // would be read beyond the four stored values.
        QTest::newRow("block ignores cells outside the grid")
            << Operation(interpolateBlock) << 2 << 2 << std::vector<double>{1, 2, 3, 4}
            << CellList{{0, 0}, {5, 9}} << std::vector<double>{1, 2, 3, 4};

        const std::vector<double> spike{0, 0, 0, 0, 9, 0, 0, 0, 0};
        const CellList all{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
        // A cell takes the mean of itself and its neighbours inside the grid: 9 / 4 = 2.25 in a
        // corner, 9 / 6 = 1.5 on an edge and 9 / 9 = 1 in the middle. These numbers hold only if
        // no mean reads a cell already smoothed.
        QTest::newRow("smooth means of the neighbourhood from old values")
            << Operation(smoothCells) << 3 << 3 << spike << all
            << std::vector<double>{2.25, 1.5, 2.25, 1.5, 1, 1.5, 2.25, 1.5, 2.25};
        QTest::newRow("smooth with two cells changes nothing")
            << Operation(smoothCells) << 3 << 3 << spike << CellList{{1, 1}, {0, 0}} << spike;

        // A cell holding no number is left out of every neighbourhood and
        // every line, and keeps what it holds.
        const double nan = std::nan("");
        QTest::newRow("smooth leaves a cell of no number out")
            << Operation(smoothCells) << 1 << 3 << std::vector<double>{2, nan, 4}
            << CellList{{0, 0}, {0, 1}, {0, 2}} << std::vector<double>{2, nan, 4};
        // The NaN is left out of the divisor as well as the sum: (2 + 4 + 6) / 3 = 4.
        QTest::newRow("smooth next to a cell of no number")
            << Operation(smoothCells) << 2 << 2 << std::vector<double>{nan, 2, 4, 6}
            << CellList{{0, 0}, {0, 1}, {1, 0}, {1, 1}} << std::vector<double>{nan, 4, 4, 4};
        // Steps are counted by column, so the NaN still takes up its place: the third cell is 30 *
        // 2 / 3 = 20.
        QTest::newRow("rows keep a cell of no number between the ends")
            << Operation(interpolateRows) << 1 << 4 << std::vector<double>{0, nan, 0, 30}
            << CellList{{0, 0}, {0, 3}} << std::vector<double>{0, nan, 20, 30};
        QTest::newRow("rows leave a line ending in no number")
            << Operation(interpolateRows) << 1 << 3 << std::vector<double>{nan, 5, 30}
            << CellList{{0, 0}, {0, 2}} << std::vector<double>{nan, 5, 30};
        QTest::newRow("columns leave a line ending in no number")
            << Operation(interpolateColumns) << 3 << 1 << std::vector<double>{2, 0, nan}
            << CellList{{0, 0}, {2, 0}} << std::vector<double>{2, 0, nan};
        // The NaN lies on a corner, from which the whole block would be computed, so nothing is
        // written. In the next row it lies inside, and only that one cell is skipped.
        QTest::newRow("block leaves a block with a corner of no number")
            << Operation(interpolateBlock) << 2 << 3 << std::vector<double>{0, 9, 10, 20, 9, nan}
            << CellList{{0, 0}, {1, 2}} << std::vector<double>{0, 9, 10, 20, 9, nan};
        QTest::newRow("block keeps an inner cell of no number")
            << Operation(interpolateBlock) << 3 << 3 << std::vector<double>{0, 9, 10, 9, nan, 9, 20, 9, 40}
            << CellList{{0, 0}, {2, 2}} << std::vector<double>{0, 5, 10, 10, nan, 25, 20, 30, 40};
    }

    void operations()
    {
        QFETCH(Operation, operation);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(std::vector<double>, before);
        QFETCH(CellList, cells);
        QFETCH(std::vector<double>, after);
        ValueGrid g = grid(rows, cols, before);
        operation(g, cells);
        // Comes first so that the loop cannot index beyond the result.
        QCOMPARE(g.values.size(), after.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            QVERIFY2(sameNumber(g.values[i], after[i]), qPrintable(QStringLiteral("cell %1: %2").arg(i).arg(g.values[i])));
    }

    void smoothDoesNotDependOnListOrder()
    {
        ValueGrid a = grid(2, 3, {1, 8, 3, 4, 5, 16});
        ValueGrid b = a;
        // {0, 0} and {0, 1} are neighbours, so if smoothing read back its own results, the one
        // handled first would change the mean of the other, and the two lists would give different
        // grids.
        smoothCells(a, {{0, 0}, {0, 1}, {1, 2}});
        smoothCells(b, {{1, 2}, {0, 1}, {0, 0}});
        QCOMPARE(a.values, b.values);
    }

    void parseGridText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QList<double>>>("rows");
        const double nan = std::nan("");
        QTest::newRow("tab separated with empty cell") << QStringLiteral("1\t\t3") << QList<QList<double>>{{1, nan, 3}};
        QTest::newRow("blank LF line and final LF dropped")
            << QStringLiteral("1\t2\n\n3\t4\n") << QList<QList<double>>{{1, 2}, {3, 4}};
        // Unlike a blank LF line, which is dropped, this one still holds a carriage return and
        // counts as a row with one cell without a number. Neither kind of line end adds a row at
        // the end of the text.
        QTest::newRow("blank CRLF line is a row of one NaN")
            << QStringLiteral("1\r\n\r\n2\r\n") << QList<QList<double>>{{1}, {nan}, {2}};
        // Text that is not a plain number becomes NaN and keeps its column, so 1,000 is not read
        // as 1000. Blanks around 2.5e1 do no harm.
        QTest::newRow("comma, percent and grouping are no numbers")
            << QStringLiteral("12,5\t5%\t1,000\t 2.5e1 ") << QList<QList<double>>{{nan, nan, nan, 25}};
        QTest::newRow("rows keep their own lengths") << QStringLiteral("1\n2\t3\t4")
                                                      << QList<QList<double>>{{1}, {2, 3, 4}};
        QTest::newRow("empty text") << QString() << QList<QList<double>>{};
    }

    void parseGridText()
    {
        QFETCH(QString, text);
        QFETCH(QList<QList<double>>, rows);
        const auto parsed = vl::tableops::parseGridText(text);
        // The casts give both sides one type, which QCOMPARE requires. The row count and then the
        // row length are checked before they are used as bounds for indexing.
        QCOMPARE(qsizetype(parsed.size()), rows.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QCOMPARE(qsizetype(parsed[r].size()), rows[r].size());
            for (qsizetype c = 0; c < rows[r].size(); ++c)
                QVERIFY2(sameNumber(parsed[r][c], rows[r][c]), qPrintable(QStringLiteral("row %1 col %2").arg(r).arg(c)));
        }
    }
};

QTEST_GUILESS_MAIN(TestGridOperations)
#include "tst_gridoperations.moc"
