// Frames, the endpoint on a local socket pair, and the read-reply bodies.

#include "plugins/Endpoint.h"
#include "plugins/Frame.h"
#include "plugins/ReadReply.h"
#include "plugins/WorkerServerName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vl::plugins;

namespace {

// Builds a frame by hand instead of calling encodeFrame, so the tests can send payloads that no
// QJsonObject can produce. The length comes first as four bytes, lowest byte first, and counts the
// payload alone: "{}" becomes 02 00 00 00 7B 7D.
QByteArray rawFrame(const QByteArray &payload)
{
    const quint32 n = quint32(payload.size());
    QByteArray frame;
    frame.append(char(n & 0xFF)).append(char(n >> 8 & 0xFF)).append(char(n >> 16 & 0xFF)).append(char(n >> 24));
    return frame + payload;
}

// The same header with no payload behind it, to see how the decoder judges a length by itself.
// 65536 becomes 00 00 01 00.
QByteArray lengthOnly(quint32 n)
{
    QByteArray bytes;
    bytes.append(char(n & 0xFF)).append(char(n >> 8 & 0xFF)).append(char(n >> 16 & 0xFF)).append(char(n >> 24));
    return bytes;
}

// A connected pair of local sockets with an endpoint on the receiving side.
struct SocketPair {
    // Members are destroyed from the bottom up, so both endpoints go before the sockets they were
    // given. The accepted socket is a child of the server and is freed with it.
    QLocalServer server;
    QLocalSocket client;
    QLocalSocket *peer = nullptr;
    std::unique_ptr<Endpoint> receiver;
    std::unique_ptr<Endpoint> sender;
    // Both endpoints and envelope() share this text; an envelope with another session is refused.
    QString session = QStringLiteral("00000000-0000-0000-0000-000000000001");

    // The server must listen before the client connects, and the connection must be pending before
    // it can be taken. The random UUID keeps runs at the same time from meeting on one name.
    SocketPair()
    {
        // Where the program's worker server would listen: it fits a socket
        // under any TMPDIR.
        server.listen(vl::plugins::workerServerName(QStringLiteral("wire-test-")
                                                    + QUuid::createUuid().toString(QUuid::WithoutBraces)));
        client.connectToServer(server.fullServerName());
        server.waitForNewConnection(3000);
        peer = server.nextPendingConnection();
        receiver = std::make_unique<Endpoint>(peer, session);
        sender = std::make_unique<Endpoint>(&client, session);
    }

    // A valid envelope has exactly these seven members. The number goes in as a double because
    // QJsonValue has no constructor for quint32, and a double holds each 32-bit value exactly.
    QJsonObject envelope(quint32 seq, const QString &type = "ping") const
    {
        return {{"wire", 1}, {"session", session}, {"seq", double(seq)}, {"request", 0},
                {"generation", 0}, {"type", type},  {"body", QJsonObject{}}};
    }

    // Goes straight to the socket, past the sender endpoint, so a test chooses the sequence
    // numbers and may break the envelope.
    void write(const QByteArray &bytes)
    {
        client.write(bytes);
        client.flush();
    }
};

} // namespace

class TestPluginWire : public QObject
{
    Q_OBJECT

private slots:
    void frameLengthEdges();
    void splitFramesAreJoined();
    // Qt Test runs the slot with the _data suffix first and then the test once for each row it
    // added.
    void badFrameDropsWholeChunk_data();
    void badFrameDropsWholeChunk();
    void batchLimit();
    void encodeLimit();
    void endpointRoundTrip();
    void endpointRefusesBrokenEnvelopes_data();
    void endpointRefusesBrokenEnvelopes();
    void endpointReceiveWindow();
    void endpointSendLimit();
    void sendOnUnconnectedSocketKeepsEndpoint();
    void readReplySkeleton();
    void readItemValues();
    void handles_data();
    void handles();
};

