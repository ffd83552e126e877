// The test-only velmora-sim-ecu on a fixed port (--port): it serves there,
// refuses a port it cannot use with exit code 1, and without the option
// keeps taking an ephemeral one. On the fast link it pushes the stream by
// itself, without the client writing anything. --help prints its usage, and
// it serves nothing without a definition it could read.

#include "comms/EcuCommandService.h"
#include "comms/FastLinkCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

namespace {

// The simulator is looked for in the folder of the command line tool, so both programs must be
// built into the same place.
QString simEcu()
{
    return QFileInfo(QStringLiteral(VL_CLI_PATH)).dir().filePath(QStringLiteral("velmora-sim-ecu"));
}

QString definition()
{
    return QStringLiteral(VL_SOURCE_DIR "/cli/tests/fixtures/agent/agent-ecu.ini");
}

// A definition whose fast-link switch reads "on" from an empty tune.
QString fastLinkDefinition()
{
    return QStringLiteral(VL_SOURCE_DIR "/tests/smoke/fastlink.ini");
}

// The five-byte payload is the rate, low byte first, and three zero bytes: 100 gives 64 00 00 00
// 00 in hex, and 65535, the largest rate two bytes can hold, gives FF FF 00 00 00.
QByteArray streamRequest(int rate)
{
    QByteArray payload;
    payload.append(char(rate & 0xFF));
    payload.append(char(rate >> 8));
    payload.append(3, '\0');
    return vl::comms::rfc::buildPacket(vl::comms::rfc::StreamControl, 2, payload);
}

// The packets in what the socket received within the time.
QList<vl::comms::RfcPacket> packetsWithin(QTcpSocket &client, int ms)
{
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    // Listens for the whole time even once packets have come, so that the number of frames can be
    // judged against a rate.
    while (timer.elapsed() < ms) {
        // The time may run out between the loop's test and this call; the lower limit of 1 keeps
        // the wait from going negative, as -1 would mean waiting without end.
        client.waitForReadyRead(qMax<qint64>(1, ms - timer.elapsed()));
        bytes += client.readAll();
    }
    QList<vl::comms::RfcPacket> packets;
    // Packets are separated by zero bytes. Splitting only after all reads are joined keeps a
    // packet whole when it arrives in two parts; the last piece may be one cut off by the
    // deadline, and what does not parse is dropped.
    for (const QByteArray &part : bytes.split('\0')) {
        if (const std::optional<vl::comms::RfcPacket> packet = vl::comms::rfc::parsePacket(part))
            packets << *packet;
    }
    return packets;
}

int frameCount(const QList<vl::comms::RfcPacket> &packets)
{
    return int(std::count_if(packets.begin(), packets.end(), [](const vl::comms::RfcPacket &packet) {
        return packet.type == vl::comms::rfc::StreamFrame;
    }));
}

// The granted rate of the first stream answer, -1 without one.
int grantedRate(const QList<vl::comms::RfcPacket> &packets)
{
    for (const vl::comms::RfcPacket &packet : packets) {
        // The low byte comes first, and the casts keep a signed char from spreading its sign: 2000
        // arrives as D0 07, which gives 208 + 7 * 256, while D0 without the cast could count as
        // negative.
        if (packet.type == vl::comms::rfc::StreamControl && packet.payload.size() >= 2)
            return quint8(packet.payload[0]) | (quint8(packet.payload[1]) << 8);
    }
    return -1;
}

// A loopback port that was free a moment ago.
quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes when it goes out of scope, which releases
    // the port for the simulator; a result of 0 tells the caller that none was found.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// Each test starts its own simulator process and judges it by its output, its exit code or a
// loopback connection. A simulator that serves does not end by itself, so those tests finish with
// a kill and a wait.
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
        // The first output line is the port, and it is also the sign that a client can connect.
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
        // This ends in the letter O, not a zero, so a parser that stopped at the first bad
        // character would take it as 2911.
        QTest::newRow("not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("2911O")} << range;
        QTest::newRow("negative") << QStringList{QStringLiteral("--port"), QStringLiteral("-1")} << range;
    }

