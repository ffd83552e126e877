// The TS link: framing, frame reading and validation, the serial link over a
// pseudo terminal and the TCP link to a fake ECU on 127.0.0.1.

#include "FakeTcpEcu.h"
#include "FlashTestSupport.h"
#include "fenkflash/TsLink.h"

#include <arpa/inet.h>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace fenkflash;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A reply frame: length, status and data, CRC.
Bytes response(std::uint8_t status, const Bytes &data = {})
{
    // The status is part of the payload and counts in the length: three data bytes give length 4
    // and a frame of 2 + 4 + 4 = 10 bytes.
    Bytes payload{status};
    payload.insert(payload.end(), data.begin(), data.end());
    return buildTsFrame(payload);
}

// Hands out scripted chunks; an empty chunk is a timeout.
TsByteReader chunks(std::deque<Bytes> &queue)
{
    // The reader holds a reference, so the queue must outlive it, and a second reader on the same
    // queue goes on where the first stopped. Each call gives bytes from one chunk at most, so the
    // caller has to loop for more.
    return [&queue](std::uint8_t *buffer, std::size_t wanted) -> std::size_t {
        if (queue.empty() || queue.front().empty()) {
            if (!queue.empty())
                queue.pop_front();
            return 0;
        }
        Bytes &front = queue.front();
        const std::size_t n = std::min(wanted, front.size());
        std::copy_n(front.begin(), n, buffer);
        front.erase(front.begin(), front.begin() + std::ptrdiff_t(n));
        // A used-up chunk must go at once: left in the queue, it would look like a scripted
        // timeout on the next call.
        if (front.empty())
            queue.pop_front();
        return n;
    };
}

Bytes readRequest(int fd)
{
    Bytes frame(2);
    if (::recv(fd, frame.data(), 2, MSG_WAITALL) != 2)
        return {};
    // The length is big-endian and covers the payload alone, so {0, 1} means one byte and a frame
    // of 7 with the four CRC bytes.
    const std::size_t length = std::size_t(frame[0] << 8 | frame[1]);
    frame.resize(2 + length + 4);
    ::recv(fd, frame.data() + 2, length + 4, MSG_WAITALL);
    return frame;
}


} // namespace

