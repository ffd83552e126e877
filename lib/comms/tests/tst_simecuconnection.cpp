/*
 * Drives a simulated ECU through its connection interface and compares the raw bytes it sends
 * back. A test builds a definition in memory, hands its address to a SimEcuConnection and opens
 * it. Requests then mostly go through exchange(), which can write and read in one go because the
 * answer is queued by the time write() returns. Framed requests come back as a framed status byte
 * plus data, plain ones as bare data. The logger tests run the simulator on a fake clock that they
 * advance by hand, so no real waiting is involved.
 */
#include "FakeClock.h"
#include "TestDefinition.h"

#include "comms/EcuCommandService.h"
#include "comms/SimEcuConnection.h"
#include "comms/TuneCommsService.h"

#include "base/Crc32.h"
#include "toothlog/SyntheticStreams.h"

#include <QSignalSpy>
#include <QTest>

using namespace vl::comms;

namespace {

// A frame adds two bytes before the payload and four after it, so a 7 byte request becomes 13
// bytes on the wire.
QByteArray frame(const QByteArray &payload)
{
    return EcuCommandService::frameCommand(payload);
}

// The framed answer the simulator gives: status and data in a plain frame.
QByteArray answer(quint8 status, const QByteArray &data = {})
{
    return frame(char(status) + data);
}

// The small sizes matter to the tests: page 1 has 64 bytes, page 2 has 32 and the output block 8,
// so growth, padding and reads past the end can be reached with short requests.
vl::ini::IniFile simDefinition(const QString &endianness = QStringLiteral("little"))
{
    TestDefinitionShape shape;
    shape.endianness = endianness;
    shape.pageSizes = {64, 32};
    shape.crc32CheckCommand = QStringLiteral("d%2i");
    shape.signature = QStringLiteral("SimSig 1.0");
    vl::ini::IniFile definition = testDefinition(shape);
    definition.QueryCommand = QStringLiteral("Q");
    definition.OchGetCommand = QStringLiteral("r\\$tsCanId\\x30%2o%2c");
    definition.OchBlockSize = 8;
    vl::ini::IniField ready;
    ready.Name = QStringLiteral("toothLogReady");
    ready.Type = vl::ini::IniFieldKind::Bits;
    ready.DataType = QStringLiteral("U16");
    // Offset 2 and bit 11 of a little-endian U16 mean bit 3 of byte 3 in the output block, which
    // is the 0x08 mask that logger() looks at.
    ready.Offset = 2;
    ready.BitStart = 11;
    ready.BitEnd = 11;
    definition.OutputChannels.insertOrAssign(ready.Name, ready);
    return definition;
}

} // namespace

class SimEcuConnectionTest : public QObject
{
    Q_OBJECT

private:
    FakeClock m_clock;

    // Takes everything that is queued, up to 1 MiB, so an answer left over from an earlier write
    // would show up in front of this one.
    QByteArray exchange(SimEcuConnection &sim, const QByteArray &request)
    {
        sim.write(request);
        return sim.read(1 << 20);
    }

private slots:
    // Runs before each test function. The object is assigned in place, so its address stays the
    // same and time starts afresh for the next simulator.
    void init() { m_clock = FakeClock(); }

    void identity()
    {
        const vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        QCOMPARE(sim.connectionId(), QStringLiteral("SIM:demo"));
        QCOMPARE(sim.displayName(), QStringLiteral("Simulated ECU (demo)"));
        QCOMPARE(sim.status(), ConnectionStatus::Disconnected);
        // A connection that is not open accepts no bytes and reports 0 written.
        QCOMPARE(sim.write("F"), 0);
        QSignalSpy status(&sim, &EcuConnection::statusChanged);
        QVERIFY(sim.open());
        QVERIFY(sim.open());
        // Both changes come from the first open(); opening an open connection succeeds without
        // another signal.
        QCOMPARE(status.size(), 2);
        QCOMPARE(sim.pages.value(1).size(), 64);
        QCOMPARE(sim.pages.value(2).size(), 32);
        QCOMPARE(sim.outputBlock().size(), 8);
        // One pattern of kind 'o' comes first; with two pages the expected total is 1 + 2 * 4 = 9.
        QCOMPARE(sim.patterns().size(), 1 + 2 * 4);
        QCOMPARE(sim.patterns().first().kind, 'o');
    }

