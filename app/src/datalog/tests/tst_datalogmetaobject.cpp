// What the datalog controller and the live graph read before any data.

#include "datalog/DatalogController.h"
#include "datalog/LiveGraphPlot.h"

#include <QTest>

class DatalogMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    // Without a log nothing reads as reviewable, whatever playbackToDash holds.
    void emptyStates()
    {
        DatalogController datalog;
        datalog.setPlaybackToDash(true);
        QVERIFY(!datalog.hasLog());
        QCOMPARE(datalog.duration(), 0.0);
        QVERIFY(!datalog.reviewingLog());
        QVERIFY(!datalog.dashboardPlayback());
        LiveGraphPlot plot;
        QCOMPARE(plot.sampleCount(), 0);
        QCOMPARE(plot.firstTime(), 0.0);
        QCOMPARE(plot.latestTime(), 0.0);
    }
};

QTEST_MAIN(DatalogMetaObjectTest)
#include "tst_datalogmetaobject.moc"