void TestPluginWire::frameLengthEdges()
{
    QList<QJsonObject> out;
    QString error;
    FrameDecoder largest;
    // The largest length is accepted while its payload is still to come: an unfinished frame is
    // not an error.
    QVERIFY(largest.feed(lengthOnly(65536), &out, &error));
    FrameDecoder tooLarge;
    QVERIFY(!tooLarge.feed(lengthOnly(65537), &out, &error));
    QCOMPARE(error, QStringLiteral("Frame length exceeds limit"));
    // A decoder that has refused input stays closed, which is why each case here starts with a new
    // one.
    QVERIFY(!tooLarge.feed("x", &out, &error));
    QCOMPARE(error, QStringLiteral("Decoder is closed"));
    FrameDecoder zero;
    // Zero shares the error of a length that is too large, so a payload has 1 to 65536 bytes.
    QVERIFY(!zero.feed(lengthOnly(0), &out, &error));
    QCOMPARE(error, QStringLiteral("Frame length exceeds limit"));
    FrameDecoder big;
    // 65541 is one byte more than the largest whole frame, 4 + 65536. The first four 'x' would
    // also make too large a length, so this error shows that the chunk size is judged first.
    QVERIFY(!big.feed(QByteArray(65541, 'x'), &out, &error));
    QCOMPARE(error, QStringLiteral("Input chunk exceeds limit"));
}

void TestPluginWire::splitFramesAreJoined()
{
    const QByteArray stream = rawFrame("{\"a\":1}") + rawFrame("{\"b\":2}");
    FrameDecoder decoder;
    QList<QJsonObject> out;
    QString error;
    // Two frames of 4 + 7 bytes make 22 calls. Headers and payloads are both cut, and the calls
    // that complete no frame still return true. Objects are added to the list, so both are there
    // at the end.
    for (char byte : stream)
        QVERIFY(decoder.feed(QByteArray(1, byte), &out, &error));
    QCOMPARE(out.size(), 2);
    QCOMPARE(out[0].value("a").toInt(), 1);
    QCOMPARE(out[1].value("b").toInt(), 2);
}

void TestPluginWire::badFrameDropsWholeChunk_data()
{
    QTest::addColumn<QByteArray>("middle");
    QTest::addColumn<QString>("error");
    // C0 80 is an overlong form of NUL, which UTF-8 forbids.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xC0\x80\"}") << "Invalid UTF-8";
    // The length is given because the constructor would otherwise stop at the NUL. The decoder
    // reports a raw NUL under the UTF-8 error.
    QTest::newRow("raw NUL") << QByteArray("{\"a\":\"\0\"}", 9) << "Invalid UTF-8";
    QTest::newRow("array") << QByteArray("[1]") << "Invalid JSON object";
    QTest::newRow("not JSON") << QByteArray("{") << "Invalid JSON object";
}

void TestPluginWire::badFrameDropsWholeChunk()
{
    QFETCH(QByteArray, middle);
    QFETCH(QString, error);
    FrameDecoder decoder;
    QList<QJsonObject> out;
    QString message;
    // The first frame is good, yet it is not handed out either: a chunk is delivered whole or not
    // at all.
    QVERIFY(!decoder.feed(rawFrame("{}") + rawFrame(middle) + rawFrame("{}"), &out, &message));
    QVERIFY(out.isEmpty());
    QCOMPARE(message, error);
}

void TestPluginWire::batchLimit()
{
    // 200 frames of 6 bytes are just 1200 bytes, so the size limits play no part and the count
    // alone decides.
    QByteArray two00;
    for (int i = 0; i < 200; ++i)
        two00 += rawFrame("{}");
    FrameDecoder decoder;
    QList<QJsonObject> out;
    QString error;
    QVERIFY(decoder.feed(two00, &out, &error));
    QCOMPARE(out.size(), 200);
    FrameDecoder over;
    out.clear();
    // One message more fails the call, and the 200 good ones before it are withheld too.
    QVERIFY(!over.feed(two00 + rawFrame("{}"), &out, &error));
    QCOMPARE(error, QStringLiteral("Message batch exceeds limit"));
    QVERIFY(out.isEmpty());
}

void TestPluginWire::encodeLimit()
{
    // {"t":"..."} is 8 bytes around the text.
    QJsonObject exact{{"t", QString(65536 - 8, 'x')}};
    // 65536 bytes of payload and the 4-byte header.
    QCOMPARE(encodeFrame(exact).size(), 65540);
    // One more character makes the payload 65537 bytes, and encodeFrame reports that by returning
    // an empty array.
    QJsonObject over{{"t", QString(65536 - 7, 'x')}};
    QVERIFY(encodeFrame(over).isEmpty());
}