// The first tests feed readTsFrame and parseTsResponse from memory; the later ones run the same
// frames through real links, with a FakeEcu script or the master side of a pseudo terminal as the
// peer. thrownText turns an exception into its message and gives an empty text when nothing is
// thrown, so an empty expected error means success.
class TestTsLink : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void framing()
    {
        const Bytes frame = buildTsFrame({'S'});
        QCOMPARE(frame.size(), std::size_t(7));
        // The CRC is stored high byte first and covers only the payload, not the two length bytes
        // before it.
        QCOMPARE(std::uint32_t(frame[3]) << 24 | std::uint32_t(frame[4]) << 16 | std::uint32_t(frame[5]) << 8 | frame[6],
                 crc32(frame.data() + 2, 1));
        QCOMPARE(thrownText([] { buildTsFrame({}); }), QString("cannot frame an empty body"));
        QCOMPARE(thrownText([] { buildTsFrame(Bytes(65535, 1)); }), QString());
        QCOMPARE(thrownText([] { buildTsFrame(Bytes(65536, 1)); }), QString("cannot frame a body of 65536 bytes (at most 65535)"));
    }

    void readFrames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("16384 payload bytes") << 0 << "";
        QTest::newRow("length 16385") << 1 << "implausible TS size 16385";
        QTest::newRow("length 0") << 2 << "implausible TS size 0";
        QTest::newRow("one length byte, then silence") << 3 << "timed out waiting for a TS response";
        QTest::newRow("silence inside the payload") << 4 << "timed out mid TS response";
        QTest::newRow("byte by byte") << 5 << "";
    }
    void readFrames()
    {
        QFETCH(int, kind);
        std::deque<Bytes> queue;
        // With the status byte this is a payload of 16384, the largest that readTsFrame accepts.
        // That is a tighter limit than the 65535 bytes that buildTsFrame can frame.
        const Bytes big = response(0, Bytes(16383, 7));
        const Bytes small = response(0x00, {1, 2, 3});
        switch (kind) {
        case 0: queue = {big}; break;
        // 0x4001 is 16385. The 16385 payload bytes and 4 CRC bytes are all there, so the error can
        // come only from the length and not from a lack of data.
        case 1: queue = {{0x40, 0x01}, Bytes(16389, 0)}; break;
        case 2: queue = {{0x00, 0x00}}; break;
        case 3: queue = {{0x00}, {}}; break;
        // Four of the ten bytes arrive: the length, the status and one data byte. Silence after a
        // complete length gives a different message from silence before it.
        case 4: queue = {Bytes(small.begin(), small.begin() + 4), {}}; break;
        default:
            for (std::uint8_t b : small)
                queue.push_back({b});
        }
        Bytes frame;
        QCOMPARE(thrownText([&] { frame = readTsFrame(chunks(queue)); }), FETCHED(QString, error));
        if (kind == 0)
            QCOMPARE(frame, big);
        if (kind == 5)
            QCOMPARE(frame, small);
    }

    void backToBackFramesStaySeparate()
    {
        const Bytes first = response(0, {1}), second = response(0x83);
        Bytes both = first;
        both.insert(both.end(), second.begin(), second.end());
        // Both frames lie in one chunk of 15 bytes. The first read must ask for no more than its
        // own 8 bytes, because whatever it took beyond them would be lost to the second.
        std::deque<Bytes> queue{both};
        QCOMPARE(readTsFrame(chunks(queue)), first);
        QCOMPARE(readTsFrame(chunks(queue)), second);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("error");
        const auto bytes = [](const Bytes &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())); };
        QTest::newRow("status only") << bytes(response(0x00)) << "";
        QTest::newRow("six bytes") << bytes(Bytes(6, 0)) << "TS response shorter than 7 bytes";
        // Length 5 calls for 2 + 5 + 4 = 11 bytes, so one byte too many is refused as well.
        QTest::newRow("length 5 in 12 bytes") << bytes({0, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) << "TS response size does not match the buffer";
        Bytes corrupt = response(0x00, {1, 2});
        corrupt.back() ^= 1;
        QTest::newRow("bad CRC") << bytes(corrupt) << "TS response CRC mismatch";
    }
    void parse()
    {
        QFETCH(QByteArray, frame);
        // Both outputs start with values that a success must replace: a reply without data has to
        // empty the vector, not leave the old bytes in it.
        std::uint8_t status = 0xEE;
        Bytes data{9, 9};
        QCOMPARE(thrownText([&] { parseTsResponse(Bytes(frame.begin(), frame.end()), status, data); }), FETCHED(QString, error));
        if (FETCHED(QString, error).isEmpty()) {
            QCOMPARE(status, std::uint8_t(0));
            QVERIFY(data.empty());
        }
    }

    void tcpExchange()
    {
        flashtest::TraceCapture trace;
        FakeEcu ecu([](int client) {
            const Bytes request = readRequest(client);
            const Bytes reply = response(0x00, Bytes(request.begin() + 2, request.end() - 4));
            ::send(client, reply.data(), reply.size(), 0);
        });
        auto link = openTcpLink("127.0.0.1", ecu.port, 2.0);
        link->sendFrame(buildTsFrame({'S'}));
        std::uint8_t status = 0xFF;
        Bytes data;
        parseTsResponse(link->receiveFrame(), status, data);
        QCOMPARE(data, Bytes{'S'});
        link->close();
        link->close();
        QCOMPARE(trace.events("TS_LINK", "TCP_OPEN_OK").size(), 1);
    }

    void tcpPeerClosesOrGoes()
    {
        FakeEcu ecu([](int client) { readRequest(client); });
        auto link = openTcpLink("127.0.0.1", ecu.port, 2.0);
        link->sendFrame(buildTsFrame({'S'}));
        QCOMPARE(thrownText([&] { link->receiveFrame(); }), QString("timed out waiting for a TS response"));
        // the peer is gone: sending fails instead of raising SIGPIPE
        QString error;
        // The first send after the peer has gone may still succeed, since the kernel takes the
        // bytes before it learns of the closed connection. Repeating the send gives the reset time
        // to arrive.
        for (int i = 0; i < 20 && error.isEmpty(); ++i)
            error = thrownText([&] { link->sendFrame(buildTsFrame(Bytes(4096, 1))); });
        QCOMPARE(error, QString("TCP send failed"));
    }

    void tcpOpeningErrors()
    {
        QCOMPARE(thrownText([] { openTcpLink("localhost", 29001, 1.0); }), QString("bad host localhost"));
        int port = 0;
        {
            FakeEcu closed([](int) {});
            port = closed.port;
            // Locals go in reverse order, so the link closes before its FakeEcu. After the block
            // the port number is known but nothing listens on it any more, and the next connection
            // is refused.
            auto link = openTcpLink("127.0.0.1", port, 1.0);
        }
        QCOMPARE(thrownText([&] { openTcpLink("127.0.0.1", port, 1.0); }),
                 QString("cannot connect to 127.0.0.1:%1: Connection refused").arg(port));
    }

    void lateReplyNeverAnswersTheNextRequest()
    {
        FakeEcu ecu([](int client) {
            readRequest(client);
            ::usleep(400000); // answers the first request too late
            const Bytes late = response(0x01, {'L'});
            ::send(client, late.data(), late.size(), 0);
            readRequest(client);
            const Bytes second = response(0x00, {'2'});
            ::send(client, second.data(), second.size(), 0);
        });
        auto link = openTcpLink("127.0.0.1", ecu.port, 0.2);
        link->sendFrame(buildTsFrame({'A'}));
        QCOMPARE(thrownText([&] { link->receiveFrame(); }), QString("timed out waiting for a TS response"));
        ::usleep(500000);
        // The late reply comes at about 0.4 s, after the 0.2 s timeout and before this send at
        // about 0.7 s, so it already waits in the socket. sendFrame has to discard it; otherwise
        // receiveFrame would return the frame with 'L' as the answer to 'B'.
        link->sendFrame(buildTsFrame({'B'}));
        std::uint8_t status = 0xFF;
        Bytes data;
        parseTsResponse(link->receiveFrame(), status, data);
        QCOMPARE(data, Bytes{'2'});
    }

    void serialOverPty()
    {
        // The master end plays the ECU, and the link opens the slave by name. The test keeps its
        // own slave descriptor open, so the terminal stays up between the first link and the
        // second.
        int master = -1, slave = -1;
        char name[256];
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        {
            auto link = openSerialLink(name, 1.5);
            // The text " is busy " has 9 characters; whatever follows it in the message is not
            // compared. The first link must still be alive here, since it holds the lock.
            QCOMPARE(thrownText([&] { openSerialLink(name, 1.5); }).left(int(std::strlen(name)) + 9), QString(name) + " is busy ");
            link->sendFrame(buildTsFrame({'V'}));
            Bytes request(7);
            QCOMPARE(::read(master, request.data(), request.size()), ssize_t(7));
            QCOMPARE(request, buildTsFrame({'V'}));
            const Bytes reply = response(0x00, {'o', 'k'});
            QCOMPARE(::write(master, reply.data(), reply.size()), ssize_t(reply.size()));
            QCOMPARE(link->receiveFrame(), reply);
        }
        auto again = openSerialLink(name, 0.1); // the lock went with the link
        QCOMPARE(thrownText([&] { again->receiveFrame(); }), QString("timed out waiting for a TS response"));
        ::close(master);
        ::close(slave);
    }

    void serialMissingDevice()
    {
        QCOMPARE(thrownText([] { openSerialLink("/nonexistent/ttyACM9", 1.0); }),
                 QString("cannot open /nonexistent/ttyACM9: No such file or directory"));
    }
};

QTEST_GUILESS_MAIN(TestTsLink)
#include "tst_tslink.moc"
