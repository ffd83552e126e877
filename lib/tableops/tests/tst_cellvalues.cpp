/*
 * Checks with Qt Test how a cell value turns into a heat position, a colour, an edit direction, a
 * digit count or a trace weight, and which table sizes are refused. Where a slot has a partner
 * ending in _data, Qt Test runs the partner first and then the slot once per row, with QFETCH
 * reading the row by column name. The slots share no state, so they can be changed or reordered
 * one at a time.
 */
#include "tableops/CellValues.h"

#include <QTest>

#include <cmath>

using namespace vl::tableops;

class TestCellValues : public QObject {
    Q_OBJECT

private slots:
    void heatPositions_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("heat");
        QTest::addColumn<double>("cell");
        QTest::newRow("middle") << 5.0 << 0.0 << 10.0 << 0.5 << 0.5;
        // heatPosition clamps and cellHeatPosition does not: 20 in 0 to 10 gives 1.0 against 20 /
        // 10 = 2.0, and -5 gives 0.0 against -0.5.
        QTest::newRow("above the range") << 20.0 << 0.0 << 10.0 << 1.0 << 2.0;
        QTest::newRow("below the range") << -5.0 << 0.0 << 10.0 << 0.0 << -0.5;
        // A range without width, a reversed one or one with a NaN bound gives no usable quotient,
        // so both functions answer with the middle, 0.5.
        QTest::newRow("empty range") << 3.0 << 3.0 << 3.0 << 0.5 << 0.5;
        QTest::newRow("reversed range") << 3.0 << 4.0 << 1.0 << 0.5 << 0.5;
        QTest::newRow("NaN value") << std::nan("") << 0.0 << 1.0 << 0.0 << std::nan("");
        QTest::newRow("NaN bound") << 1.0 << std::nan("") << 1.0 << 0.5 << 0.5;
    }

    void heatPositions()
    {
        QFETCH(double, value);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, heat);
        QFETCH(double, cell);
        QCOMPARE(heatPosition(value, min, max), heat);
        const double c = cellHeatPosition(value, min, max);
        // NaN is unequal even to itself, so an expected NaN needs its own test.
        QVERIFY(std::isnan(cell) ? std::isnan(c) : c == cell);
    }

    void heatColours()
    {
        const Colormap classic = classicColormap();
        QCOMPARE(heatStop(classic, ColormapEasing::Linear, heatPosition(5, 0, 10)), (ColormapStop{127, 255, 0}));
        // Cosine easing turns the map round: position 0 eases to 1, the last stop, and position 1
        // eases to 0, the first.
        QCOMPARE(heatStop(classic, ColormapEasing::Cosine, heatPosition(0, 0, 1)), (ColormapStop{255, 0, 0}));
        QCOMPARE(heatStop(classic, ColormapEasing::Cosine, heatPosition(1, 0, 1)), (ColormapStop{51, 153, 255}));
        // An empty range sits at 0.5, which Quadratic squares to 0.25.
        QCOMPARE(heatStop(classic, ColormapEasing::Quadratic, heatPosition(3, 3, 3)),
                 colormapColor(classic, 0.25));
        // NaN has to survive the easing to reach the first stop. Taken as 0 beforehand, it would
        // ease to 1 under Cosine and come out as the last stop, red.
        QCOMPARE(heatStop(classic, ColormapEasing::Cosine, cellHeatPosition(std::nan(""), 0, 1)),
                 (ColormapStop{51, 153, 255}));
    }

    void editDirections_data()
    {
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("direction");
        QTest::newRow("within relative tolerance") << 100.0 << 100.00000001 << 0;
        QTest::newRow("raised") << 100.0 << 101.0 << 1;
        QTest::newRow("within absolute tolerance near zero") << 0.0 << 0.0000000005 << 0;
        QTest::newRow("lowered") << 0.0 << -0.5 << -1;
    }

    void editDirections()
    {
        QFETCH(double, baseline);
        QFETCH(double, value);
        QFETCH(int, direction);
        QCOMPARE(editDirection(value, baseline), direction);
    }

    void digitCounts_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<int>("count");
        QTest::newRow("5") << 5.0 << 3;
        QTest::newRow("50") << 50.0 << 3;
        QTest::newRow("150") << 150.0 << 4;
        QTest::newRow("0.05") << 0.05 << 1;
        QTest::newRow("negative 1500") << -1500.0 << 5;
        QTest::newRow("zero") << 0.0 << 3;
    }

    void digitCounts()
    {
        QFETCH(double, largest);
        QFETCH(int, count);
        // The second entry has half the size and the opposite sign, so the first has the greatest
        // magnitude in the list, also when it is negative.
        QCOMPARE(digitCount({largest, -largest / 2}, 2), count);
        QCOMPARE(digitCount({}, -1), 1);
    }

    void traceWeights()
    {
        // The weight is the product of two linear falloffs: (1 - |1 - 1.5|) * (1 - |2 - 2.25|) =
        // 0.5 * 0.75 = 0.375. The four cells around the position add up to 1, and a cell one step
        // or more away gets 0.
        QCOMPARE(traceWeight(1, 2, 1.5, 2.25), 0.375);
        QCOMPARE(traceWeight(2, 2, 1.5, 2.25), 0.375);
        QCOMPARE(traceWeight(1, 3, 1.5, 2.25), 0.125);
        QCOMPARE(traceWeight(2, 3, 1.5, 2.25), 0.125);
        QCOMPARE(traceWeight(3, 2, 1.5, 2.25), 0.0);
        QCOMPARE(traceWeight(0, 2, 1.5, 2.25), 0.0);
        QCOMPARE(traceWeight(1, 1, -1, -1), 0.0);
    }

    void tableSizes_data()
    {
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("cols");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("largest square") << qint64(256) << qint64(256) << QString();
        QTest::newRow("one cell too many") << qint64(256) << qint64(257) << QStringLiteral("Table too large: 256 × 257");
        QTest::newRow("long thin") << qint64(1) << qint64(4095) << QString();
        // The side limit applies apart from the cell limit: 4096 cells are far below the 65536
        // accepted above, yet 4096 columns are one too many.
        QTest::newRow("too many columns") << qint64(1) << qint64(4096) << QStringLiteral("Table too large: 1 × 4096");
    }

    void tableSizes()
    {
        QFETCH(qint64, rows);
        QFETCH(qint64, cols);
        QFETCH(QString, refusal);
        QCOMPARE(tableSizeRefusal(rows, cols).value_or(QString()), refusal);
    }
};

namespace vl::tableops {
// QCOMPARE finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ColormapStop. Qt Test frees the returned text.
char *toString(const ColormapStop &stop)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3)").arg(stop.red).arg(stop.green).arg(stop.blue));
}
} // namespace vl::tableops

QTEST_GUILESS_MAIN(TestCellValues)
#include "tst_cellvalues.moc"
