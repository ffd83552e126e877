/*
 * Tests RfcConnection, which wraps a transport and carries the command layer's frames as numbered
 * packets once a hello answer has been accepted. Before that, and again after closeLink() or
 * close(), bytes pass through unchanged. Most tests use Rig, where a scripted transport records
 * writes and hands back prepared bytes; the last ones use SimRig, where the wrapper runs between a
 * simulated ECU and the real command service. Both transports advance a shared fake clock by one
 * millisecond per read, so waits and timeouts can be checked in exact numbers without real delays.
 */
#include "FakeClock.h"
#include "FastLinkPackets.h"
#include "LiveTestDefinition.h"

#include "comms/EcuCommandService.h"
#include "comms/FastLinkCodec.h"
#include "comms/RfcConnection.h"
#include "comms/SimEcuConnection.h"
#include "comms/TuneCommsService.h"

#include "base/Crc32.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace vl::comms;

namespace {

// A transport driven by the test: it records what is written, hands back
// queued bytes, and lets one millisecond pass on the fake clock per read, as
// a real transport waits briefly for data.
class ScriptedInner : public EcuConnection
{
public:
    // The clock is borrowed and must outlive the transport; Rig ensures this by its member order.
    explicit ScriptedInner(FakeClock *clock) : m_clock(clock) {}

    QString connectionId() const override { return QStringLiteral("TEST:inner"); }
    QString displayName() const override { return QStringLiteral("Scripted transport"); }
    ConnectionStatus status() const override { return state; }
    bool open() override
    {
        state = ConnectionStatus::Connected;
        emit statusChanged(state);
        return true;
    }
    void close() override
    {
        state = ConnectionStatus::Disconnected;
        ++closeCount;
        emit statusChanged(state);
    }
    qint64 write(const QByteArray &data) override
    {
        // Bytes are recorded even when the transport is down and 0 is returned, so a test can see
        // what was attempted. The state is looked at after the callback, which may therefore queue
        // an answer or drop the transport during the write.
        written.append(data);
        if (onWrite)
            onWrite(data);
        return state == ConnectionStatus::Connected ? data.size() : 0;
    }
    QByteArray read(qint64 maxLength) override
    {
        // Time passes whether or not data is waiting, which makes the number of reads a measure of
        // the wait. The callback runs before the bytes are taken, so what it queues on the tenth
        // read is returned by that same read.
        m_clock->sleepMs(1);
        ++reads;
        if (onRead)
            onRead();
        // What exceeds maxLength stays queued for the next read: with "abc" waiting, read(2) gives
        // "ab" and leaves "c".
        const QByteArray out = incoming.left(maxLength);
        incoming.remove(0, out.size());
        return out;
    }
    qint64 bytesAvailable() const override { return incoming.size(); }

