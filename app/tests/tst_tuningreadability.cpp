// The colour rule by which the tuning readability scenario judges a table
// cell's text: black or white, whichever contrasts more with the cell.

#include "selftest/editors/TuningReadabilityRun.h"

#include <QColor>
#include <QTest>

class TestTuningReadability : public QObject
{
    Q_OBJECT

private slots:
    void cellTextColour_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
        // Black and white contrast equally at a luminance of about 0.179:
        // grey 0.45 lies below it, grey 0.5 above.
        QTest::newRow("dark grey") << QColor::fromRgbF(0.45f, 0.45f, 0.45f) << QColor(Qt::white);
        QTest::newRow("mid grey") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << QColor(Qt::black);
        // The heat map's mid-blue band: black at 6.4:1 beats white at 3.3:1,
        // though its plain brightness (0.51) would call it dark.
        QTest::newRow("mid-blue band") << QColor::fromRgbF(0.25f, 0.55f, 1.0f) << QColor(Qt::black);
        // The channels weigh differently: pure green and red take black,
        // pure blue white.
        QTest::newRow("green") << QColor(0, 255, 0) << QColor(Qt::black);
        QTest::newRow("red") << QColor(255, 0, 0) << QColor(Qt::black);
        QTest::newRow("blue") << QColor(0, 0, 255) << QColor(Qt::white);
        QTest::newRow("yellow") << QColor(255, 255, 0) << QColor(Qt::black);
        QTest::newRow("magenta") << QColor(255, 0, 255) << QColor(Qt::black);
    }

    void cellTextColour()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, expected);
        QCOMPARE(readableCellTextColor(background), expected);
    }
};

QTEST_GUILESS_MAIN(TestTuningReadability)
#include "tst_tuningreadability.moc"
