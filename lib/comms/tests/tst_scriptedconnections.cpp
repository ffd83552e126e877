/*
 * Checks two ECU links that need no hardware. The mock answers a write by emitting dataReceived
 * before write() returns, so a QSignalSpy can be checked at once, without an event loop. The
 * scripted link instead moves a queued reply into readBuffer, from which read() takes it, and
 * records what was written. Qt Test runs the private slots one by one, and each builds a fresh
 * link, so no state passes between tests.
 */
#include "comms/EcuCommandService.h"
#include "comms/EcuCommsMonitor.h"
#include "comms/MockEcuConnection.h"
#include "comms/ScriptedEcuConnection.h"

#include <QSignalSpy>
#include <QTest>

using namespace vl::comms;

class ScriptedConnectionsTest : public QObject
{
    Q_OBJECT

private:
    // Builds a six-byte request: 'R', the page, then offset and count, high byte first.
    // pageRead(1, 1020, 8) gives 52 01 03 FC 00 08 in hex.
    static QByteArray pageRead(int page, int offset, int count)
    {
        QByteArray request("R");
        request.append(char(page));
        request.append(char(offset >> 8)).append(char(offset & 0xFF));
        request.append(char(count >> 8)).append(char(count & 0xFF));
        return request;
    }

private slots:
    void mockAnswersOnlyWhenOpen()
    {
        MockEcuConnection mock(QStringLiteral("MockSig \u00e9"), QByteArray(20, '\0'), "A");
        QSignalSpy received(&mock, &EcuConnection::dataReceived);
        QSignalSpy status(&mock, &EcuConnection::statusChanged);
        QCOMPARE(mock.write("S"), 0);
        QCOMPARE(received.size(), 0);
        QVERIFY(mock.open());
        QVERIFY(mock.open());
        QCOMPARE(status.size(), 2); // every open announces itself
        QCOMPARE(mock.write("S"), 1);
        QCOMPARE(received.size(), 1);
        // The accented letter has no ASCII code, so the reply carries one '?' in its place.
        QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("MockSig ?"));
        QCOMPARE(mock.write("V"), 1);
        QCOMPARE(received.at(1).at(0).toByteArray(), QByteArray("Velmora-Mock-1.0"));
        QCOMPARE(mock.write(QByteArray()), 0);
        // The replies went out through the signal, so nothing is held back for read().
        QVERIFY(mock.read(100).isEmpty());
        QCOMPARE(mock.bytesAvailable(), 0);
        QCOMPARE(mock.connectionId(), QStringLiteral("MOCK:ECU"));
        QCOMPARE(mock.displayName(), QStringLiteral("Mock ECU Connection"));
    }

    void mockPageReads()
    {
        MockEcuConnection mock(QStringLiteral("sig"), QByteArray(20, '\0'), "A");
        mock.open();
        QSignalSpy received(&mock, &EcuConnection::dataReceived);
        const QByteArray page1 = mock.page(1);
        QCOMPARE(page1.size(), 1024);

        // Page 1 holds 1024 bytes, so offset 1020 leaves four real bytes and the other four come
        // back as zeros. The 6 is the length of the request, not of the reply.
        QCOMPARE(mock.write(pageRead(1, 1020, 8)), 6);
        QCOMPARE(received.at(0).at(0).toByteArray(), page1.right(4) + QByteArray(4, '\0'));

        mock.write(pageRead(5, 100, 16));
        QCOMPARE(mock.page(5).size(), 65536);
        // Asking twice for the same range shows that page 5 keeps its contents between requests.
        mock.write(pageRead(5, 100, 16));
        QCOMPARE(received.at(1).at(0).toByteArray(), received.at(2).at(0).toByteArray());
        QCOMPARE(received.at(1).at(0).toByteArray(), mock.page(5).mid(100, 16));

        mock.setPage(2, "abc");
        mock.write(pageRead(2, 5, 2)); // offset past the end: zeros
        QCOMPARE(received.at(3).at(0).toByteArray(), QByteArray(2, '\0'));

        QCOMPARE(mock.write(QByteArray("R\x01\x00", 3)), 3); // too short: accepted, no reply
        QCOMPARE(received.size(), 4);
    }

    void mockOutputChannels()
    {
        EcuCommsMonitor monitor;
        // The mock answers the request given as third argument with the 37-byte block. The
        // explicit length 3 is needed because the literal holds a zero byte, which would otherwise
        // end it after 'r'.
        MockEcuConnection mock(QStringLiteral("sig"), QByteArray(37, 0), QByteArray("r\x00\x30", 3), &monitor);
        mock.open();
        QSignalSpy received(&mock, &EcuConnection::dataReceived);
        mock.write(QByteArray("r\x00\x30", 3));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toByteArray().size(), 37);
        // Differs from the configured request in its last byte alone, and so gets no reply.
        mock.write(QByteArray("r\x00\x31", 3));
        QCOMPARE(received.size(), 1);

        const QList<CommsLogEntry> entries = monitor.recentEntries(10);
        QCOMPARE(entries.size(), 2); // the second request folds into the first
        QCOMPARE(entries.at(0).source, QStringLiteral("Mock ECU Rx"));
        QCOMPARE(entries.at(0).direction, 0);
        QCOMPARE(entries.at(1).source, QStringLiteral("Mock OCH Response"));
        QCOMPARE(entries.at(1).direction, 1);
    }

    void scriptedReleasesOneReplyPerWrite()
    {
        ScriptedEcuConnection link;
        QSignalSpy status(&link, &EcuConnection::statusChanged);
        link.replies << "first" << "second";
        QCOMPARE(link.write("a"), 1); // does not look at the status
        QCOMPARE(link.readBuffer, QByteArray("first"));
        // Two bytes in one call still release one reply, appended behind the unread data.
        link.write("bc");
        QCOMPARE(link.readBuffer, QByteArray("firstsecond"));
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(link.writes, (QList<QByteArray>{"a", "bc"}));
        link.open();
        link.close();
        link.close();
        // One signal from open() and one from each close(), even though the link was already
        // closed the second time.
        QCOMPARE(status.size(), 3);
        QCOMPARE(link.connectionId(), QStringLiteral("SCRIPTED"));
        QCOMPARE(link.displayName(), QStringLiteral("Scripted Connection"));
    }

    void scriptedReads()
    {
        ScriptedEcuConnection link;
        link.readBuffer = "0123456789";
        QCOMPARE(link.read(4), QByteArray("0123"));
        QCOMPARE(link.bytesAvailable(), 6);
        QCOMPARE(link.readCount, 1);
        // A negative size takes nothing yet counts as a read. The six remaining bytes stay for the
        // next call, which asks for 100 and gets those six.
        QVERIFY(link.read(-1).isEmpty());
        QCOMPARE(link.readCount, 2);
        QCOMPARE(link.read(100), QByteArray("456789"));
    }

    void scriptedShortWriteFailsCommand()
    {
        ScriptedEcuConnection link;
        link.open();
        // A framed "S" is 7 bytes, so 3 makes the write short. The service gives up after that one
        // write, and the queued reply is not released.
        link.writeResult = 3;
        link.replies << "unused";
        EcuCommandService service(&link);
        const EcuCommandResult result = service.sendFramed(EcuCommandService::frameCommand("S"), 0, 100);
        QCOMPARE(result.errorMessage, QStringLiteral("Command write failed"));
        QCOMPARE(link.writes.size(), 1);
        QCOMPARE(link.writes.first().size(), 7);
        QCOMPARE(link.replies.size(), 1);
    }
};

QTEST_GUILESS_MAIN(ScriptedConnectionsTest)
#include "tst_scriptedconnections.moc"
