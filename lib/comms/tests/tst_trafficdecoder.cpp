// Readable records of framed ECU traffic: requests, replies, page commands
// named after definition fields, and the stream splitter.

#include "comms/EcuCommandService.h"
#include "comms/TrafficDecoder.h"

#include "base/Crc32.h"
#include "ini/IniFile.h"

#include <QTest>

using namespace vl::comms;

namespace {

// Builds the input for most cases with the sender's own framing: a two-byte length, high byte
// first, then the payload, then a four-byte CRC. For "S" that makes 2 + 1 + 4 = 7 bytes. Since
// this ties the decoder to the sender and not to fixed bytes, signatureRequestBytes() pins one
// literal frame as well.
QByteArray frame(const QByteArray &payload)
{
    return EcuCommandService::frameCommand(payload);
}

// Returns a definition whose single page has a gap in it. The U16 field covers bytes 0-1, bytes
// 2-7 belong to no field, and the 4 x 4 table of one-byte cells covers bytes 8-23. The offsets
// used in pageCommandsNameFields_data() depend on this layout, so change both together.
vl::ini::IniFile definitionWithField(const QString &endianness)
{
    vl::ini::IniFile definition;
    definition.Endianness = endianness;
    vl::ini::IniPage page;
    page.PageNumber = 1;
    vl::ini::IniField first;
    first.Name = QStringLiteral("reqFuel");
    first.DataType = QStringLiteral("U16");
    first.Offset = 0;
    vl::ini::IniField table;
    table.Name = QStringLiteral("veTable");
    table.DataType = QStringLiteral("U08");
    table.Offset = 8;
    table.Shape = {4, 4};
    page.Fields = {first, table};
    // The page is stored under number 1, while the page commands that expect a field name carry
    // page 0 in their payload. Those rows therefore also check that page 0 on the wire finds this
    // page.
    definition.Pages.findOrInsert(1) = page;
    return definition;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data only fills the table for the
// slot of the same name, which then runs once per row.
class TrafficDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    // Payloads containing a zero byte need the explicit length argument, because QByteArray would
    // otherwise stop at the first zero and the command would lose its arguments.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("summary");
        QTest::newRow("signature S") << QByteArray("S") << "Signature" << "Request ECU signature";
        QTest::newRow("signature Q") << QByteArray("Q") << "Signature" << "Request ECU signature";
        QTest::newRow("version") << QByteArray("V") << "VersionInfo" << "Request firmware version";
        QTest::newRow("console get") << QByteArray("G") << "ConsoleGet" << "Get console text";
        QTest::newRow("console send") << QByteArray("Ehelp me") << "ConsoleSend" << "Send: \"help me\"";
        QTest::newRow("config error") << QByteArray("e") << "ConfigError" << "Get config error";
        QTest::newRow("crc") << QByteArray("k\x00\x01", 3) << "CrcCheck" << "CRC check request";
        QTest::newRow("logger short") << QByteArray("l") << "Logger" << "Short logger command";
        QTest::newRow("logger sub") << QByteArray("l\x0a", 2) << "Logger" << "Logger subcommand 0x0a";
        QTest::newRow("burn all") << QByteArray("B") << "Burn" << "Burn (all pages)";
        QTest::newRow("burn byte") << QByteArray("B\x03", 2) << "Burn" << "Burn page 3";
        // Two argument bytes form one page number, high byte first: 0x01 * 256 + 0x02 = 258.
        QTest::newRow("burn word") << QByteArray("b\x01\x02", 3) << "Burn" << "Burn page 258";
        QTest::newRow("och plain") << QByteArray("O") << "OutputChannels" << "Get realtime data";
        // Without a definition the range is read high byte first: 00 10 is offset 16 and 00 20 is
        // count 32.
        QTest::newRow("och range big-endian") << QByteArray("A\x00\x10\x00\x20", 5) << "OutputChannels"
                                              << "Get realtime data @ 16 cnt 32";
        QTest::newRow("read short") << QByteArray("R\x00\x01", 3) << "PageRead" << "PageRead (short payload)";
        // The seven-byte read has a two-byte page, offset and count. The shorter "r" rows below
        // have a one-byte page, so their offset starts one byte earlier.
        QTest::newRow("read 7") << QByteArray("R\x00\x00\x00\x10\x00\x04", 7) << "PageRead"
                                << "Read page 0 @ 16 cnt 4";
        QTest::newRow("read 5") << QByteArray("r\x02\x00\x08\x00", 5) << "PageRead" << "Read page 2 @ 8 cnt 0";
        QTest::newRow("read 6") << QByteArray("r\x02\x00\x08\x00\x40", 6) << "PageRead"
                                << "Read page 2 @ 8 cnt 64";
        // A write carries no count field. The count is the number of data bytes after the command,
        // page and two-byte offset: 6 - 4 = 2.
        QTest::newRow("write 6") << QByteArray("C\x01\x00\x02\xAA\xBB", 6) << "PageWrite"
                                 << "Write page 1 @ 2 cnt 2";
        QTest::newRow("unknown") << QByteArray("z") << "Cmd_0x7a" << "Unknown command";
    }