    void pagesAreCompleted()
    {
        const vl::ini::IniFile definition = simDefinition();
        PageImages pages;
        pages.insert(1, "abc");
        pages.insert(2, QByteArray(40, 'x')); // longer than declared: kept
        SimEcuConnection sim(&definition, pages);
        // The constructor does the padding, as open() is not called here: 3 given bytes plus 61
        // zeros make the declared 64.
        QCOMPARE(sim.pages.value(1), QByteArray("abc") + QByteArray(61, '\0'));
        QCOMPARE(sim.pages.value(2).size(), 40);
    }

    void pageRead_data()
    {
        QTest::addColumn<QString>("endianness");
        QTest::addColumn<QByteArray>("request");
        // The bytes are 'R', page identifier 00 01, a two byte offset and a two byte count. Only
        // the offset and count follow the definition's byte order: a count of 8 is 08 00 in
        // little-endian and 00 08 in big-endian, while the identifier stays 00 01 in both rows.
        QTest::newRow("little") << "little" << QByteArray::fromHex("52000100000800");
        QTest::newRow("big") << "big" << QByteArray::fromHex("52000100000008");
    }

    void pageRead()
    {
        QFETCH(QString, endianness);
        QFETCH(QByteArray, request);
        const vl::ini::IniFile definition = simDefinition(endianness);
        PageImages pages;
        pages.insert(1, pattern(64, 1));
        SimEcuConnection sim(&definition, pages);
        sim.open();
        QSignalSpy received(&sim, &EcuConnection::dataReceived);
        QCOMPARE(exchange(sim, frame(request)), answer(0, pattern(8, 1)));
        // One request gives one dataReceived signal, however many bytes the answer has.
        QCOMPARE(received.size(), 1);
    }

    void chunkWriteGrowsPage()
    {
        const vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        const QByteArray data = pattern(80, 9);
        // Writes 80 bytes at offset 0 of a page declared with 64. The count goes low byte first,
        // hence 80 and then 0.
        QByteArray write = QByteArray::fromHex("4300010000") + char(80) + char(0) + data;
        QCOMPARE(exchange(sim, frame(write)), answer(0x04));
        QCOMPARE(sim.pages.value(1), data);
        // Offset 0x48 is 72, so these are the last 8 of the 80 bytes and lie wholly beyond the
        // declared size.
        QCOMPARE(exchange(sim, frame(QByteArray::fromHex("52000148000800"))), answer(0, data.mid(72, 8)));
        // Reads past the end give what exists.
        QCOMPARE(exchange(sim, frame(QByteArray::fromHex("52000160000800"))), answer(0));
    }

    void oversizedGrowthIsRefused()
    {
        const vl::ini::IniFile definition = simDefinition();
        TestDefinitionShape shape;
        // A four byte offset is needed to ask for a position that two bytes could not express.
        shape.pageChunkWrite = QStringLiteral("C%2i%4o%2c%v");
        const vl::ini::IniFile wide = testDefinition(shape);
        SimEcuConnection sim(&wide, {});
        sim.open();
        // Read low byte first, the offset is 0x10000000 (268435456) and the count is 1. Growing
        // the page that far is refused with status 0x84, and the page keeps its 256 bytes.
        const QByteArray write = QByteArray::fromHex("43000100000010") + QByteArray::fromHex("0100") + "x";
        QCOMPARE(exchange(sim, frame(write)), answer(0x84));
        QCOMPARE(sim.pages.value(1).size(), 256);
    }