void TestPluginWire::endpointRoundTrip()
{
    SocketPair pair;
    QSignalSpy messages(pair.receiver.get(), &Endpoint::message);
    QVERIFY(pair.sender->send("hello", {{"token", "t"}}, 0));
    QVERIFY(pair.sender->send("ping", {}, 7));
    // Delivery needs the event loop, which this macro runs while it waits. In the signal, argument
    // 0 is the type and argument 2 the request number.
    QTRY_COMPARE(messages.size(), 2);
    QCOMPARE(messages[0][0].toString(), QStringLiteral("hello"));
    QCOMPARE(messages[1][2].toUInt(), 7u);
}

void TestPluginWire::endpointRefusesBrokenEnvelopes_data()
{
    // Each row changes one member of the second envelope, whose own sequence number is 2. Thus 1
    // repeats and 3 skips.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("eighth member") << "extra" << QJsonValue(1);
    QTest::newRow("wire 2") << "wire" << QJsonValue(2);
    QTest::newRow("generation 1") << "generation" << QJsonValue(1);
    QTest::newRow("seq repeats") << "seq" << QJsonValue(1);
    QTest::newRow("seq skips") << "seq" << QJsonValue(3);
    // A request is a whole number from 0 to 4294967295; these three rows lie below, just above and
    // between the allowed values.
    QTest::newRow("request -1") << "request" << QJsonValue(-1);
    QTest::newRow("request 2^32") << "request" << QJsonValue(4294967296.0);
    QTest::newRow("request 1.5") << "request" << QJsonValue(1.5);
    QTest::newRow("type number") << "type" << QJsonValue(3);
    QTest::newRow("body array") << "body" << QJsonValue(QJsonArray{});
    QTest::newRow("other session") << "session" << QJsonValue("00000000-0000-0000-0000-000000000002");
}

void TestPluginWire::endpointRefusesBrokenEnvelopes()
{
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    SocketPair pair;
    QSignalSpy messages(pair.receiver.get(), &Endpoint::message);
    QSignalSpy failed(pair.receiver.get(), &Endpoint::failed);
    QJsonObject second = pair.envelope(2);
    second.insert(member, value);
    // The third envelope is valid by itself and shows that nothing is delivered after the failure,
    // while the first one still is. Envelopes are judged one by one, unlike the frames of a chunk.
    pair.write(encodeFrame(pair.envelope(1)) + encodeFrame(second) + encodeFrame(pair.envelope(3)));
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), QStringLiteral("Invalid envelope, stale session, sequence, or rate limit"));
    QCOMPARE(messages.size(), 1);
    // A failure on receiving closes the endpoint for sending too.
    QVERIFY(!pair.receiver->send("pong", {}, 1));
}

void TestPluginWire::endpointReceiveWindow()
{
    SocketPair pair;
    QSignalSpy messages(pair.receiver.get(), &Endpoint::message);
    QSignalSpy failed(pair.receiver.get(), &Endpoint::failed);
    QByteArray bytes;
    for (quint32 seq = 1; seq <= 200; ++seq)
        bytes += encodeFrame(pair.envelope(seq));
    pair.write(bytes);
    QTRY_COMPARE(messages.size(), 200);
    // The sequence number is the right next one, so a refusal can come from the rate limit alone.
    pair.write(encodeFrame(pair.envelope(201)));
    // Either the window still holds its 200 (failure) or the tick reset it;
    // wait past a tick only when it passed.
    QTRY_VERIFY(failed.size() == 1 || messages.size() == 201);
    if (failed.size() == 1)
        QCOMPARE(failed[0][0].toString(), QStringLiteral("Invalid envelope, stale session, sequence, or rate limit"));
}

