// The property and signal surfaces that the views are written against.

#include "datalog/DatalogController.h"
#include "datalog/LiveGraphPlot.h"

#include "MetaObjectRows.h"

#include <QTest>

class DatalogMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void datalogController()
    {
        const QMetaObject &meta = DatalogController::staticMetaObject;
        QCOMPARE(propertyRows(meta),
                 (QStringList{"busy bool r dataChanged",          "hasLog bool r dataChanged",
                              "filePath QString r dataChanged",   "error QString r errorChanged",
                              "fields QVariantList r fieldsChanged", "markers QVariantList r dataChanged",
                              "recordCount int r dataChanged",    "duration double r dataChanged",
                              "viewStart double r rangeChanged",  "viewEnd double r rangeChanged",
                              "cursorA double r cursorChanged",   "cursorB double r cursorChanged",
                              "playing bool r playbackChanged",   "speed double rw playbackChanged",
                              "recording bool r recordingChanged", "recordingPath QString r recordingChanged",
                              "recordedSamples qlonglong r recordingChanged",
                              "recordedSeconds double r recordingChanged",
                              "followLive bool rw rangeChanged",  "liveLog bool r dataChanged",
                              "firstTime double r dataChanged",   "tabs QVariantList r tabsChanged",
                              "currentTab int r tabsChanged",     "presets QStringList r fieldsChanged",
                              "playbackToDash bool rw cursorChanged", "reviewingLog bool r cursorChanged",
                              "dashboardPlayback bool r cursorChanged"}));
        QCOMPARE(methodSignatures(meta, QMetaMethod::Signal),
                 (QStringList{"dataChanged()", "fieldsChanged()", "errorChanged()", "rangeChanged()",
                              "cursorChanged()", "playbackChanged()", "recordingChanged()", "selectionChanged()",
                              "tabsChanged()", "startRequested(QString,int,QStringList)", "stopRequested()",
                              "markerRequested(QString)"}));
        const QStringList invokables = methodSignatures(meta, QMetaMethod::Method);
        QCOMPARE(invokables.size(), 33);
        for (const char *signature :
             {"openLog(QString)", "seek(double,bool)", "seek(double)", "startRecording(QString,int,QStringList)",
              "startRecording(QString,int)", "startRecording(QString)", "graphData(int,int)",
              "setAxisOptions(int,int,QVariantMap)", "preference(QString)", "valueForChannel(QString)"})
            QVERIFY2(invokables.contains(QString::fromLatin1(signature)), signature);
    }

    void liveGraphPlot()
    {
        const QMetaObject &meta = LiveGraphPlot::staticMetaObject;
        QCOMPARE(propertyRows(meta),
                 (QStringList{"viewEnd double rw viewEndChanged", "windowMs double rw windowMsChanged",
                              "historyMs double rw historyChanged", "sampleLimit int rw historyChanged",
                              "lines QVariantList rw linesChanged", "ranges QVariantList r rangesChanged",
                              "pendingGap bool rw pendingGapChanged", "colors QVariantList rw colorsChanged",
                              "selectedLine int rw selectedLineChanged"}));
        QCOMPARE(methodSignatures(meta, QMetaMethod::Signal),
                 (QStringList{"viewEndChanged()", "windowMsChanged()", "historyChanged()", "rangesChanged()",
                              "colorsChanged()", "selectedLineChanged()", "linesChanged()", "pendingGapChanged()"}));
        QCOMPARE(methodSignatures(meta, QMetaMethod::Method),
                 (QStringList{"appendSample(double,QVariantList)", "reset()", "sampleCount()", "firstTime()",
                              "latestTime()", "valueAt(int,double)", "seen(int)", "history()", "fullRedraws()",
                              "nowMs()"}));
    }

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