    // Public so that a test can break the transport silently; setting it emits no statusChanged,
    // unlike open() and close().
    ConnectionStatus state = ConnectionStatus::Connected;
    QByteArray written;
    QByteArray incoming;
    int reads = 0;
    // Tells close(), which closes the transport too, from closeLink(), which has to leave it open.
    int closeCount = 0;
    std::function<void(const QByteArray &)> onWrite;
    std::function<void()> onRead;

private:
    FakeClock *m_clock;
};

QList<RfcPacket> packetsOfType(const QByteArray &bytes, quint8 type)
{
    QList<RfcPacket> packets;
    for (const RfcPacket &packet : packetsIn(bytes)) {
        if (packet.type == type)
            packets << packet;
    }
    return packets;
}

// The fields are the version 1, the payload limit with its low byte first, and the window.
// helloData(126, 8) gives 01 7E 00 08; a limit of 256 would be 00 01 in the middle.
QByteArray helloData(int maxPayload, int window)
{
    QByteArray data;
    data.append(char(1));
    data.append(char(maxPayload & 0xFF));
    data.append(char(maxPayload >> 8));
    data.append(char(window));
    return data;
}

// Low byte first, so 10 becomes 0A 00 00 00. Sent alone as a stream payload, these four bytes are
// a time stamp with an unchanged image.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The framing adds six bytes to the payload. The expected write results count them: "Q" is 7
// bytes, "first" is 11.
QByteArray frame(const QByteArray &payload)
{
    return EcuCommandService::frameCommand(payload);
}

void appendLe16(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Nine bytes in all, with two for every field except the one-byte chunk size. streamAnswer(100,
// 300) gives 64 00 2C 01 80 00 10 F4 01, so cutting it to eight bytes loses half of the maximum
// rate.
QByteArray streamAnswer(int rate, int blockSize, int chunk = 128, int reserved = 4096, int maxRate = 500)
{
    QByteArray payload;
    appendLe16(payload, rate);
    appendLe16(payload, blockSize);
    payload.append(char(chunk));
    appendLe16(payload, reserved);
    appendLe16(payload, maxRate);
    return payload;
}

// Needs a payload of at least two bytes. The casts to quint8 matter where char is signed: a low
// byte of 200 would otherwise turn negative and spoil the result. Rate 0 is the request to stop.
int rateOf(const RfcPacket &packet)
{
    return quint8(packet.payload[0]) | (quint8(packet.payload[1]) << 8);
}

// A wrapper over a scripted transport, with the link up unless told otherwise.
struct Rig {
    // An empty hello leaves the wrapper in pass-through. The default one allows 126 payload bytes
    // and 8 requests in flight.
    explicit Rig(const QByteArray &hello = helloData(126, 8))
    {
        // Ownership moves into the wrapper, so the raw pointer is taken first and stays valid as
        // long as link does.
        auto owned = std::make_unique<ScriptedInner>(&clock);
        inner = owned.get();
        link = std::make_unique<RfcConnection>(std::move(owned), nullptr, &clock);
        if (!hello.isEmpty())
            link->handleHelloReply(hello);
    }

    // Bytes from the ECU, taken in by one service round.
    void receive(const QByteArray &wire)
    {
        inner->incoming.append(wire);
        link->pump(false);
    }
    // Flag 1 depends on the packet type: on a stream frame it marks a key frame, on a reply it
    // marks a command that has no reply.
    void receivePacket(quint8 type, quint16 seq, const QByteArray &payload = {}, quint8 flags = 0)
    {
        receive(rfc::buildPacket(type, seq, payload, flags));
    }
    QList<RfcPacket> sent() const { return packetsIn(inner->written); }
    QList<RfcPacket> requests() const { return packetsOfType(inner->written, rfc::Request); }
    // Everything the command layer could read now.
    QByteArray replies() { return link->read(1 << 20); }

    // Answers the next stream start with the given payload.
    void answerStreamStart(const QByteArray &answer)
    {
        // The answer is queued during the write and so is ready for the first read after it. It
        // must carry the request's own number, since an answer to another number is ignored. Stop
        // requests, with rate 0, get no answer. The callback holds the address of this Rig, which
        // must not move while it is set.
        inner->onWrite = [this, answer](const QByteArray &data) {
            for (const RfcPacket &packet : packetsIn(data)) {
                if (packet.type == rfc::StreamControl && rateOf(packet) != 0)
                    inner->incoming.append(rfc::buildPacket(rfc::StreamControl, packet.seq, answer));
            }
        };
    }
    void startStreaming(int blockSize)
    {
        answerStreamStart(streamAnswer(100, blockSize));
        // A failing QVERIFY returns from this helper, not from the test that called it; the test
        // is marked as failed but runs on.
        QVERIFY(link->startStream(100).accepted);
        // Dropping the callback and the record lets the tests count just the packets sent after
        // the stream began.
        inner->onWrite = {};
        inner->written.clear();
    }

    // The order matters: members are destroyed from the last to the first, so the wrapper and the
    // transport it owns go before the clock they use.
    FakeClock clock;
    ScriptedInner *inner = nullptr;
    std::unique_ptr<RfcConnection> link;
};

// The ECU side of a stream: an image that changes a little with every frame.
struct StreamSource {
    // The size must be at least 1, because next() writes the first, middle and last byte.
    explicit StreamSource(int size) : current(size, '\0') {}

    QByteArray next(bool key, quint32 timestamp)
    {
        // Changes at both ends and in the middle show whether a delta reaches the whole image. For
        // 300 bytes, the second call sets bytes 0, 150 and 299 to 2, 6 and 14. Larger products
        // keep their low byte.
        ++step;
        current[0] = char(step);
        current[current.size() / 2] = char(step * 3);
        current[current.size() - 1] = char(step * 7);
        return rfc::encodeStreamFrame(previous, current, key, timestamp);
    }

    QByteArray previous;
    QByteArray current;
    int step = 0;
};

// A simulated ECU whose reads let one millisecond pass and whose received
// bytes are kept for the test.
class TickingSim : public SimEcuConnection
{
public:
    TickingSim(const vl::ini::IniFile *definition, PageImages pages, FakeClock *clock)
        : SimEcuConnection(definition, std::move(pages)), m_clock(clock)
    {
        // The simulator has to run on the same clock as the wrapper, so that its stream advances
        // with the reads.
        setClock(clock);
    }
    qint64 write(const QByteArray &data) override
    {
        received.append(data);
        return SimEcuConnection::write(data);
    }
    QByteArray read(qint64 maxLength) override
    {
        // The clock moves before the simulator is read, so it answers for the new time. At 500
        // frames a second, one frame falls due every second read.
        m_clock->sleepMs(1);
        return SimEcuConnection::read(maxLength);
    }

    QByteArray received;

private:
    FakeClock *m_clock;
};

// The fast link over the simulated ECU with the command layer on top.
struct SimRig {
    SimRig() : definition(liveDefinition())
    {
        // Sets the block size that streamFromTheSimulator() expects in the stream answer.
        definition.OchBlockSize = 300;
        addFastLinkSwitch(definition, 20);
        PageImages images;
        images[1] = QByteArray(64, '\0');
        // The factor 5 is odd, so the 64 values all differ even after wrapping to a byte, and a
        // page read from a wrong offset would show.
        for (int i = 0; i < 64; ++i)
            images[1][i] = char(i * 5 + 1);
        // Has to come after the loop, which leaves 101 in this byte. It is the position given to
        // addFastLinkSwitch() above.
        images[1][20] = 1;
        // The simulator gets the address of the definition, which is declared before link and
        // therefore destroyed after it.
        auto owned = std::make_unique<TickingSim>(&definition, images, &clock);
        sim = owned.get();
        link = std::make_unique<RfcConnection>(std::move(owned), nullptr, &clock);
        link->open();
        commands = std::make_unique<EcuCommandService>(link.get(), &clock);
    }

    // The hello through the command layer while the wrapper passes through.
    bool bringUp()
    {
        // The order of the conditions matters, because handleHelloReply() does more than test the
        // data: it switches the wrapper to packets. It must run last, once the command has
        // succeeded with status 0.
        const EcuCommandResult hello = commands->sendCommand(RfcConnection::helloPacket(), 0, 500);
        return hello.success && hello.status == 0 && link->handleHelloReply(hello.data);
    }

    // The command service holds a pointer to the wrapper, and the wrapper owns the simulator.
    // Destruction from the bottom up takes each user away before what it uses.
    FakeClock clock;
    vl::ini::IniFile definition;
    TickingSim *sim = nullptr;
    std::unique_ptr<RfcConnection> link;
    std::unique_ptr<EcuCommandService> commands;
};

} // namespace

class TstRfcConnection : public QObject
{
    Q_OBJECT

private slots:
    void passesThroughWhileTheLinkIsDown()
    {
        Rig rig(QByteArray{});
        QVERIFY(!rig.link->linkUp());
        QCOMPARE(rig.link->connectionId(), QStringLiteral("TEST:inner"));
        QCOMPARE(rig.link->displayName(), QStringLiteral("Scripted transport"));
        QCOMPARE(rig.link->status(), ConnectionStatus::Connected);

        // The frame reaches the transport as it is, with no packet around it, and all 7 bytes are
        // reported as written.
        QCOMPARE(rig.link->write(frame("Q")), qint64(7));
        QCOMPARE(rig.inner->written, frame("Q"));
        rig.inner->incoming = "abc";
        QCOMPARE(rig.link->bytesAvailable(), qint64(3));
        QCOMPARE(rig.link->read(2), QByteArray("ab"));
        // Bytes that merely pass through are not counted as link traffic.
        QCOMPARE(rig.link->bytesReceived(), qint64(0));

        // Nothing of the link happens: no keepalive, no stream, no close packet.
        rig.inner->written.clear();
        // Far more than the one second after which a link that is up would send a keepalive.
        rig.clock.now += 5000;
        rig.link->pump(true);
        QCOMPARE(rig.link->startStream(100).accepted, false);
        rig.link->stopStream();
        rig.link->closeLink();
        QVERIFY(!rig.link->streamStalled());
        QVERIFY(rig.inner->written.isEmpty());

        // The transport's events are the wrapper's own.
        QSignalSpy status(rig.link.get(), &EcuConnection::statusChanged);
        QSignalSpy errors(rig.link.get(), &EcuConnection::errorOccurred);
        QSignalSpy traffic(rig.link.get(), &EcuConnection::dataReceived);
        emit rig.inner->errorOccurred(QStringLiteral("cable pulled"));
        emit rig.inner->dataReceived("xyz");
        // With the link down, close() sends no packet but still closes the transport. The
        // transport's own signal arrives once; a wrapper that also emitted one itself would be
        // caught by the count below.
        rig.link->close();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toString(), QStringLiteral("cable pulled"));
        QCOMPARE(traffic.size(), 1);
        QCOMPARE(status.size(), 1);
        QCOMPARE(rig.inner->closeCount, 1);
        QVERIFY(rig.inner->written.isEmpty());
    }

    void helloSetsPayloadLimitAndWindow_data()
    {
        QTest::addColumn<QByteArray>("hello");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("maxPayload");
        QTest::addColumn<int>("window");
        // Read as version 1, limit 7E 00 or 126, and window 8. The two bytes after these are not
        // needed, and an answer of exactly four bytes is enough.
        QTest::newRow("simulated ECU") << QByteArray("\x01\x7E\x00\x08\x00\x00", 6) << true << 126 << 8;
        // A window of 0 taken literally would leave no room for any request. The limit bytes 00 01
        // make 256.
        QTest::newRow("window 0 counts as 1") << QByteArray("\x01\x00\x01\x00", 4) << true << 256 << 1;
        QTest::newRow("window 3") << QByteArray("\x01\x10\x00\x03", 4) << true << 16 << 3;
        QTest::newRow("too short") << QByteArray("\x01\x7E\x00", 3) << false << 0 << 0;
        QTest::newRow("other version") << QByteArray("\x02\x7E\x00\x08", 4) << false << 0 << 0;
    }
    void helloSetsPayloadLimitAndWindow()
    {
        QFETCH(QByteArray, hello);
        QFETCH(bool, up);
        QFETCH(int, maxPayload);
        QFETCH(int, window);
        Rig rig(QByteArray{});
        QCOMPARE(rig.link->handleHelloReply(hello), up);
        QCOMPARE(rig.link->linkUp(), up);
        if (!up) {
            // A refused hello must leave the pass-through working.
            QCOMPARE(rig.link->write(frame("Q")), qint64(7));
            QCOMPARE(rig.inner->written, frame("Q"));
            return;
        }

        // The largest payload the ECU takes travels; one byte more is
        // answered here with "out of range".
        QCOMPARE(rig.link->write(frame(QByteArray(maxPayload, 'a'))), qint64(maxPayload + 6));
        // The oversized frame counts as written in full, so the caller goes on to read the reply
        // made here. It uses up neither a window slot nor a number, as the count and the unbroken
        // numbering below show.
        QCOMPARE(rig.link->write(frame(QByteArray(maxPayload + 1, 'b'))), qint64(maxPayload + 7));
        QCOMPARE(rig.replies(), rfc::frameReply(QByteArray("\x84", 1)));

        // window requests may wait for answers; one more waits a second and fails.
        for (int i = 1; i < window; ++i)
            QCOMPARE(rig.link->write(frame("R")), qint64(7));
        // The window is full now: for a window of 8, the long request and seven times "R" are out.
        // The write of "S" has to return 0 after its wait and must not appear among the requests.
        const qint64 before = rig.clock.now;
        QCOMPARE(rig.link->write(frame("S")), qint64(0));
        QVERIFY(rig.clock.now - before >= 1000);
        const QList<RfcPacket> sent = rig.requests();
        QCOMPARE(sent.size(), window);
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].type, quint8(rfc::Request));
            QCOMPARE(sent[i].flags, quint8(0));
            QCOMPARE(sent[i].seq, quint16(i + 1));
        }
        QCOMPARE(sent[0].payload, QByteArray(maxPayload, 'a'));
    }

    void writeWalksCommandFrames_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QList<QByteArray>>("requests");
        QTest::addColumn<bool>("zeroByte");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<QByteArray>("localReply");
        const QByteArray outOfRange = rfc::frameReply(QByteArray("\x84", 1));
        // A single unframed byte is not carried over the link. A lone zero goes out in its place,
        // which to the receiver is an empty stretch between packets, and the caller is told that
        // its byte was written.
        QTest::newRow("query F") << QByteArray("F") << true << QList<QByteArray>{} << true << qint64(1) << QByteArray();
        QTest::newRow("query F, transport down")
            << QByteArray("F") << false << QList<QByteArray>{} << true << qint64(0) << QByteArray();
        // The stray bytes are dropped but counted, 9 + 3 = 12, so the caller does not take the
        // write for a partial one.
        QTest::newRow("frame and three stray bytes")
            << frame("ABC") + "xyz" << true << QList<QByteArray>{"ABC"} << false << qint64(12) << QByteArray();
        QTest::newRow("two frames") << frame("A") + frame("BC") << true << QList<QByteArray>{"A", "BC"} << false
                                    << qint64(15) << QByteArray();
        // Six zero bytes are a frame whose length is 0, which carries no request.
        QTest::newRow("zero length") << QByteArray(6, '\0') << true << QList<QByteArray>{} << true << qint64(6)
                                     << QByteArray();
        // A complete frame would have 10 bytes. Cut to 8, it must not be sent as a shortened
        // request.
        QTest::newRow("truncated frame") << frame("ABCD").left(8) << true << QList<QByteArray>{} << true
                                         << qint64(8) << QByteArray();
        // The first frame has 133 bytes and the second 7, which makes 140. The first is answered
        // locally, and the walk has to continue so that "S" still goes out, with number 1.
        QTest::newRow("too long, then a short one")
            << frame(QByteArray(127, 'x')) + frame("S") << true << QList<QByteArray>{"S"} << false << qint64(140)
            << outOfRange;
    }
    void writeWalksCommandFrames()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, connected);
        QFETCH(QList<QByteArray>, requests);
        QFETCH(bool, zeroByte);
        QFETCH(qint64, result);
        QFETCH(QByteArray, localReply);
        Rig rig;
        if (!connected)
            rig.inner->state = ConnectionStatus::Disconnected;
        QCOMPARE(rig.link->write(data), result);

        const QList<RfcPacket> sent = rig.sent();
        QCOMPARE(sent.size(), requests.size());
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].type, quint8(rfc::Request));
            QCOMPARE(sent[i].seq, quint16(i + 1));
            QCOMPARE(sent[i].payload, requests[i]);
        }
        // Comparing the whole record also proves that none of the caller's own bytes reached the
        // transport.
        if (zeroByte)
            QCOMPARE(rig.inner->written, QByteArray(1, '\0'));
        QCOMPARE(rig.replies(), localReply);
    }

    void fullWindowWaitsForAnAnswer_data()
    {
        QTest::addColumn<int>("answerAtRead");     // 0: never
        QTest::addColumn<int>("disconnectAtRead"); // 0: never
        QTest::addColumn<bool>("sent");
        QTest::newRow("answered while waiting") << 10 << 0 << true;
        QTest::newRow("never answered") << 0 << 0 << false;
        QTest::newRow("transport lost while waiting") << 0 << 5 << false;
    }
    void fullWindowWaitsForAnAnswer()
    {
        QFETCH(int, answerAtRead);
        QFETCH(int, disconnectAtRead);
        QFETCH(bool, sent);
        // With a window of 1, the first request fills it and the second has to wait.
        Rig rig(helloData(126, 1));
        QCOMPARE(rig.link->write(frame("first")), qint64(11));
        // Both triggers compare with the number of reads, where 0 can never match because the
        // count is raised before the callback runs. The first byte of the answer is its status,
        // followed by the three letters.
        rig.inner->onRead = [&] {
            if (rig.inner->reads == answerAtRead)
                rig.inner->incoming += rfc::buildPacket(rfc::Reply, 1, QByteArray("\x00" "one", 4));
            if (rig.inner->reads == disconnectAtRead)
                rig.inner->state = ConnectionStatus::Disconnected;
        };
        const qint64 start = rig.clock.now;
        QCOMPARE(rig.link->write(frame("second")), sent ? qint64(12) : qint64(0));
        const qint64 waited = rig.clock.now - start;
        QCOMPARE(rig.requests().size(), sent ? 2 : 1);
        if (sent) {
            // The read that brings the answer also ends the wait, so ten reads make ten
            // milliseconds.
            QCOMPARE(waited, qint64(answerAtRead));
            QCOMPARE(rig.replies(), rfc::frameReply(QByteArray("\x00" "one", 4)));
        } else if (disconnectAtRead) {
            // A lost transport has to end the wait at once and not after the full second.
            QCOMPARE(waited, qint64(disconnectAtRead));
        } else {
            QVERIFY(waited >= 1000);
        }
    }

    void replyKinds_data()
    {
        QTest::addColumn<quint8>("type");
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("reply with data") << quint8(rfc::Reply) << quint8(0) << QByteArray("\x00" "ok", 3)
                                         << rfc::frameReply(QByteArray("\x00" "ok", 3));
        // Rows without a reply hand nothing to the command layer, yet they must still free the
        // window slot.
        QTest::newRow("command without reply") << quint8(rfc::Reply) << quint8(1) << QByteArray() << QByteArray();
        QTest::newRow("empty reply") << quint8(rfc::Reply) << quint8(0) << QByteArray() << QByteArray();
        QTest::newRow("no-reply flag wins over data")
            << quint8(rfc::Reply) << quint8(1) << QByteArray("\x00" "x", 2) << QByteArray();
        // The ECU's refusal reaches the command layer as an ordinary reply frame with status 0x82,
        // so the caller need not know about packets.
        QTest::newRow("request rejected") << quint8(rfc::Reject) << quint8(0) << QByteArray("\x01", 1)
                                          << rfc::frameReply(QByteArray("\x82", 1));
    }
    void replyKinds()
    {
        QFETCH(quint8, type);
        QFETCH(quint8, flags);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, reply);
        // The window of 1 makes the slot visible: had the packet not freed it, the second write
        // would wait and the clock would move.
        Rig rig(helloData(126, 1));
        rig.link->write(frame("ask"));
        rig.receivePacket(type, 1, payload, flags);
        QCOMPARE(rig.link->bytesAvailable(), qint64(reply.size()));
        QCOMPARE(rig.replies(), reply);
        // The request is answered: the single window slot is free again.
        const qint64 before = rig.clock.now;
        QCOMPARE(rig.link->write(frame("next")), qint64(10));
        QCOMPARE(rig.clock.now, before);
        QCOMPARE(rig.requests().size(), 2);
    }

    void replyRetiresOlderRequests()
    {
        Rig rig(helloData(126, 3));
        for (const char *payload : {"one", "two", "three"})
            rig.link->write(frame(payload));
        // The requests have the numbers 1 to 3. An answer to number 3 settles the two before it as
        // well, so their slots are not held by replies that may have been lost.
        rig.receivePacket(rfc::Reply, 3, QByteArray("\x00" "three", 6));
        QCOMPARE(rig.replies(), rfc::frameReply(QByteArray("\x00" "three", 6)));
        // Late answers to the retired requests are dropped.
        rig.receivePacket(rfc::Reply, 1, QByteArray("\x00" "one", 4));
        rig.receivePacket(rfc::Reply, 2, QByteArray("\x00" "two", 4));
        QCOMPARE(rig.replies(), QByteArray());
        // All three slots are free: three more go out without waiting.
        const qint64 before = rig.clock.now;
        for (const char *payload : {"four", "five", "six"})
            QVERIFY(rig.link->write(frame(payload)) > 0);
        QCOMPARE(rig.clock.now, before);
        QCOMPARE(rig.requests().size(), 6);
        QCOMPARE(rig.requests().last().seq, quint16(6));
    }

    void errorsAddUpToAStall_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("counts");
        QByteArray badCrc = QByteArray("\x02\x00\x01\x00\x00" "ok", 7);
        // One flipped bit is enough: the body is well formed and the checksum alone is wrong. It
        // is appended with the low byte first.
        const quint32 crc = vl::crc32(badCrc) ^ 1U;
        for (int i = 0; i < 4; ++i)
            badCrc.append(char((crc >> (8 * i)) & 0xFF));
        QTest::newRow("seven-byte body") << rfc::cobsEncode(QByteArray(7, '\x02')) + '\0' << true;
        QTest::newRow("CRC differs") << rfc::cobsEncode(badCrc) + '\0' << true;
        // In COBS the code byte 05 announces four more bytes before the next code, but just two
        // follow before the closing zero.
        QTest::newRow("last code byte runs past the end") << QByteArray("\x05\x01\x02\x00", 4) << true;
        // Number 0 belongs to no request, as the outstanding one has number 1, so this rejection
        // counts as an error and not as an answer.
        QTest::newRow("rejected packet") << rfc::buildPacket(rfc::Reject, 0, "\x01") << true;
        // Zeros with nothing between them occur in normal traffic, for instance after a lone zero
        // byte, and must not count.
        QTest::newRow("empty stretches") << QByteArray(3, '\0') << false;
        QTest::newRow("keepalive answer") << rfc::buildPacket(rfc::KeepaliveAnswer, 1, {}) << false;
    }
    void errorsAddUpToAStall()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, counts);
        Rig rig;
        // Keeps request 1 outstanding through all the errors, so that the end of the test can show
        // it is still answered.
        rig.link->write(frame("ask"));
        rig.receive(wire);
        rig.receive(wire);
        QVERIFY(!rig.link->streamStalled());
        // Two errors are tolerated and the third one makes the stall.
        rig.receive(wire);
        QCOMPARE(rig.link->streamStalled(), counts);
        QCOMPARE(rig.replies(), QByteArray());

        // Any reply resets the count, even one for a number not outstanding;
        // the request is still waiting for its own.
        rig.receivePacket(rfc::Reply, 99, QByteArray("\x00", 1));
        QVERIFY(!rig.link->streamStalled());
        QCOMPARE(rig.replies(), QByteArray());
        rig.receivePacket(rfc::Reply, 1, QByteArray("\x00" "ok", 3));
        QCOMPARE(rig.replies(), rfc::frameReply(QByteArray("\x00" "ok", 3)));
    }

    void receiveBufferIsBounded()
    {
        Rig rig;
        // One byte more than a mebibyte and no zero among them, so no packet ever ends. The
        // wrapper has to throw the bytes away and report the stall at once, without waiting for
        // three errors.
        rig.inner->incoming = QByteArray(1024 * 1024 + 1, '\x01');
        rig.link->pump(true);
        QCOMPARE(rig.link->bytesReceived(), qint64(1024 * 1024 + 1));
        QVERIFY(rig.link->streamStalled());
        // The link keeps working: the next whole packet is taken.
        rig.link->write(frame("ask"));
        // This packet can be decoded only if nothing of the overflow is left in front of it.
        rig.receivePacket(rfc::Reply, 1, QByteArray("\x00", 1));
        QVERIFY(!rig.link->streamStalled());
        QCOMPARE(rig.replies(), rfc::frameReply(QByteArray("\x00", 1)));
    }

    void keepaliveAfterASecondWithoutSending()
    {
        Rig rig;
        // Nothing has been sent since the hello, so the time runs from there: 999 ms is too early,
        // 1000 ms is due.
        rig.clock.now += 999;
        rig.link->pump(false);
        QVERIFY(rig.inner->written.isEmpty());
        rig.clock.now += 1;
        rig.link->pump(false);
        QCOMPARE(rig.sent().size(), 1);
        QCOMPARE(rig.sent()[0].type, quint8(rfc::Keepalive));
        QCOMPARE(rig.sent()[0].payload, QByteArray());

        // The lone zero byte of an unframed write restarts the timer too.
        rig.clock.now += 500;
        // The byte goes out 500 ms after the keepalive. The check 999 ms later is 1499 ms after
        // the keepalive, and still nothing may be sent, because the last sending was the zero
        // byte.
        rig.link->write("F");
        rig.clock.now += 999;
        rig.link->pump(false);
        QCOMPARE(rig.sent().size(), 1);
        rig.clock.now += 1;
        rig.link->pump(false);
        QCOMPARE(rig.sent().size(), 2);
    }

    void startStream_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("sentRate");
        QTest::addColumn<QByteArray>("answer"); // empty: no answer
        QTest::addColumn<int>("seqOffset");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("stopSent");
        QTest::newRow("granted") << 100 << 100 << streamAnswer(100, 300) << 0 << true << false;
        // The rate must be raised because 0 would be read as a stop.
        QTest::newRow("rate raised to 1") << 0 << 1 << streamAnswer(1, 300) << 0 << true << false;
        // The rate field has two bytes, so 70000 would not fit. The ECU grants 500 here, and the
        // granted rate is the one to be reported.
        QTest::newRow("rate lowered to 65535") << 70000 << 65535 << streamAnswer(500, 300) << 0 << true << false;
        // In this row and the next three the ECU has answered, but with values that cannot be
        // used. It may be streaming already, so a stop is expected after the refusal.
        QTest::newRow("chunk size not 128") << 100 << 100 << streamAnswer(100, 300, 64) << 0 << false << true;
        QTest::newRow("granted rate 0") << 100 << 100 << streamAnswer(0, 300) << 0 << false << true;
        QTest::newRow("block size 0") << 100 << 100 << streamAnswer(100, 0) << 0 << false << true;
        QTest::newRow("answer too short") << 100 << 100 << streamAnswer(100, 300).left(8) << 0 << false << true;
        QTest::newRow("no answer") << 100 << 100 << QByteArray() << 0 << false << false;
        // An answer to a different number is treated as silence: the wait runs out and no stop is
        // sent.
        QTest::newRow("answer to another number") << 100 << 100 << streamAnswer(100, 300) << 1 << false << false;
    }
    void startStream()
    {
        QFETCH(int, asked);
        QFETCH(int, sentRate);
        QFETCH(QByteArray, answer);
        QFETCH(int, seqOffset);
        QFETCH(bool, accepted);
        QFETCH(bool, stopSent);
        Rig rig;
        rig.inner->onWrite = [&](const QByteArray &data) {
            for (const RfcPacket &packet : packetsIn(data)) {
                if (packet.type == rfc::StreamControl && rateOf(packet) != 0 && !answer.isEmpty())
                    rig.inner->incoming += rfc::buildPacket(rfc::StreamControl, packet.seq + seqOffset, answer);
            }
        };
        const RfcStreamInfo info = rig.link->startStream(asked);
        QCOMPARE(info.accepted, accepted);
        QCOMPARE(rig.link->streaming(), accepted);
        if (accepted) {
            // The expected rate is read from the answer and not from the request, since the ECU
            // may grant less than was asked.
            QCOMPARE(info.rateHz, quint8(answer[0]) | (quint8(answer[1]) << 8));
            QCOMPARE(info.blockSize, 300);
            QCOMPARE(info.chunkSize, 128);
            QCOMPARE(info.reserved, 4096);
            QCOMPARE(info.maxRateHz, 500);
        } else {
            QCOMPARE(info.rateHz, 0);
            QCOMPARE(info.blockSize, 0);
            QCOMPARE(info.chunkSize, 0);
            QCOMPARE(info.maxRateHz, 0);
        }
        // A refusal is taken at once; only silence waits out the half second.
        const bool answered = !answer.isEmpty() && seqOffset == 0;
        // Compares the clock itself and not a difference, so it relies on the fake clock starting
        // well below 500.
        QCOMPARE(rig.clock.now >= 500, !answered);

        const QList<RfcPacket> control = packetsOfType(rig.inner->written, rfc::StreamControl);
        QCOMPARE(control.size(), stopSent ? 2 : 1);
        // The request has five bytes, the rate and three zeros. A stop is the same with rate 0, so
        // all five are zero.
        QCOMPARE(control[0].payload.size(), 5);
        QCOMPARE(rateOf(control[0]), sentRate);
        QCOMPARE(control[0].payload.mid(2), QByteArray(3, '\0'));
        if (stopSent)
            QCOMPARE(control[1].payload, QByteArray(5, '\0'));
    }

    void streamFrameSequences_data()
    {
        // Each step: sequence number and k (key frame), d (delta), x (an
        // undecodable delta) or t (time stamp only). Expected: the queued
        // frames as sequence number and lost count.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("queued");
        QTest::addColumn<int>("keyRequests");
        // Frame 7 is missing, so the delta in 8 has no base and is dropped, and one key frame is
        // asked for. Frame 9 then reports two lost, 7 and 8.
        QTest::newRow("gap in a delta, then the key frame") << "5k 6d 8d 9k" << "5:0 6:0 9:2" << 1;
        // Frame 3 cannot be decoded and 4 builds on it, so both are lost. The key frame is
        // requested once, not again for frame 4.
        QTest::newRow("undecodable delta") << "1k 2d 3x 4d 5k 6d" << "1:0 2:0 5:2 6:0" << 1;
        // Waiting for the first key frame is normal after a start, so frame 1 counts as lost but
        // no request goes out.
        QTest::newRow("delta before the first key frame") << "1d 2k 3d" << "2:1 3:0" << 0;
        // A key frame needs no earlier image. Frames 2 and 3 are counted as lost, and there is
        // nothing to ask for.
        QTest::newRow("gap at a key frame") << "1k 4k" << "1:0 4:2" << 0;
        QTest::newRow("time stamp only") << "1k 2t 3d" << "1:0 2:0 3:0" << 0;
        // The numbers have 16 bits, so 0 directly follows 65535 and no loss may be reported.
        QTest::newRow("sequence numbers wrap") << "65535k 0d 1d" << "65535:0 0:0 1:0" << 0;
    }
    void streamFrameSequences()
    {
        QFETCH(QString, steps);
        QFETCH(QString, queued);
        QFETCH(int, keyRequests);
        Rig rig;
        rig.startStreaming(300);
        StreamSource source(300);
        QMap<int, QByteArray> images;     // by sequence number
        QMap<int, qint64> timestamps;
        quint32 timestamp = 7000;
        for (const QString &step : steps.split(u' ')) {
            const int seq = step.chopped(1).toInt();
            const QChar kind = step.back();
            // Time advances for dropped frames too, so the expected times contain the gaps.
            timestamp += 1000;
            QByteArray payload;
            if (kind == u't') {
                payload = le32(timestamp);
            } else if (kind == u'x') {
                // The first four bytes are the time stamp and stay intact. The source image moves
                // on all the same, so a decoder that ignored the failure would show a wrong block
                // later.
                payload = source.next(false, timestamp).left(4) + QByteArray("\x00\x01", 2); // mask cut short
            } else {
                payload = source.next(kind == u'k', timestamp);
            }
            // For a frame with only a time stamp the source has not changed, so the previous image
            // is expected again.
            images[seq] = source.current;
            timestamps[seq] = timestamp;
            rig.receivePacket(rfc::StreamFrame, quint16(seq), payload, kind == u'k' ? 1 : 0);
        }

        const QList<RfcStreamFrame> frames = rig.link->takeStreamFrames();
        const QStringList expected = queued.split(u' ');
        QCOMPARE(frames.size(), expected.size());
        // Times count from the first frame that was queued. In the row that starts with a delta
        // this is frame 2, not frame 1.
        const qint64 firstTime = timestamps.value(expected[0].section(u':', 0, 0).toInt());
        for (int i = 0; i < frames.size(); ++i) {
            const int seq = expected[i].section(u':', 0, 0).toInt();
            QCOMPARE(frames[i].lost, expected[i].section(u':', 1, 1).toInt());
            QCOMPARE(frames[i].timeUs, timestamps.value(seq) - firstTime);
            QCOMPARE(frames[i].block, images.value(seq));
        }
        QCOMPARE(packetsOfType(rig.inner->written, rfc::KeyFrameWanted).size(), keyRequests);
        // Taking the frames empties the queue, so a second call must find nothing.
        QVERIFY(rig.link->takeStreamFrames().isEmpty());
    }

    void frameTimeSumsWrappingTimestamps()
    {
        Rig rig;
        rig.startStreaming(64);
        StreamSource source(64);
        // The 32-bit time stamp wraps between the first two frames: from 0xFFFFFF00 it is 256 to
        // the wrap and 256 beyond, which makes 512. The next step adds 1000.
        rig.receivePacket(rfc::StreamFrame, 0, source.next(true, 0xFFFFFF00U), 1);
        rig.receivePacket(rfc::StreamFrame, 1, source.next(false, 256));
        rig.receivePacket(rfc::StreamFrame, 2, source.next(false, 1256));
        const QList<RfcStreamFrame> frames = rig.link->takeStreamFrames();
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].timeUs, qint64(0));
        QCOMPARE(frames[1].timeUs, qint64(512));
        QCOMPARE(frames[2].timeUs, qint64(1512));
    }

    void frameQueueKeepsTheNewest()
    {
        Rig rig;
        rig.startStreaming(64);
        StreamSource source(64);
        // One frame more than the queue holds, received in a single round so that nothing is taken
        // out in between.
        const int total = RfcConnection::kMaxQueuedFrames + 1;
        QByteArray wire = rfc::buildPacket(rfc::StreamFrame, 0, source.next(true, 0), 1);
        for (int seq = 1; seq < total; ++seq)
            wire += rfc::buildPacket(rfc::StreamFrame, quint16(seq), le32(quint32(seq) * 10));
        rig.receive(wire);
        const QList<RfcStreamFrame> frames = rig.link->takeStreamFrames();
        QCOMPARE(frames.size(), RfcConnection::kMaxQueuedFrames);
        // The time still counts from frame 0 although it is gone, so the first remaining frame is
        // at 10 and not at 0.
        QCOMPARE(frames.first().timeUs, qint64(10)); // frame 0 was pushed out
        QCOMPARE(frames.first().lost, 0);
        // The loss is reported on the newest frame, whose arrival pushed the oldest one out, and
        // not on the frame next to the gap.
        QCOMPARE(frames.last().lost, 1);
        QCOMPARE(frames.last().timeUs, qint64(total - 1) * 10);
    }

    void streamStopsAndStalls()
    {
        Rig rig;
        StreamSource source(64);
        // Frames before the stream is granted are not taken.
        rig.receivePacket(rfc::StreamFrame, 0, source.next(true, 0), 1);
        QVERIFY(rig.link->takeStreamFrames().isEmpty());
        // Without a running stream, even a long silence is no stall.
        rig.clock.now += 10000;
        QVERIFY(!rig.link->streamStalled());

        rig.startStreaming(64);
        const qint64 start = rig.clock.now;
        // Before the first frame the time counts from the start of the stream. Exactly 2000 ms is
        // still allowed; one more is a stall.
        rig.clock.now = start + 2000;
        QVERIFY(!rig.link->streamStalled());
        rig.clock.now = start + 2001;
        QVERIFY(rig.link->streamStalled());
        rig.receivePacket(rfc::StreamFrame, 1, source.next(true, 100), 1);
        QVERIFY(!rig.link->streamStalled());
        const qint64 lastFrame = rig.clock.now;
        rig.clock.now = lastFrame + 2001;
        QVERIFY(rig.link->streamStalled());

        // Stopping sends rate 0, drops what is queued and ignores later frames.
        rig.link->stopStream();
        // Frame 1 has not been taken yet, so the empty queue at the end shows both that it was
        // discarded and that frame 2 was ignored.
        QVERIFY(!rig.link->streaming());
        QVERIFY(!rig.link->streamStalled());
        const QList<RfcPacket> control = packetsOfType(rig.inner->written, rfc::StreamControl);
        QCOMPARE(control.size(), 1);
        QCOMPARE(control[0].payload, QByteArray(5, '\0'));
        rig.receivePacket(rfc::StreamFrame, 2, source.next(true, 200), 1);
        QVERIFY(rig.link->takeStreamFrames().isEmpty());
    }

    void restartedStreamContinuesTheFrameTime()
    {
        Rig rig;
        rig.startStreaming(64);
        StreamSource source(64);
        // The first stream covers 10000 microseconds, from 5000000 to 5010000. Its frames are
        // discarded by the stop, but their time has to count on.
        rig.receivePacket(rfc::StreamFrame, 0, source.next(true, 5000000), 1);
        rig.receivePacket(rfc::StreamFrame, 1, source.next(false, 5010000));
        rig.link->stopStream();
        // The ECU counts the new stream's time from 0 again.
        rig.startStreaming(64);
        rig.receivePacket(rfc::StreamFrame, 2, source.next(true, 0), 1);
        rig.receivePacket(rfc::StreamFrame, 3, source.next(false, 10000));
        const QList<RfcStreamFrame> frames = rig.link->takeStreamFrames();
        QCOMPARE(frames.size(), 2);
        // The new stream's first frame takes the last time reached, and the next one adds its own
        // 10000. Treated as one continuous stream, the fall from 5010000 to 0 would look like a
        // wrapped time stamp and make a huge jump.
        QCOMPARE(frames[0].timeUs, qint64(10000));
        QCOMPARE(frames[1].timeUs, qint64(20000));
    }

    void closeLink_data()
    {
        QTest::addColumn<bool>("acknowledge");
        QTest::addColumn<qint64>("minWait");
        QTest::addColumn<qint64>("maxWait");
        // A few milliseconds are allowed for the reads that pick up the answer.
        QTest::newRow("acknowledged") << true << qint64(0) << qint64(5);
        QTest::newRow("no acknowledgement") << false << qint64(300) << qint64(310);
    }
    void closeLink()
    {
        QFETCH(bool, acknowledge);
        QFETCH(qint64, minWait);
        QFETCH(qint64, maxWait);
        Rig rig;
        rig.startStreaming(64);
        // An unanswered request and a running stream must not keep the link from closing.
        rig.link->write(frame("ask"));
        rig.inner->onWrite = [&](const QByteArray &data) {
            for (const RfcPacket &packet : packetsIn(data)) {
                // The number matches nothing that was sent: a close packet ends the wait whatever
                // number it has.
                if (packet.type == rfc::Close && acknowledge)
                    rig.inner->incoming += rfc::buildPacket(rfc::Close, 4242, {});
            }
        };
        const qint64 start = rig.clock.now;
        rig.link->closeLink();
        QVERIFY(rig.clock.now - start >= minWait);
        QVERIFY(rig.clock.now - start <= maxWait);
        QCOMPARE(packetsOfType(rig.inner->written, rfc::Close).size(), 1);
        QVERIFY(!rig.link->linkUp());
        QVERIFY(!rig.link->streaming());
        // Only the link is closed; the transport stays open for plain commands.
        QCOMPARE(rig.inner->closeCount, 0);

        // Back to pass-through: a late reply is not for the command layer.
        rig.inner->written.clear();
        rig.inner->incoming = "late";
        QCOMPARE(rig.link->write(frame("Q")), qint64(7));
        QCOMPARE(rig.inner->written, frame("Q"));
        QCOMPARE(rig.link->read(10), QByteArray("late"));
    }

    void closeSendsTheCloseOnlyOverAWorkingTransport_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << true;
        QTest::newRow("transport lost") << false;
    }
    void closeSendsTheCloseOnlyOverAWorkingTransport()
    {
        QFETCH(bool, connected);
        Rig rig;
        if (!connected)
            rig.inner->state = ConnectionStatus::Error;
        rig.link->close();
        QCOMPARE(packetsOfType(rig.inner->written, rfc::Close).size(), connected ? 1 : 0);
        QCOMPARE(rig.inner->closeCount, 1);
        QVERIFY(!rig.link->linkUp());
    }

    // --- Against the simulated ECU ---

    void commandLayerTravelsInPackets()
    {
        SimRig rig;
        TuneCommsService tune(rig.commands.get());
        // Checked before the hello, while the command layer still talks to the ECU directly.
        QVERIFY(tune.usesCrcProtocol(rig.link.get()));
        QVERIFY(rig.bringUp());
        QVERIFY(rig.link->linkUp());
        QVERIFY(rig.sim->fastLinkActive());

        // Removes the hello, which travelled as a plain frame, so that the record holds packets
        // alone.
        rig.sim->received.clear();
        const std::optional<QByteArray> page = tune.readPage(rig.link.get(), rig.definition, 0);
        QVERIFY(page);
        // The page index counts from 0, while the simulator keeps its pages by number, so index 0
        // is page 1.
        QCOMPARE(*page, rig.sim->pages.value(1));
        QCOMPARE(tune.readSignature(rig.link.get()), std::optional<QString>(QStringLiteral("LiveSim 1.0")));
        const QList<RfcPacket> requests = packetsOfType(rig.sim->received, rfc::Request);
        QVERIFY(requests.size() >= 3);
        QCOMPARE(requests.last().payload, QByteArray("S"));
        QVERIFY(rig.link->bytesReceived() > 0);

        // A request longer than the ECU takes is answered here.
        const EcuCommandResult tooLong = rig.commands->sendCommand(QByteArray(127, 'Q'), 0, 500);
        QVERIFY(!tooLong.success);
        QCOMPARE(tooLong.status, quint8(0x84));
        QCOMPARE(rig.commands->sendCommand("Q", 0, 500).data, QByteArray("LiveSim 1.0"));
    }

    void keepaliveAgainstTheSimulator()
    {
        SimRig rig;
        QVERIFY(rig.bringUp());
        rig.sim->received.clear();
        // The same limits as with the scripted transport, 999 ms without and 1000 ms with a
        // keepalive.
        rig.clock.now += 999;
        rig.link->pump(false);
        QVERIFY(rig.sim->received.isEmpty());
        rig.clock.now += 1;
        rig.link->pump(false);
        const QList<RfcPacket> sent = packetsIn(rig.sim->received);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].type, quint8(rfc::Keepalive));
        // The answer is taken in and ignored.
        rig.link->pump(true);
        QCOMPARE(rig.link->bytesAvailable(), qint64(0));
        QVERIFY(!rig.link->streamStalled());
    }

    void streamFromTheSimulator()
    {
        SimRig rig;
        QVERIFY(rig.bringUp());
        const RfcStreamInfo info = rig.link->startStream(500);
        QVERIFY(info.accepted);
        QCOMPARE(info.rateHz, 500);
        QCOMPARE(info.blockSize, 300);
        QCOMPARE(info.chunkSize, 128);
        QCOMPARE(info.maxRateHz, 500);

        QList<RfcStreamFrame> frames;
        // With one read per round, 1500 rounds are 1500 ms, enough for about 750 frames at 500 a
        // second. The limit of 700 below leaves room for the start.
        for (int i = 0; i < 1500; ++i) {
            rig.link->pump(true);
            frames += rig.link->takeStreamFrames();
        }
        QVERIFY(frames.size() >= 700);
        for (int i = 0; i < frames.size(); ++i) {
            QCOMPARE(frames[i].lost, 0);
            // At 500 frames a second they are 2000 microseconds apart, with no drift allowed.
            QCOMPARE(frames[i].timeUs, qint64(i) * 2000);
        }
        QCOMPARE(frames.last().block, rig.sim->outputBlock());
        // Guards the comparison above: had the image never changed, it would pass without a single
        // delta being applied.
        QVERIFY(frames.first().block != frames.last().block);
        QVERIFY(!rig.link->streamStalled());
        QCOMPARE(packetsOfType(rig.sim->received, rfc::KeyFrameWanted).size(), 0);

        // Two seconds without a frame.
        rig.clock.now += 2001;
        QVERIFY(rig.link->streamStalled());
        rig.link->pump(true);
        QVERIFY(!rig.link->streamStalled());
        QVERIFY(!rig.link->takeStreamFrames().isEmpty());

        rig.link->stopStream();
        QCOMPARE(rig.sim->streamRateHz(), 0);
        // Twenty rounds would bring about ten frames if the simulator were still streaming.
        for (int i = 0; i < 20; ++i)
            rig.link->pump(true);
        QVERIFY(rig.link->takeStreamFrames().isEmpty());

        // The close handshake hands the simulator back to plain commands.
        const qint64 start = rig.clock.now;
        rig.link->closeLink();
        // Less than the 300 ms that closeLink() waits when nobody answers, so the simulator must
        // have acknowledged the close.
        QVERIFY(rig.clock.now - start < 300);
        QVERIFY(!rig.link->linkUp());
        QVERIFY(!rig.sim->fastLinkActive());
        QCOMPARE(rig.commands->sendCommand("Q", 0, 500).data, QByteArray("LiveSim 1.0"));
    }
};

// The tests need no windows, so they run on a QCoreApplication and work without a display.
QTEST_GUILESS_MAIN(TstRfcConnection)
#include "tst_rfcconnection.moc"