    void queries()
    {
        vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        // The same query has two forms: plain, the answer is bare text; framed, it gets a status
        // byte and a frame of its own.
        QCOMPARE(exchange(sim, "F"), QByteArray("001"));
        QCOMPARE(exchange(sim, frame("F")), answer(0, "001"));
        QCOMPARE(exchange(sim, frame("Q")), answer(0, "SimSig 1.0"));
        QCOMPARE(exchange(sim, "S"), QByteArray("SimSig 1.0"));
        QCOMPARE(exchange(sim, frame("V")), answer(0, "Velmora Simulated ECU 1.0"));
        QCOMPARE(exchange(sim, frame("e")), answer(0, "0"));
        // An unknown command in a valid frame is answered with status 0x83, whereas unknown plain
        // bytes get silence.
        QCOMPARE(exchange(sim, frame("Z")), answer(0x83));
        QCOMPARE(exchange(sim, "Fxyz"), QByteArray()); // unknown unframed: no answer
        QCOMPARE(exchange(sim, frame("URFC\x01")), answer(0x83));

        EcuCommandService commands(&sim, &m_clock);
        TuneCommsService service(&commands);
        QVERIFY(!service.readConfigError(&sim, definition).has_value());
        QCOMPARE(service.readVersionInfo(&sim, definition), QStringLiteral("Velmora Simulated ECU 1.0"));
        QVERIFY(service.verifySignature(&sim, definition));
    }

    void console()
    {
        const vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        // The command after 'E' is only acknowledged. Its output waits for a 'G', which hands it
        // over once; the second 'G' finds nothing and still succeeds.
        QCOMPARE(exchange(sim, frame("Ehelp")), answer(0));
        QCOMPARE(exchange(sim, frame("G")), answer(0, "ok: help"));
        QCOMPARE(exchange(sim, frame("G")), answer(0));
    }

    void pageCrc()
    {
        const vl::ini::IniFile definition = simDefinition();
        PageImages pages;
        pages.insert(2, pattern(32, 5));
        SimEcuConnection sim(&definition, pages);
        sim.open();
        const quint32 crc = vl::crc32(pattern(32, 5));
        QByteArray expected;
        // The checksum goes out high byte first, although this definition is little-endian.
        for (int shift = 24; shift >= 0; shift -= 8)
            expected.append(char((crc >> shift) & 0xFF));
        QCOMPARE(exchange(sim, frame(QByteArray::fromHex("640002"))), answer(0, expected));
        sim.crcCorruption = 1;
        // crcCorruption is XORed into the checksum, so a value of 1 flips the lowest bit, which
        // sits in the last of the four bytes.
        expected[3] = char(expected[3] ^ 1);
        QCOMPARE(exchange(sim, frame(QByteArray::fromHex("640002"))), answer(0, expected));
    }

    void partialFrameWaits()
    {
        const vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        const QByteArray request = frame(QByteArray::fromHex("52000100000800"));
        // Nine bytes are the two leading bytes and the whole 7 byte payload, with the four
        // trailing bytes still to come. No answer may appear until the frame is complete.
        sim.write(request.left(9));
        QCOMPARE(sim.bytesAvailable(), 0);
        sim.write(request.mid(9));
        QCOMPARE(sim.read(100), answer(0, QByteArray(8, '\0')));

        // Two frames in one write are two requests.
        sim.write(frame("F") + frame("V"));
        QCOMPARE(sim.read(100), answer(0, "001") + answer(0, "Velmora Simulated ECU 1.0"));
    }

    void badFrameIsTakenUnframed()
    {
        const vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        QByteArray broken = frame("F");
        // Inverting the last byte spoils the checksum at the end of the frame but leaves its
        // length right.
        broken[broken.size() - 1] = char(~broken.back());
        QCOMPARE(exchange(sim, broken), QByteArray());
        QCOMPARE(exchange(sim, frame("F")), answer(0, "001")); // the buffer was emptied
    }

