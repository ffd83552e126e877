// The session controller's meta-object: the signals and slots the
// application reaches through queued calls, with the shortened slot forms
// and the defaults they stand for.

#include "SessionHarness.h"

#include <QMetaMethod>
#include <QTest>

class CommsMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void countsSignalsAndSlots();
    void shortenedForms_data();
    void shortenedForms();
    void shortestChunkWriteTargetsNoPage();
};

void CommsMetaObjectTest::countsSignalsAndSlots()
{
    const QMetaObject &meta = CommsController::staticMetaObject;
    int signalCount = 0;
    int slotCount = 0;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        signalCount += method.methodType() == QMetaMethod::Signal;
        slotCount += method.methodType() == QMetaMethod::Slot;
    }
    QCOMPARE(signalCount, 32);
    QCOMPARE(slotCount, 39);
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 0);
}

void CommsMetaObjectTest::shortenedForms_data()
{
    QTest::addColumn<QByteArray>("signature");

    QTest::newRow("tooth capture without a rate") << QByteArray("startToothCapture(vl::ini::IniLoggerDefinition)");
    QTest::newRow("configure without a generation")
        << QByteArray("configureProject(const vl::ini::IniFile*,std::shared_ptr<vl::tune::Tune>,"
                      "vl::project::ConnectionSettings,bool)");
    QTest::newRow("chunk write without data") << QByteArray("queueChunkWrite(QByteArray,int,int)");
    QTest::newRow("chunk write without offset") << QByteArray("queueChunkWrite(QByteArray,int)");
    QTest::newRow("chunk write command only") << QByteArray("queueChunkWrite(QByteArray)");
    QTest::newRow("late answers name their set-up")
        << QByteArray("burnFinished(bool,QString,quint64)");
}

void CommsMetaObjectTest::shortenedForms()
{
    QFETCH(QByteArray, signature);
    const QMetaObject &meta = CommsController::staticMetaObject;
    QVERIFY2(meta.indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0, signature.constData());
}

// Invoked by name with the command alone, a chunk write names no page: it
// is sent, and no page copy or burn-pending state follows it.
void CommsMetaObjectTest::shortestChunkWriteTargetsNoPage()
{
    SessionHarness session;
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    QSignalSpy burnPending(session.controller, &CommsController::burnPendingChanged);
    session.configure();
    QTRY_VERIFY_WITH_TIMEOUT(statusTexts(status).contains(QStringLiteral("Connected")), 10000);

    const QByteArray command =
        vl::comms::TuneCommsService::buildChunkWriteCommand(session.definition, 1, 16, "abc").value();
    QVERIFY(QMetaObject::invokeMethod(session.controller, "queueChunkWrite", Qt::QueuedConnection,
                                      Q_ARG(QByteArray, command)));
    QTRY_COMPARE(session.simulatorPage(2).mid(16, 3), QByteArray("abc"));
    QTest::qWait(100);
    QVERIFY(burnPending.isEmpty());
}

QTEST_GUILESS_MAIN(CommsMetaObjectTest)
#include "tst_commsmetaobject.moc"
