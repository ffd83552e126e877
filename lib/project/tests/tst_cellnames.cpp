// The user's own changes an ECU's page replaced, named as the tuner reads
// each cell: by the table's title, its row from the top and its column as
// the tables are drawn (the window's way of drawing them, else the
// project's own), and the axes it lies at in the project and, where the
// ECU holds other axes, on the ECU.

#include "ProjectFixture.h"

#include <QTest>

using namespace vl;

class CellNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void replacedChoicesNameTheCellAsDrawn_data()
    {
        QTest::addColumn<bool>("projectHighOnTop");
        QTest::addColumn<bool>("windowSays");
        QTest::addColumn<bool>("flipXy");
        QTest::addColumn<bool>("invertY");
        QTest::addColumn<QString>("place");
        QTest::newRow("the project draws the first row on top") << false << false << false << false
                                                                << "row 1 from the top, column 2";
        QTest::newRow("the project draws high values on top") << true << false << false << false
                                                              << "row 4 from the top, column 2";
        QTest::newRow("the window draws high values on top") << false << true << false << true
                                                             << "row 4 from the top, column 2";
        QTest::newRow("the window draws the first row on top") << true << true << false << false
                                                               << "row 1 from the top, column 2";
        QTest::newRow("the window swaps the axes") << false << true << true << false << "row 2 from the top, column 1";
    }
    void replacedChoicesNameTheCellAsDrawn()
    {
        QFETCH(bool, projectHighOnTop);
        QFETCH(bool, windowSays);
        QFETCH(bool, flipXy);
        QFETCH(bool, invertY);
        QFETCH(QString, place);
        ProjectFixture fixture;
        fixture.create(QStringLiteral("Cells"), QStringLiteral("compare-menus.ini"));
        project::ProjectManager &manager = fixture.manager();
        manager.project->tableDisplay.invertY = projectHighOnTop;
        if (windowSays)
            manager.tablesDrawn = tableops::GridOrientation{flipXy, false, invertY};
        for (int i = 0; i < 4; ++i) {
            manager.setValue(QStringLiteral("rpmBins"), i, 1000.0 * (i + 1));
            manager.setValue(QStringLiteral("mapBins"), i, 30.0 * (i + 1));
        }
        // veTable[1]: the first row of the table (MAP 30), its second column
        // (RPM 2000).
        manager.setValue(QStringLiteral("veTable"), 1, 99);
        QByteArray ecu = manager.pageImages().value(2);
        ecu[1] = char(40);
        ecu[17] = char(25); // rpmBins[1]: 2500 on the ECU
        const std::optional<project::ProjectManager::EcuPageTaken> taken = manager.takeEcuPage(2, ecu);
        QVERIFY(taken);
        const QString cell = QStringLiteral("VE Table, %1 at RPM 2000, MAP 30 kPa in the project and RPM 2500, MAP 30 "
                                            "kPa on the ECU: 99 by the ECU's 40")
                                 .arg(place);
        QVERIFY2(taken->replaced.contains(cell), qPrintable(taken->replaced.join(QStringLiteral("\n"))));
    }
};

QTEST_GUILESS_MAIN(CellNamesTest)
#include "tst_cellnames.moc"
