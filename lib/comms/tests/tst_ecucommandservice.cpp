#include "FakeClock.h"
#include "ReplyFrames.h"

#include "comms/EcuCommandService.h"
#include "comms/ScriptedEcuConnection.h"

#include <QTest>

using namespace vl::comms;

namespace {

// A scripted link whose every read also reports how much time passed, and
// whose deadlines can be stretched like a slow transport's.
class SlowScriptedConnection : public ScriptedEcuConnection
{
public:
    int timeoutMultiplier() const override { return multiplier; }
    int multiplier = 1;
};

// A link that starts a second command from inside its write, as a nested
// event loop would.
class ReentrantConnection : public ScriptedEcuConnection
{
public:
    qint64 write(const QByteArray &data) override
    {
        if (service && !nested) {
            nested = true;
            nestedResult = service->sendCommand("S", 0, 100);
        }
        return ScriptedEcuConnection::write(data);
    }
    EcuCommandService *service = nullptr;
    bool nested = false;
    EcuCommandResult nestedResult;
};

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class EcuCommandServiceTest : public QObject
{
    Q_OBJECT

private:
    FakeClock m_clock;
    ScriptedEcuConnection m_link;
    EcuCommandService m_service{nullptr, &m_clock};

private slots:
    void init()
    {
        m_clock = FakeClock();
        m_link.close();
        m_link.readBuffer.clear();
        m_link.replies.clear();
        m_link.writes.clear();
        m_link.writeResult = -1;
        m_link.readCount = 0;
        m_link.open();
        m_service.setConnection(&m_link);
    }

    void scaleTimeout_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing") << 0 << 500;
        QTest::newRow("1600 bytes") << 1600 << 500;
        QTest::newRow("1608 bytes") << 1608 << 501;
        QTest::newRow("8000 bytes") << 8000 << 1300;
        QTest::newRow("truncates") << 1615 << 501;
    }

    void scaleTimeout()
    {
        QFETCH(int, bytes);
        QFETCH(int, expected);
        QCOMPARE(EcuCommandService::scaleTimeout(bytes, 300, 500), expected);
    }

