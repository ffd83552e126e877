// The start-up scenario's loopback servers as a client meets them: the ECU
// answers each identification byte in order and nothing else; the HTTP
// server answers a request once its head is complete, however it arrives,
// with the body for GET only, and closes the connection.

#include "selftest/shell/StartupFixtures.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace {

// Exercises two loopback servers: the ECU's answers through a direct call and over a socket, the
// HTTP server's over sockets alone. A wire test builds its fixture, calls listen() before asking
// for the port, connects, writes, and collects the reply with one of two readers. readAtLeast
// suits the ECU, whose connection stays open, so a byte count has to mark the end. readUntilClosed
// suits the HTTP server, where the close marks it. Both wait in QTest::qWait, which keeps events
// running so that sockets can make progress.
const QByteArray kSignature = "velmora simulator 1.0";
// Ends in a single line feed, not a blank CRLF line, so the last bytes of a reply tell a bare head
// from a head with this body.
const QByteArray kBody = "[MegaTune]\nsignature = \"velmora simulator 1.0\"\n";

QTcpSocket *connectTo(quint16 port, QObject *parent)
{
    // The parent owns the socket, so a check that fails and returns early does not leak it; the
    // tests delete it themselves when they reach their end.
    auto *socket = new QTcpSocket(parent);
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// Everything the server sends until it closes the connection or the time
// is up.
QByteArray readUntilClosed(QTcpSocket &socket)
{
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    // The time limit returns whatever has arrived, so a server that never closes fails the
    // caller's comparison instead of hanging the run.
    while (socket.state() != QAbstractSocket::UnconnectedState && timer.elapsed() < 5000) {
        QTest::qWait(10);
        received += socket.readAll();
    }
    // The last read picks up bytes that came together with the close, also when the socket was
    // already closed on entry and the loop never ran.
    return received + socket.readAll();
}

// What arrives within a while, once at least the given count is there.
QByteArray readAtLeast(QTcpSocket &socket, qsizetype count)
{
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (received.size() < count && timer.elapsed() < 5000) {
        QTest::qWait(10);
        received += socket.readAll();
    }
    // The extra wait lets surplus bytes show up in the result, so an answer that is too long fails
    // an exact comparison.
    QTest::qWait(30);
    return received + socket.readAll();
}

} // namespace

class TestStartupFixtures : public QObject
{
    Q_OBJECT

private slots:
    void ecuAnswersEachByteInOrder_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("protocol") << QByteArray("F") << QByteArray("000");
        QTest::newRow("query") << QByteArray("Q") << kSignature;
        QTest::newRow("signature") << QByteArray("S") << kSignature;
        QTest::newRow("protocol then query") << QByteArray("FQ") << QByteArray("000") + kSignature;
        // The explicit length keeps the zero byte and the r after it; without it the array would
        // end at "xS".
        QTest::newRow("others ignored") << QByteArray("xS\0r", 4) << kSignature;
        QTest::newRow("nothing known") << QByteArray("Hello") << QByteArray();
        QTest::newRow("lower case") << QByteArray("fqs") << QByteArray();
    }

    void ecuAnswersEachByteInOrder()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QByteArray, answer);
        EcuSignatureFixture ecu(kSignature);
        QCOMPARE(ecu.answer(chunk), answer);
    }

    void ecuAnswersOverTheWireAndStaysOpen()
    {
        EcuSignatureFixture ecu(kSignature);
        QVERIFY(ecu.listen());
        QTcpSocket *socket = connectTo(ecu.port(), this);
        QVERIFY(socket->waitForConnected(5000));
        socket->write("FQ");
        // Three bytes for F plus 21 for the signature make 24, with no separator between the two
        // answers.
        QCOMPARE(readAtLeast(*socket, 3 + kSignature.size()), QByteArray("000") + kSignature);
        // The same connection is used again; x stays silent, so exactly one signature is due.
        socket->write("xS");
        QCOMPARE(readAtLeast(*socket, kSignature.size()), kSignature);
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        delete socket;
    }

    void httpAnswersOnceTheHeadIsComplete_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("GET whole") << QList<QByteArray>{"GET /definition.ini HTTP/1.1\r\nHost: x\r\n\r\n"} << true;
        // The cuts fall inside the version and between the final CR and LF, so the head is
        // complete only with the fourth piece.
        QTest::newRow("GET in pieces")
            << QList<QByteArray>{"GET /definition.ini HT", "TP/1.1\r\nHost: x\r\n", "\r", "\n"} << true;
        QTest::newRow("HEAD") << QList<QByteArray>{"HEAD /definition.ini HTTP/1.1\r\n\r\n"} << false;
        QTest::newRow("other method") << QList<QByteArray>{"POST / HTTP/1.1\r\n\r\n"} << false;
    }

    void httpAnswersOnceTheHeadIsComplete()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, withBody);
        DefinitionHttpFixture http(kBody);
        QVERIFY(http.listen());
        QTcpSocket *socket = connectTo(http.port(), this);
        QVERIFY(socket->waitForConnected(5000));
        for (const QByteArray &piece : pieces) {
            socket->write(piece);
            // Flushing and then waiting gives the server a chance to see each piece by itself
            // instead of all of them joined.
            socket->flush();
            QTest::qWait(20);
            // Compares addresses, not contents, so a piece equal to the last one would still be
            // checked.
            if (&piece != &pieces.last())
                QVERIFY2(socket->bytesAvailable() == 0, "answered before the head was complete");
        }
        // Content-Length gives the body's size for HEAD and POST too, although no body follows
        // there.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kBody.size())
                                + "\r\nConnection: close\r\n\r\n";
        QCOMPARE(readUntilClosed(*socket), withBody ? head + kBody : head);
        delete socket;
    }

    void httpServesEveryConnectionOnItsOwn()
    {
        DefinitionHttpFixture http(kBody);
        QVERIFY(http.listen());
        QTcpSocket *first = connectTo(http.port(), this);
        QTcpSocket *second = connectTo(http.port(), this);
        QVERIFY(first->waitForConnected(5000));
        QVERIFY(second->waitForConnected(5000));
        // Lacks the blank line, so this request stays open while the second connection is answered
        // and closed.
        first->write("GET / HTTP/1.1\r\n");
        second->write("HEAD / HTTP/1.1\r\n\r\n");
        QVERIFY(readUntilClosed(*second).endsWith("\r\n\r\n"));
        first->write("\r\n");
        QVERIFY(readUntilClosed(*first).endsWith(kBody));
        delete first;
        delete second;
    }
};

// Sockets need an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestStartupFixtures)
#include "tst_startupfixtures.moc"
