// The session controller reached by name through a queued call: the
// shortened slot forms stand for their defaults.

#include "SessionHarness.h"

#include <QTest>

class CommsMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void shortestChunkWriteTargetsNoPage();
};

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