    void requests()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, name);
        QFETCH(QString, summary);
        // The second argument selects the direction, false for requests and true for replies. With
        // a null definition, summaries hold numbers only and no field names.
        const QVariantMap record = decodeFrame(frame(payload), false, nullptr);
        QCOMPARE(record.value("name").toString(), name);
        QCOMPARE(record.value("summary").toString(), summary);
        QCOMPARE(record.value("crc").toString(), QStringLiteral("OK"));
        QCOMPARE(record.value("payloadBytes").toInt(), int(payload.size()));
        QCOMPARE(record.value("direction").toString(), QStringLiteral("TX → ECU"));
        // The raw entry keeps the whole frame including length and CRC, whereas payloadBytes
        // counts the payload alone.
        QCOMPARE(record.value("raw").toByteArray(), frame(payload));
    }

    void signatureRequestBytes()
    {
        const QVariantMap record = decodeFrame(QByteArray::fromHex("0001532060EFC3"), false, nullptr);
        QCOMPARE(record.value("name").toString(), QStringLiteral("Signature"));
        QCOMPARE(record.value("crc").toString(), QStringLiteral("OK"));
        QCOMPARE(record.value("receivedCrc").toUInt(), 0x2060EFC3U);
        QCOMPARE(record.value("computedCrc").toUInt(), 0x2060EFC3U);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("summary");
        // The literal is split because a hex escape takes in every hex digit that follows, so
        // "\x00001" would be a single character. The first byte is the status and the remaining
        // three are the quoted text.
        QTest::newRow("text") << QByteArray("\x00" "001", 4) << "OK: \"001\"";
        // Printable text is quoted only while it is short; at 150 characters the summary gives the
        // size instead. Sizes leave out the status byte.
        QTest::newRow("long") << QByteArray(1, '\0') + QByteArray(150, 'a') << "OK (150 bytes)";
        QTest::newRow("binary") << QByteArray("\x00\x01\x02", 3) << "OK (2 bytes)";
        QTest::newRow("empty data") << QByteArray(1, '\0') << "OK (0 bytes)";
        QTest::newRow("burn ok") << QByteArray("\x04", 1) << "BURN_OK (0 bytes)";
        QTest::newRow("out of range") << QByteArray("\x84", 1) << "Error: OUT_OF_RANGE";
        QTest::newRow("framing") << QByteArray("\x8D", 1) << "Error: FRAMING_ERROR";
        QTest::newRow("other status") << QByteArray("\x8F", 1) << "Error: STATUS_0X8F";
    }

    void replies()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, summary);
        const QVariantMap record = decodeFrame(frame(payload), true, nullptr);
        QCOMPARE(record.value("name").toString(), QStringLiteral("Response"));
        QCOMPARE(record.value("summary").toString(), summary);
        // The cast to quint8 matters where char is signed: 0x84 would otherwise become -124
        // instead of 132.
        QCOMPARE(record.value("status").toInt(), int(quint8(payload.at(0))));
        QCOMPARE(record.value("direction").toString(), QStringLiteral("RX ← ECU"));
    }

    void incompleteAndBadCrc()
    {
        // The length field announces one payload byte, so a full frame needs 7 bytes and only 5
        // are present. Such a record has no payloadBytes key at all, not a zero.
        QVariantMap record = decodeFrame(QByteArray::fromHex("0001530000"), false, nullptr);
        QCOMPARE(record.value("name").toString(), QStringLiteral("Incomplete"));
        QCOMPARE(record.value("summary").toString(), QStringLiteral("Incomplete frame (5 bytes)"));
        QCOMPARE(record.value("crc").toString(), QStringLiteral("—"));
        QVERIFY(!record.contains("payloadBytes"));

        record = decodeFrame(QByteArray::fromHex("000253206000"), false, nullptr);
        QCOMPARE(record.value("name").toString(), QStringLiteral("Incomplete"));

        QByteArray bad = frame("S");
        // Flips one bit in the last CRC byte and leaves the payload intact. The command must still
        // be named, with only the crc entry reporting the mismatch.
        bad[6] = char(bad[6] ^ 1);
        record = decodeFrame(bad, false, nullptr);
        QCOMPARE(record.value("crc").toString(), QStringLiteral("BAD"));
        QCOMPARE(record.value("name").toString(), QStringLiteral("Signature"));
    }

    void pageCommandsNameFields_data()
    {
        QTest::addColumn<QString>("endianness");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("summary");
        QTest::newRow("big, field in a table")
            << "big" << QByteArray("R\x00\x00\x00\x10\x00\x04", 7) << "Read page 0 @ 16 cnt 4 (veTable)";
        QTest::newRow("little offsets") << "little" << QByteArray("R\x00\x00\x10\x00\x04\x00", 7)
                                        << "Read page 0 @ 16 cnt 4 (veTable)";
        QTest::newRow("first field") << "little" << QByteArray("C\x00\x01\x00\xAA", 5)
                                     << "Write page 0 @ 1 cnt 1 (reqFuel)";
        // Offset 4 lies between the two fields and offset 24 is the first byte after the table (8
        // + 16), so neither summary gets a name in brackets.
        QTest::newRow("gap") << "little" << QByteArray("R\x00\x00\x04\x00\x01\x00", 7) << "Read page 0 @ 4 cnt 1";
        QTest::newRow("past the table") << "little" << QByteArray("R\x00\x00\x18\x00\x01\x00", 7)
                                        << "Read page 0 @ 24 cnt 1";
    }

    void pageCommandsNameFields()
    {
        QFETCH(QString, endianness);
        QFETCH(QByteArray, payload);
        QFETCH(QString, summary);
        const vl::ini::IniFile definition = definitionWithField(endianness);
        QCOMPARE(decodeFrame(frame(payload), false, &definition).value("summary").toString(), summary);
    }

    // The bytes 10 00 20 00 give 16 and 32 only when read low byte first; the other order would
    // give 4096 and 8192. The definition says "big", so this range does not take its byte order
    // from Endianness as page commands do.
    void outputChannelRangeFollowsDefinition()
    {
        const vl::ini::IniFile definition = definitionWithField(QStringLiteral("big"));
        const QVariantMap record = decodeFrame(frame(QByteArray("A\x10\x00\x20\x00", 5)), false, &definition);
        QCOMPARE(record.value("offset").toInt(), 16);
        QCOMPARE(record.value("count").toInt(), 32);
    }

    void streamSplitsFrames()
    {
        QByteArray pending;
        const QByteArray first = frame("S");
        const QByteArray second = frame(QByteArray("\x00" "speeduino", 10));
        QByteArray stream = QByteArray::fromHex("0000") + first + second;

        // Feeds two stray zero bytes, one whole frame and the first 5 bytes of the next. A length
        // of zero is invalid, so the zeros become one Raw record, and the unfinished tail stays in
        // pending for the next call.
        QList<QVariantMap> records = decodeStream(pending, stream.left(2 + first.size() + 5), false, nullptr);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).value("name").toString(), QStringLiteral("Raw"));
        QCOMPARE(records.at(0).value("summary").toString(), QStringLiteral("Unframed bytes / invalid length"));
        QCOMPARE(records.at(0).value("raw").toByteArray(), QByteArray::fromHex("0000"));
        QCOMPARE(records.at(1).value("raw").toByteArray(), first);
        QCOMPARE(pending, second.left(5));

        // Drops the 5 bytes left from the previous call, which would otherwise be put in front of
        // the new data.
        pending.clear();
        records = decodeStream(pending, first + second.left(7), true, nullptr);
        QCOMPARE(records.size(), 1);
        QCOMPARE(pending, second.left(7));
        // Passes only the remaining bytes; the frame is completed from the 7 already held in
        // pending, which must then be empty.
        records = decodeStream(pending, second.mid(7), true, nullptr);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).value("summary").toString(), QStringLiteral("OK: \"speeduino\""));
        QVERIFY(pending.isEmpty());

        // One byte cannot hold the two-byte length, so it is kept without producing a record.
        records = decodeStream(pending, QByteArray(1, '\x01'), true, nullptr);
        QVERIFY(records.isEmpty());
        QCOMPARE(pending.size(), 1);
    }

    void streamSkipsToPlausibleLength()
    {
        QByteArray pending;
        const QByteArray request = frame("Q");
        const QList<QVariantMap> records =
            decodeStream(pending, QByteArray::fromHex("FFFF") + request, false, nullptr);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).value("name").toString(), QStringLiteral("Raw"));
        QCOMPARE(records.at(0).value("raw").toByteArray(), QByteArray::fromHex("FFFF"));
        QCOMPARE(records.at(1).value("name").toString(), QStringLiteral("Signature"));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TrafficDecoderTest)
#include "tst_trafficdecoder.moc"