    void frameCommand_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("signature query") << QByteArray("S") << hex("0001532060efc3");
        QTest::newRow("empty") << QByteArray() << hex("000000000000");
        QTest::newRow("chunk write") << hex("5700010203") << hex("00055700010203e6ecbdc9");
    }

    void frameCommand()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        QCOMPARE(EcuCommandService::frameCommand(payload), frame);
    }

    void detectsEachReplyConvention_data()
    {
        QTest::addColumn<int>("convention");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<int>("mode");
        QTest::newRow("payload, big-endian") << int(ReplyCrc::Payload) << false << 1;
        QTest::newRow("payload, little-endian") << int(ReplyCrc::Payload) << true << 1;
        QTest::newRow("data, big-endian") << int(ReplyCrc::Data) << false << 2;
        QTest::newRow("data, little-endian") << int(ReplyCrc::Data) << true << 2;
        QTest::newRow("header and payload, big-endian") << int(ReplyCrc::HeaderPayload) << false << 3;
        QTest::newRow("header and payload, little-endian") << int(ReplyCrc::HeaderPayload) << true << 3;
        QTest::newRow("header and data, big-endian") << int(ReplyCrc::HeaderData) << false << 4;
        QTest::newRow("header and data, little-endian") << int(ReplyCrc::HeaderData) << true << 4;
    }

    // The first good reply fixes the convention; later replies are checked
    // against it alone, so a reply in another convention is a mismatch.
    void detectsEachReplyConvention()
    {
        QFETCH(int, convention);
        QFETCH(bool, littleEndian);
        QFETCH(int, mode);
        const auto crc = ReplyCrc(convention);
        m_link.replies << replyFrame(0, "Data1", crc, littleEndian) << replyFrame(0, "Data2", crc, littleEndian)
                       << replyFrame(0, "Data3", crc, littleEndian);
        for (const char *expected : {"Data1", "Data2", "Data3"}) {
            const EcuCommandResult result = m_service.sendCommand("1", 5, 200);
            QVERIFY2(result.success, qPrintable(result.errorMessage));
            QCOMPARE(result.data, QByteArray(expected));
            QVERIFY(result.errorMessage.isNull());
        }
        QCOMPARE(m_service.crcMode(), mode);
        QCOMPARE(m_service.crcLittleEndian(), littleEndian);

        if (mode != 1 || littleEndian) {
            m_link.replies << replyFrame(0, "Data4");
            const EcuCommandResult other = m_service.sendCommand("1", 5, 200);
            QVERIFY(!other.success);
            QCOMPARE(other.status, quint8(0x82));
            QCOMPARE(other.errorMessage, QStringLiteral("CRC mismatch"));
        }
    }

    void rebindingRestartsDetection()
    {
        m_link.replies << replyFrame(0, "abc", ReplyCrc::HeaderData, true);
        QVERIFY(m_service.sendCommand("1", 0, 200).success);
        QCOMPARE(m_service.crcMode(), 4);
        m_service.setConnection(&m_link);
        QCOMPARE(m_service.crcMode(), 0);
        QCOMPARE(m_service.crcLittleEndian(), false);
        m_link.replies << replyFrame(0, "abc");
        QVERIFY(m_service.sendCommand("1", 0, 200).success);
        QCOMPARE(m_service.crcMode(), 1);
    }

    // Status bytes 0x00, 0x04 and 0x83 succeed; the others fail with the
    // protocol's name for them and keep the status.
    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok") << 0x00 << true << QString();
        QTest::newRow("burn acknowledged") << 0x04 << true << QString();
        QTest::newRow("unknown command") << 0x83 << true << QString();
        QTest::newRow("underrun") << 0x80 << false << "TS_RESPONSE_UNDERRUN";
        QTest::newRow("overrun") << 0x81 << false << "TS_RESPONSE_OVERRUN";
        QTest::newRow("crc failure") << 0x82 << false << "TS_RESPONSE_CRC_FAILURE";
        QTest::newRow("out of range") << 0x84 << false << "TS_RESPONSE_OUT_OF_RANGE";
        QTest::newRow("framing error") << 0x8D << false << "TS_RESPONSE_FRAMING_ERROR";
        QTest::newRow("other") << 0x85 << false << "Unknown error 0x85";
        QTest::newRow("other with letters") << 0xAB << false << "Unknown error 0xAB";
    }

    void statuses()
    {
        QFETCH(int, status);
        QFETCH(bool, success);
        QFETCH(QString, message);
        m_link.replies << replyFrame(quint8(status), "xy");
        const EcuCommandResult result = m_service.sendCommand("q", 0, 200);
        QCOMPARE(result.success, success);
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.errorMessage, message);
        QCOMPARE(result.errorMessage.isNull(), success);
        QCOMPARE(result.data, success ? QByteArray("xy") : QByteArray());
    }

    // Failures of the reply, each with its message, status 0xFF, and the
    // input drained afterwards.
    void replyFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        const QByteArray good = replyFrame(0, "Test");
        QByteArray garbage = good;
        garbage[garbage.size() - 1] = char(~garbage.back());
        QTest::newRow("no reply") << QByteArray() << 1000 << "Response timeout after 1000ms" << 0xFF;
        QTest::newRow("half a header") << hex("00") << 50 << "Response timeout after 50ms" << 0xFF;
        QTest::newRow("too few body bytes") << hex("00090102030405") << 50 << "Response timeout after 50ms" << 0xFF;
        QTest::newRow("length 0") << hex("0000") << 200 << "Invalid payload size: 0" << 0xFF;
        QTest::newRow("length 40000") << hex("9c40") << 200 << "Invalid payload size: 40000" << 0xFF;
        QTest::newRow("length 65535") << hex("ffff") << 200 << "Invalid payload size: 65535" << 0xFF;
        QTest::newRow("garbage crc") << garbage << 200 << "CRC mismatch" << 0x82;
    }

    void replyFailures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, timeoutMs);
        QFETCH(QString, message);
        QFETCH(int, status);
        if (!reply.isEmpty())
            m_link.replies << reply;
        const EcuCommandResult result = m_service.sendCommand("q", 0, timeoutMs);
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage, message);
        QCOMPARE(int(result.status), status);
        QVERIFY(result.data.isEmpty());
        QCOMPARE(m_link.bytesAvailable(), 0);
        QCOMPARE(m_service.crcMode(), 0);
        QVERIFY(!m_service.isBusy());
    }

    // The deadline is the timeout times the link's multiplier; the message
    // quotes the timeout as given.
    void timeoutScalesWithMultiplier()
    {
        SlowScriptedConnection slow;
        slow.multiplier = 8;
        slow.open();
        m_service.setConnection(&slow);
        const EcuCommandResult result = m_service.sendCommand("q", 0, 1000);
        QCOMPARE(result.errorMessage, QStringLiteral("Response timeout after 1000ms"));
        QVERIFY(m_clock.now >= 8000);
        QVERIFY(m_clock.now < 8200);
    }

    void purgesStaleInputBeforeSending()
    {
        m_link.readBuffer = hex("aabbcc");
        m_link.replies << replyFrame(0, "Ok!");
        const EcuCommandResult result = m_service.sendCommand("S", 3, 200);
        QVERIFY(result.success);
        QCOMPARE(result.data, QByteArray("Ok!"));
        QCOMPARE(m_link.writes, QList<QByteArray>{EcuCommandService::frameCommand("S")});
    }

    // A link that keeps sending is not read forever before a request.
    void purgeStopsAfterLimit()
    {
        m_link.readBuffer = QByteArray(100000, 'x');
        m_service.sendCommand("S", 0, 10);
        QVERIFY(m_link.readCount < 40);
    }

    void refusedRequests()
    {
        EcuCommandService unbound(nullptr, &m_clock);
        EcuCommandResult result = unbound.sendFramed(hex("01"), 0, 100);
        QCOMPARE(result.errorMessage, QStringLiteral("Not connected"));
        QCOMPARE(result.status, quint8(0xFF));

        m_link.close();
        result = m_service.sendCommand("S", 0, 100);
        QCOMPARE(result.errorMessage, QStringLiteral("Not connected"));
        QVERIFY(m_link.writes.isEmpty());
        m_link.open();

        m_link.writeResult = 3;
        result = m_service.sendFramed(EcuCommandService::frameCommand("S"), 0, 100);
        QCOMPARE(result.errorMessage, QStringLiteral("Command write failed"));
        QCOMPARE(result.status, quint8(0xFF));
        QCOMPARE(m_link.writes.size(), 1);
        QCOMPARE(m_clock.slept, 0); // no drain after an unwritten request
    }

    void nestedRequestIsRefusedAtOnce()
    {
        ReentrantConnection link;
        link.open();
        link.service = &m_service;
        m_service.setConnection(&link);
        link.replies << replyFrame(0, "outer");
        const EcuCommandResult outer = m_service.sendCommand("1", 0, 200);
        QVERIFY(outer.success);
        QCOMPARE(link.nestedResult.errorMessage, QStringLiteral("Command lock timeout"));
        QCOMPARE(link.nestedResult.status, quint8(0xFF));
        QVERIFY(!m_service.isBusy());
    }

    void overlongPayloadIsRefused()
    {
        const EcuCommandResult result = m_service.sendCommand(QByteArray(65536, 'x'), 0, 100);
        QVERIFY(!result.success);
        QCOMPARE(result.status, quint8(0xFF));
        QVERIFY(m_link.writes.isEmpty());
    }

    void sendToBuffer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("returned");
        QTest::addColumn<QByteArray>("dest");
        const QByteArray eight = hex("0102030405060708");
        QTest::newRow("clamped to maxLength") << replyFrame(0, eight) << 2 << 4 << 4
                                              << hex("00000102030400000000000000000000");
        QTest::newRow("all data") << replyFrame(4, eight) << 0 << 16 << 8
                                  << hex("01020304050607080000000000000000");
        QTest::newRow("clamped to destination") << replyFrame(0, eight) << 12 << 8 << 4
                                                << hex("00000000000000000000000001020304");
        QTest::newRow("no data") << replyFrame(0, {}) << 0 << 4 << 0 << QByteArray(16, '\0');
        QTest::newRow("unknown command") << replyFrame(0x83, {}) << 2 << 4 << -1 << QByteArray(16, '\0');
        QTest::newRow("error status") << replyFrame(0x80, eight) << 2 << 4 << -1 << QByteArray(16, '\0');
        QTest::newRow("timeout") << QByteArray() << 2 << 4 << -1 << QByteArray(16, '\0');
        QTest::newRow("offset outside") << replyFrame(0, eight) << 20 << 4 << 0 << QByteArray(16, '\0');
    }

    void sendToBuffer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, offset);
        QFETCH(int, maxLength);
        QFETCH(int, returned);
        QFETCH(QByteArray, dest);
        if (!reply.isEmpty())
            m_link.replies << reply;
        QByteArray out(16, '\0');
        QCOMPARE(m_service.sendToBuffer(EcuCommandService::frameCommand("r"), out, offset, maxLength, 50), returned);
        QCOMPARE(out, dest);
        QCOMPARE(m_link.bytesAvailable(), 0);
    }

    void sendWithoutResponseWritesOneFrame()
    {
        m_link.replies << replyFrame(0, "late");
        m_service.sendWithoutResponse("b");
        QCOMPARE(m_link.writes, QList<QByteArray>{EcuCommandService::frameCommand("b")});
        QCOMPARE(m_link.readCount, 0);
        QCOMPARE(m_clock.now, 0);
    }

    void drainInput()
    {
        m_link.readBuffer = QByteArray(5000, 'x');
        m_service.drainInput();
        QCOMPARE(m_link.bytesAvailable(), 0);
        QCOMPARE(m_clock.now, 0);
    }

    void textCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("hasAnswer");
        QTest::newRow("line") << "help" << QByteArray("hello world\n") << QByteArray("help\n") << "hello world" << true;
        QTest::newRow("prompt") << "x" << QByteArray("ok\r\n> ") << QByteArray("x\n") << "ok\r\n> " << true;
        QTest::newRow("silent") << "help" << QByteArray() << QByteArray("help\n") << QString() << false;
        QTest::newRow("only line ends") << "a" << QByteArray("\r\n\0\n", 4) << QByteArray("a\n") << QString() << false;
        QTest::newRow("non-ascii") << QString::fromUtf8("t\u00e9st") << QByteArray("caf\xe9\n")
                                   << QByteArray("t?st\n") << "caf?" << true;
    }

    void textCommand()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, sent);
        QFETCH(QString, expected);
        QFETCH(bool, hasAnswer);
        if (!answer.isEmpty())
            m_link.replies << answer;
        const std::optional<QString> result = m_service.sendTextCommand(text, 200);
        QCOMPARE(m_link.writes, QList<QByteArray>{sent});
        QCOMPARE(result.has_value(), hasAnswer);
        if (hasAnswer)
            QCOMPARE(*result, expected);
    }

    void resynchronize()
    {
        m_link.replies << QByteArray("AB");
        QVERIFY(m_service.resynchronize());
        QCOMPARE(m_link.writes, QList<QByteArray>{QByteArray("F")});
        QCOMPARE(m_link.bytesAvailable(), 0);

        m_link.writes.clear();
        const qint64 before = m_clock.now;
        QVERIFY(!m_service.resynchronize());
        QCOMPARE(m_link.writes, QList<QByteArray>{QByteArray("F")});
        QVERIFY(m_clock.now - before >= 2000);

        m_link.writeResult = 0;
        QVERIFY(!m_service.resynchronize());
        QVERIFY(!m_service.isBusy());
    }

    void probeCanDevice_data()
    {
        QTest::addColumn<int>("canId");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << 3 << replyFrame(0, QByteArray("ECU1\0\0\0", 7)) << "ECU1";
        QTest::newRow("padded") << 0 << replyFrame(0, QByteArray("  Gauge 2 \0x", 12)) << "Gauge 2";
        QTest::newRow("too short") << 1 << replyFrame(0, "ab") << QString();
        QTest::newRow("control byte") << 1 << replyFrame(0, "EC\x01U1") << QString();
        QTest::newRow("failed") << 1 << replyFrame(0x84, "ECU1") << QString();
    }

    void probeCanDevice()
    {
        QFETCH(int, canId);
        QFETCH(QByteArray, reply);
        QFETCH(QString, name);
        m_link.replies << reply;
        const std::optional<QString> result = m_service.probeCanDevice(canId, 300);
        QCOMPARE(result.value_or(QString()), name);
        QByteArray payload = hex("72000F00000014");
        payload[1] = char(canId);
        QCOMPARE(m_link.writes, QList<QByteArray>{EcuCommandService::frameCommand(payload)});
    }

    void probeBeyondLastIdSendsNothing()
    {
        QVERIFY(!m_service.probeCanDevice(15, 300).has_value());
        QVERIFY(m_link.writes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(EcuCommandServiceTest)
#include "tst_ecucommandservice.moc"