    void refusesAPortItCannotUse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess server;
        // The definition goes first, because an option in its place is answered with the usage
        // text instead of the message about the range.
        server.start(simEcu(), QStringList{definition()} + arguments);
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 1);
        // The port is read from standard output, so a refused start must print nothing there.
        QVERIFY(server.readAllStandardOutput().isEmpty());
        QVERIFY2(server.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
    }

    void helpPrintsTheUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
        QTest::newRow("--help after a definition") << QStringList{definition(), QStringLiteral("--help")};
    }

    void helpPrintsTheUsage()
    {
        QFETCH(QStringList, arguments);
        QProcess server;
        server.start(simEcu(), arguments);
        const bool finished = server.waitForFinished(10000);
        // QVERIFY2 leaves the test at once when it fails, so a simulator that did start is stopped
        // before it.
        if (!finished)
            server.kill();
        QVERIFY2(finished, "a simulator was started instead");
        QCOMPARE(server.exitCode(), 0);
        const QByteArray usage = server.readAllStandardOutput();
        QVERIFY2(usage.startsWith("usage: velmora-sim-ecu <definition.ini> [--signature <text>] [--port <n>] [--pty] "
                                  "[--drop-at <command>[:<n>]]\n"),
                 usage.constData());
        QVERIFY(usage.contains("-h, --help"));
        QVERIFY(server.readAllStandardError().isEmpty());
    }

    void refusesWhatIsNoDefinition_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        const QByteArray usage("usage: velmora-sim-ecu <definition.ini>");
        QTest::newRow("nothing") << QStringList{} << usage;
        QTest::newRow("an option first") << QStringList{QStringLiteral("--port"), QStringLiteral("5")} << usage;
        QTest::newRow("a definition that is not there")
            << QStringList{QStringLiteral(VL_SOURCE_DIR "/no such definition.ini")} << QByteArray("INI: cannot open");
    }

    void refusesWhatIsNoDefinition()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        QProcess server;
        server.start(simEcu(), arguments);
        const bool finished = server.waitForFinished(10000);
        if (!finished)
            server.kill();
        QVERIFY2(finished, "a simulator was started instead");
        QCOMPARE(server.exitCode(), 1);
        QVERIFY(server.readAllStandardOutput().isEmpty());
        const QByteArray error = server.readAllStandardError();
        QVERIFY2(error.startsWith(message), error.constData());
    }

    // Once the stream runs, frames keep coming at the granted rate while the
    // client only listens; a client asking for everything gets the bench
    // ECU's 2000 Hz.
    void pushesTheStreamWithoutBeingAsked()
    {
        QProcess server;
        server.start(simEcu(), {fastLinkDefinition()});
        QVERIFY(server.waitForStarted());
        QVERIFY(server.waitForReadyRead(10000));
        const quint16 port = quint16(server.readLine().trimmed().toUInt());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));

        // The hello goes out in the command framing, the stream requests after it as packets. Its
        // answer is awaited and thrown away, so that it does not mix with the packets collected
        // next.
        client.write(vl::comms::EcuCommandService::frameCommand(vl::comms::rfc::kHelloMagic
                                                                + char(vl::comms::rfc::kProtocolVersion)));
        QVERIFY(client.waitForReadyRead(5000));
        client.readAll();

        client.write(streamRequest(100));
        const QList<vl::comms::RfcPacket> atHundred = packetsWithin(client, 1000);
        QCOMPARE(grantedRate(atHundred), 100);
        // About 100 frames; without the push only the one answering the ask.
        QVERIFY2(frameCount(atHundred) >= 50, qPrintable(QString::number(frameCount(atHundred))));

        // The answer to the first request has already been taken from the socket, so the first one
        // found here belongs to this request. At 2000 Hz, half a second brings about 1000 frames,
        // and a quarter of that is enough to pass.
        client.write(streamRequest(65535));
        const QList<vl::comms::RfcPacket> unlimited = packetsWithin(client, 500);
        QCOMPARE(grantedRate(unlimited), 2000);
        QVERIFY2(frameCount(unlimited) >= 250, qPrintable(QString::number(frameCount(unlimited))));

        // The next client starts without a link: no stream until it asks.
        client.disconnectFromHost();
        // The disconnect may be complete at once, and waitForDisconnected returns false on a
        // socket that is already unconnected, so the state is tested first.
        QVERIFY(client.state() == QAbstractSocket::UnconnectedState || client.waitForDisconnected(5000));
        QTest::qWait(100);
        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(next.waitForConnected(5000));
        // At the 100 Hz of the first request, 300 ms would bring about 30 frames, so silence shows
        // that the earlier client's stream did not carry over.
        QVERIFY(!next.waitForReadyRead(300));
        server.kill();
        server.waitForFinished();
    }

    void aPortInUseEndsTheProgram()
    {
        QTcpServer holder;
        // The holder listens until the test ends, so the port is certain to be taken when the
        // simulator tries it.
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