    void logger()
    {
        const vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        sim.setClock(&m_clock);
        sim.open();
        // Reads all 8 bytes of the output block: offset 0, count 8, low byte first.
        const QByteArray och = frame(QByteArray::fromHex("7200300000") + QByteArray::fromHex("0800"));
        // Reading before the logger is started gives 0x84, the same status as reading when no
        // buffer is ready.
        QCOMPARE(exchange(sim, frame("l\x03")), answer(0x84));
        QCOMPARE(exchange(sim, frame("l\x01")), answer(0));
        // Index 6 of the answer is block byte 3: two leading frame bytes, one status byte, then
        // the block.
        QVERIFY(quint8(exchange(sim, och).at(3 + 3)) & 0x08); // ready: bit 11 of the U16 at 2
        QCOMPARE(exchange(sim, frame("l\x03")), answer(0, vl::toothlog::synthesizeCompositeLog(0)));
        // The first buffer is ready as soon as logging starts. Reading it clears the ready bit,
        // and the next one takes 60 ms.
        QCOMPARE(exchange(sim, frame("l\x07")), answer(0x84));
        QVERIFY(!(quint8(exchange(sim, och).at(3 + 3)) & 0x08));
        m_clock.sleepMs(60);
        QCOMPARE(exchange(sim, frame("l\x08")), answer(0, vl::toothlog::synthesizeToothLog(1)));
        m_clock.sleepMs(60);
        // This is the third buffer, so its time base is 2 * 60000 = 120000 us; the tooth log read
        // in between counted as the second.
        QCOMPARE(exchange(sim, frame("l\x03")), answer(0, vl::toothlog::synthesizeCompositeLog(120000)));
        QCOMPARE(exchange(sim, frame("l\x05")), answer(0x83));
        QCOMPARE(exchange(sim, frame("l\x02")), answer(0));
        m_clock.sleepMs(1000);
        // After the stop command no buffer becomes ready, however much time passes.
        QCOMPARE(exchange(sim, frame("l\x09")), answer(0x84));
    }

    // The logger's time base keeps counting past 2^31 microseconds (about 36
    // minutes of logging) and the buffers keep following one another.
    void loggerTimeBaseRunsOn()
    {
        const vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        sim.setClock(&m_clock);
        sim.open();
        exchange(sim, frame("l\x01"));
        const int buffers = 35800; // 35800 x 60000 us > 2^31 us
        QByteArray last;
        for (int i = 0; i < buffers; ++i) {
            m_clock.sleepMs(60);
            sim.write(frame("l\x03"));
            last = sim.read(1 << 20);
        }
        // The first read returns the buffer with time base 0, so the last one starts at 35799 *
        // 60000 = 2147940000 us. That is above the qint32 maximum of 2147483647 and wraps to a
        // negative number in the cast below.
        const quint32 expected = quint32(quint64(buffers - 1) * 60000U);
        QCOMPARE(last, answer(0, vl::toothlog::synthesizeCompositeLog(qint32(expected))));
        QVERIFY(quint64(buffers - 1) * 60000U > quint64(std::numeric_limits<qint32>::max()));
    }

    void closeKeepsPagesAndCounters()
    {
        const vl::ini::IniFile definition = simDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        // A burn with one byte too many is refused and not counted, so the count below is 1 and
        // not 2.
        QCOMPARE(exchange(sim, frame(QByteArray::fromHex("42000100"))), answer(0x83)); // too long for the burn
        QCOMPARE(exchange(sim, frame(QByteArray::fromHex("420001"))), answer(0x04));
        QCOMPARE(sim.burnCount(), 1);
        // This answer is left unread on purpose, so that close() has something to discard.
        sim.write(frame("F"));
        sim.close();
        QCOMPARE(sim.bytesAvailable(), 0);
        QCOMPARE(sim.write("F"), 0);
        sim.open();
        QCOMPARE(sim.burnCount(), 1);
    }

    // A byte order other than "big" or "little": the simulator is
    // little-endian, the tune transfer big-endian.
    void unusualByteOrder()
    {
        const vl::ini::IniFile definition = simDefinition(QStringLiteral("middle"));
        SimEcuConnection sim(&definition, {});
        // Index 0 is the 'o' pattern, so index 1 is the first one for a page.
        QVERIFY(sim.patterns().at(1).littleEndian);
        const std::optional<QByteArray> command =
            TuneCommsService::buildChunkWriteCommand(definition, 0, 1, QByteArray("x"));
        // Skips the two leading frame bytes. Offset 1 and count 1 both appear as 00 01, high byte
        // first, and page index 0 is sent as identifier 00 01.
        QCOMPARE(command->mid(2, 7), QByteArray::fromHex("43000100010001"));
    }
};

QTEST_GUILESS_MAIN(SimEcuConnectionTest)
#include "tst_simecuconnection.moc"