void TestPluginWire::endpointSendLimit()
{
    SocketPair pair;
    QSignalSpy failed(pair.sender.get(), &Endpoint::failed);
    // The envelope's own members take the rest of the 65536 bytes.
    const QJsonObject probe = pair.envelope(1, "x");
    QJsonObject envelope = probe;
    envelope.insert("body", QJsonObject{{"t", QString()}});
    // Measured with an empty text in place, so the quotes and key around it are counted. Adding
    // 65536 - overhead letters, one byte each, fills the payload exactly. Sequence numbers 1 and 2
    // both take one digit, so the second send is exactly one byte over.
    const qsizetype overhead = QJsonDocument(envelope).toJson(QJsonDocument::Compact).size();
    QVERIFY(pair.sender->send("x", {{"t", QString(65536 - overhead, 'a')}}, 0));
    QVERIFY(!pair.sender->send("x", {{"t", QString(65536 - overhead + 1, 'a')}}, 0));
    // The failure is signalled inside send, so there is nothing to wait for.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), QStringLiteral("Outgoing queue limit"));
}

void TestPluginWire::sendOnUnconnectedSocketKeepsEndpoint()
{
    QLocalSocket socket;
    Endpoint endpoint(&socket, "s");
    QSignalSpy failed(&endpoint, &Endpoint::failed);
    // A missing connection makes send return false without failing the endpoint, unlike a message
    // that is too large.
    QVERIFY(!endpoint.send("ping", {}, 1));
    QVERIFY(failed.isEmpty());
    QVERIFY(!endpoint.hasFailed());
}

void TestPluginWire::readReplySkeleton()
{
    const QJsonObject reply = readReply(0);
    // Compared byte for byte. QJsonObject keeps its keys sorted, which fixes the order, and the
    // 64-bit generation is text while the other numbers are plain.
    QCOMPARE(QJsonDocument(reply).toJson(QJsonDocument::Compact),
             QByteArray("{\"code\":0,\"event\":0,\"flags\":0,\"gaps\":0,\"generation\":\"0\",\"handle\":{},\"items\":[],"
                        "\"offset\":0,\"schema\":0,\"text\":\"\",\"total\":0}"));
}

void TestPluginWire::readItemValues()
{
    // JSON can write neither NaN nor infinity, so both read back as 0.
    QCOMPARE(readItem("a", "b", "c", 1, 0, NAN, 0).value("value").toDouble(), 0.0);
    QCOMPARE(readItem("a", "b", "c", 1, 0, INFINITY, 0).value("value").toDouble(), 0.0);
    // As a JSON number this would be rounded to 18446744073709551616, because a double is exact
    // just up to 2^53; text keeps each digit.
    QCOMPARE(readItem("a", "b", "c", std::numeric_limits<quint64>::max(), 0, 1, 0).value("sequence").toString(),
             QStringLiteral("18446744073709551615"));
}

void TestPluginWire::handles_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("valid");
    const QJsonObject good{{"session", "18446744073709551615"}, {"project", "0"}, {"slot", 1}, {"generation", 1},
                           {"kind", 5}};
    QTest::newRow("canonical") << good << true;
    QJsonObject o = good;
    o.insert("slot", 1.5);
    QTest::newRow("fractional slot") << o << false;
    o = good;
    // A lenient parser would read "01" and "+1" as 1, giving one handle several spellings. Just
    // the canonical one is accepted.
    o.insert("session", "01");
    QTest::newRow("leading zero") << o << false;
    o = good;
    o.insert("session", "+1");
    QTest::newRow("sign") << o << false;
    o = good;
    o.insert("project", 0);
    QTest::newRow("project as number") << o << false;
    o = good;
    o.insert("extra", 0);
    QTest::newRow("sixth key") << o << false;
}

void TestPluginWire::handles()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, valid);
    // There is no error result: a refused object gives a handle of zeros.
    const vl_handle handle = handleFromJson(object);
    if (valid) {
        QCOMPARE(handle.session, std::numeric_limits<quint64>::max());
        QCOMPARE(handleToJson(handle), object);
    } else {
        // The OR is zero just when the five fields are, so no part of a refused object gets
        // through.
        QCOMPARE(handle.session | handle.project | handle.slot | handle.generation | handle.kind, 0u);
    }
}

// Gives the tests a QCoreApplication, whose event loop the sockets need, without a display.
QTEST_GUILESS_MAIN(TestPluginWire)
#include "tst_pluginwire.moc"
