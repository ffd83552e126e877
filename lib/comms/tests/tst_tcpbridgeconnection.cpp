/*
 * Runs a TCP link to an ECU bridge against a server on the loopback address and checks opening,
 * traffic, closing and loss of the peer. The server passes the bytes it receives to a handler and
 * sends back what that returns, so a test picks the bridge's behaviour by its handler. Real
 * sockets and real time are used, hence checks on data still under way wait with a time limit. A
 * lost peer is noticed by reading, so those tests read in a bounded loop until the status changes.
 */
#include "LoopbackServer.h"

#include "comms/EcuCommandService.h"
#include "comms/EcuCommsMonitor.h"
#include "comms/TcpBridgeConnection.h"

#include "base/Crc32.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace vl::comms;

namespace {

// Answers every framed request with status 0 and the request's payload
// reversed, framed the plain way.
QByteArray reversingEcu(const QByteArray &request)
{
    // Six bytes are the frame without any payload; with fewer, the length given to mid() would be
    // negative, which means everything up to the end.
    if (request.size() < 6)
        return {};
    QByteArray data = request.mid(2, request.size() - 6);
    std::reverse(data.begin(), data.end());
    const QByteArray payload = char(0) + data;
    const QByteArray frame = EcuCommandService::frameCommand(payload);
    return frame;
}

// Port 0 makes the system pick a free port. Once the probe is closed its listener is gone, so a
// connection attempt there should be refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TcpBridgeConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    void commandRoundTrip()
    {
        LoopbackServer bridge(reversingEcu);
        EcuCommsMonitor monitor;
        TcpBridgeConnection link(QStringLiteral("127.0.0.1"), bridge.port(), &monitor);
        QSignalSpy status(&link, &EcuConnection::statusChanged);
        QVERIFY(link.open());
        QCOMPARE(link.status(), ConnectionStatus::Connected);
        QCOMPARE(status.size(), 2); // Connecting, Connected
        QVERIFY(link.open());
        // Opening an open link returns true without going through the states again.
        QCOMPARE(status.size(), 2);

        EcuCommandService service(&link);
        const EcuCommandResult result = service.sendCommand("abc", 3, 1000);
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        // The service has already removed the status byte and the frame, so only the reversed
        // payload is left.
        QCOMPARE(result.data, QByteArray("cba"));

        const QList<CommsLogEntry> entries = monitor.recentEntries(10);
        QVERIFY(entries.size() >= 2);
        QCOMPARE(entries.first().source, QStringLiteral("TCP Tx"));
        // The monitor records the bytes as sent, frame included, with the oldest entry first.
        QCOMPARE(entries.first().data, EcuCommandService::frameCommand("abc"));
        QCOMPARE(entries.at(1).source, QStringLiteral("TCP Rx"));

        link.close();
        QCOMPARE(link.status(), ConnectionStatus::Disconnected);
        QCOMPARE(link.bytesAvailable(), 0);
        QVERIFY(link.open()); // a closed connection opens again
        // The service keeps its pointer to the link, so it works again after the link is reopened,
        // with no new service needed.
        QVERIFY(service.sendCommand("xy", 2, 1000).success);
    }

    // A write bigger than the socket buffers goes out whole.
    void largeWrite()
    {
        std::atomic<qint64> received = 0;
        LoopbackServer bridge([&received](const QByteArray &bytes) {
            received += bytes.size();
            return QByteArray();
        });
        TcpBridgeConnection link(QStringLiteral("127.0.0.1"), bridge.port());
        QVERIFY(link.open());
        const QByteArray big(4 * 1024 * 1024, 'z');
        // The return value counts all 4 MiB, although the server may not have read them yet; the
        // next check therefore waits up to 10 s.
        QCOMPARE(link.write(big), big.size());
        QTRY_COMPARE_WITH_TIMEOUT(received.load(), qint64(big.size()), 10000);
    }

    void closeEndsWithTheSocket_data()
    {
        QTest::addColumn<qint64>("written");
        QTest::newRow("nothing written after the command") << qint64(0);
        QTest::newRow("a megabyte written just before") << qint64(1024 * 1024);
    }

