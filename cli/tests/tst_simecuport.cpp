// The test-only velmora-sim-ecu on a fixed port (--port): it serves there,
// refuses a port it cannot use with exit code 1, and without the option
// keeps taking an ephemeral one.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

QString simEcu()
{
    return QFileInfo(QStringLiteral(VL_CLI_PATH)).dir().filePath(QStringLiteral("velmora-sim-ecu"));
}

QString definition()
{
    return QStringLiteral(VL_SOURCE_DIR "/cli/tests/fixtures/agent/agent-ecu.ini");
}

// A loopback port that was free a moment ago.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

class TestSimEcuPort : public QObject
{
    Q_OBJECT

private slots:
    void servesOnTheGivenPort()
    {
        const quint16 port = freePort();
        QVERIFY(port > 0);
        QProcess server;
        server.start(simEcu(), {definition(), QStringLiteral("--port"), QString::number(port)});
        QVERIFY(server.waitForStarted());
        QVERIFY(server.waitForReadyRead(10000));
        QCOMPARE(server.readLine().trimmed().toInt(), int(port));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        server.kill();
        server.waitForFinished();
    }

    void withoutTheOptionTakesAnEphemeralPort()
    {
        QProcess server;
        server.start(simEcu(), {definition()});
        QVERIFY(server.waitForStarted());
        QVERIFY(server.waitForReadyRead(10000));
        QVERIFY(server.readLine().trimmed().toInt() > 0);
        server.kill();
        server.waitForFinished();
    }

    void refusesAPortItCannotUse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("--port needs a port number from 1 to 65535");
        QTest::newRow("missing") << QStringList{QStringLiteral("--port")} << range;
        QTest::newRow("zero") << QStringList{QStringLiteral("--port"), QStringLiteral("0")} << range;
        QTest::newRow("too big") << QStringList{QStringLiteral("--port"), QStringLiteral("65536")} << range;
        QTest::newRow("not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("2911O")} << range;
        QTest::newRow("negative") << QStringList{QStringLiteral("--port"), QStringLiteral("-1")} << range;
    }

    void refusesAPortItCannotUse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess server;
        server.start(simEcu(), QStringList{definition()} + arguments);
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 1);
        QVERIFY(server.readAllStandardOutput().isEmpty());
        QVERIFY2(server.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
    }

    void aPortInUseEndsTheProgram()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        QProcess server;
        server.start(simEcu(), {definition(), QStringLiteral("--port"), QString::number(holder.serverPort())});
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 1);
        QVERIFY(server.readAllStandardOutput().isEmpty());
        QVERIFY(server.readAllStandardError().startsWith("cannot listen on 127.0.0.1: "));
    }
};

QTEST_GUILESS_MAIN(TestSimEcuPort)
#include "tst_simecuport.moc"