    // A close of a link to a bridge that answers ends as soon as the socket
    // is done: it costs about what a command costs, not the wait a peer that
    // does not answer is given, and what was written still arrives.
    void closeEndsWithTheSocket()
    {
        QFETCH(qint64, written);
        // Atomic, so that the handler may add to it from another thread than the one that reads it
        // here.
        std::atomic<qint64> received = 0;
        const QByteArray command = EcuCommandService::frameCommand("abc");
        LoopbackServer bridge([&received, command](const QByteArray &bytes) {
            received += bytes.size();
            // Only the exact command is answered; the block of 'z' bytes is just counted.
            return bytes == command ? reversingEcu(bytes) : QByteArray();
        });
        TcpBridgeConnection link(QStringLiteral("127.0.0.1"), bridge.port());
        QVERIFY(link.open());
        EcuCommandService service(&link);
        QElapsedTimer clock;
        clock.start();
        const EcuCommandResult result = service.sendCommand("abc", 3, 1000);
        // The time of one command on this machine is the yardstick for the close, so a slow
        // machine gets a wider bound.
        const qint64 commandNs = clock.nsecsElapsed();
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        if (written > 0)
            QCOMPARE(link.write(QByteArray(written, 'z')), written);

        clock.restart();
        link.close();
        // Taken straight after close(), so the wait for the remaining bytes below is not part of
        // it.
        const qint64 closeNs = clock.nsecsElapsed();
        QCOMPARE(link.status(), ConnectionStatus::Disconnected);
        // The command frame has 9 bytes, so the second row expects 9 + 1048576 = 1048585.
        QTRY_COMPARE_WITH_TIMEOUT(received.load(), qint64(command.size()) + written, 10000);
        // The floor of 100 ms keeps a very fast command from making the bound too tight: a command
        // of 2 ms gives 100 ms, one of 10 ms gives 200 ms.
        const qint64 boundNs = std::max<qint64>(100'000'000, 20 * commandNs);
        QVERIFY2(closeNs < boundNs, qPrintable(QStringLiteral("close %1 ms, command %2 ms")
                                                   .arg(double(closeNs) / 1e6)
                                                   .arg(double(commandNs) / 1e6)));
    }

    void notConnected()
    {
        EcuCommsMonitor monitor;
        // The port number does not matter, as open() is not called and nothing is contacted.
        TcpBridgeConnection link(QStringLiteral("127.0.0.1"), 1, &monitor);
        QCOMPARE(link.write("abc"), 0);
        QVERIFY(link.read(10).isEmpty());
        // A write or read that moves no bytes leaves no entry in the monitor.
        QVERIFY(monitor.recentEntries(10).isEmpty());
        link.close(); // safe while closed
        QCOMPARE(link.status(), ConnectionStatus::Disconnected);
    }

    void nothingListening()
    {
        const quint16 port = closedPort();
        TcpBridgeConnection link(QStringLiteral("127.0.0.1"), port);
        QSignalSpy errors(&link, &EcuConnection::errorOccurred);
        QVERIFY(!link.open());
        QCOMPARE(link.status(), ConnectionStatus::Error);
        QCOMPARE(errors.size(), 1);
        const QString message = errors.first().first().toString();
        // Only the start is compared, because the reason after it is worded by the system or the
        // socket library.
        QVERIFY2(message.startsWith(QStringLiteral("Failed to connect to 127.0.0.1:%1: ").arg(port)),
                 qPrintable(message));
        QVERIFY(link.read(10).isEmpty());
        link.close();
        // Closing also clears the Error state, even though no connection was ever made.
        QCOMPARE(link.status(), ConnectionStatus::Disconnected);
    }

    void peerDisconnects()
    {
        LoopbackServer bridge(reversingEcu);
        TcpBridgeConnection link(QStringLiteral("127.0.0.1"), bridge.port());
        QVERIFY(link.open());
        QSignalSpy errors(&link, &EcuConnection::errorOccurred);
        // Both spies are created after open(), so the changes to Connecting and Connected are not
        // counted and the loss alone gives 1.
        QSignalSpy status(&link, &EcuConnection::statusChanged);
        QVERIFY(bridge.dropClient());
        // It can take several reads before the loss arrives; 30 is the limit, so a link that
        // misses it fails the check instead of hanging.
        for (int i = 0; i < 30 && link.status() == ConnectionStatus::Connected; ++i)
            link.read(16);
        QCOMPARE(link.status(), ConnectionStatus::Disconnected);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("TCP connection lost: peer disconnected"));
        QCOMPARE(status.size(), 1);
        QVERIFY(link.read(16).isEmpty());
        // The loss is reported once; later reads return nothing and stay quiet.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(link.write("x"), 0);
    }

    // A receiver that closes the link on the error must not pull the socket
    // away under the notification that reported it.
    void closeFromErrorReceiver()
    {
        LoopbackServer bridge(reversingEcu);
        TcpBridgeConnection link(QStringLiteral("127.0.0.1"), bridge.port());
        QVERIFY(link.open());
        // Sender and receiver live on the same thread, so the lambda runs directly inside read(),
        // and close() is entered while that call is still on the stack.
        connect(&link, &EcuConnection::errorOccurred, &link, [&link] { link.close(); });
        QVERIFY(bridge.dropClient());
        for (int i = 0; i < 30 && link.status() == ConnectionStatus::Connected; ++i)
            link.read(16);
        QCOMPARE(link.status(), ConnectionStatus::Disconnected);
        // Opening again shows that the nested close left the link in a usable state.
        QVERIFY(link.open());
    }
};

// Starts the tests with a QCoreApplication, which the sockets need, and without any GUI.
QTEST_GUILESS_MAIN(TcpBridgeConnectionTest)
#include "tst_tcpbridgeconnection.moc"
