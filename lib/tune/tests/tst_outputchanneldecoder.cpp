/*
 * Checks decodeOutputChannelValue, which turns the bytes of one channel in a block into a number.
 * Each row of channels_data gives a block, a field, a byte order and the expected number, and Qt
 * Test runs channels once per row. Rows share no state, so a new case needs only another row with
 * its values in column order.
 */
#include "DefinitionBuilder.h"

#include "tune/OutputChannelDecoder.h"

#include <QTest>

#include <limits>

using namespace testdef;
using vl::comms::decodeOutputChannelValue;

class OutputChannelDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void channels_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<IniField>("field");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<double>("value");
        const QByteArray counting = QByteArray::fromHex("01020304");
        // From offset 1 the block holds 02 03, which is 0x0302 = 770 little-endian and 0x0203 =
        // 515 big-endian.
        QTest::newRow("U16 little") << counting << scalar("c", "U16", 1) << false << 770.0;
        QTest::newRow("U16 big") << counting << scalar("c", "U16", 1) << true << 515.0;
        QTest::newRow("u16 lower case") << counting << scalar("c", "u16", 1) << true << 515.0;
        QTest::newRow("S16") << QByteArray::fromHex("fffe") << scalar("c", "S16", 0) << false << -257.0;
        QTest::newRow("S08") << QByteArray::fromHex("80") << scalar("c", "S08", 0) << false << -128.0;
        QTest::newRow("U08") << QByteArray::fromHex("80") << scalar("c", "U08", 0) << false << 128.0;
        QTest::newRow("U32") << QByteArray::fromHex("ffffffff") << scalar("c", "U32", 0) << false << 4294967295.0;
        QTest::newRow("S32") << QByteArray::fromHex("ffffffff") << scalar("c", "S32", 0) << false << -1.0;
        QTest::newRow("F32 little") << QByteArray::fromHex("0000803f") << scalar("c", "F32", 0) << false << 1.0;
        // The bytes of 1.0 read from the other end: 0x0000803f is a subnormal single, 0x803f times
        // the smallest one.
        QTest::newRow("F32 read big") << QByteArray::fromHex("0000803f") << scalar("c", "F32", 0) << true
                                      << double(std::numeric_limits<float>::denorm_min()) * 0x803f;
        // A channel that does not fit in the block gives a plain 0. Raw 0 put through the scaling
        // would give (0 + 10) × 2 = 20 instead.
        QTest::newRow("past the end, no translate") << counting << scalar("c", "U16", 3, 2.0, 10) << false << 0.0;
        QTest::newRow("negative offset") << counting << scalar("c", "U08", -1, 1.0, 10) << false << 0.0;
        QTest::newRow("empty block") << QByteArray() << scalar("c", "U08", 0, 1.0, 10) << false << 0.0;
        QTest::newRow("bits") << QByteArray::fromHex("1c") << bits("c", "U08", 0, 2, 4) << false << 7.0;
        QTest::newRow("bits scaled") << QByteArray::fromHex("1c") << [] {
            IniField field = bits("c", "U08", 0, 2, 4);
            field.Scale = 2;
            field.Translate = 1;
            return field;
        }() << false << 16.0;
        // Little-endian, 01 80 is 0x8001 and bit 15 is set; read big-endian as 0x0180 that bit
        // would be clear.
        QTest::newRow("bits of a 16-bit value") << QByteArray::fromHex("0180") << bits("c", "U16", 0, 15, 15)
                                                << false << 1.0;
        QTest::newRow("bits reversed range") << QByteArray::fromHex("ff") << bits("c", "U08", 0, 4, 2) << false << 0.0;
        QTest::newRow("bits wider than the value") << QByteArray::fromHex("ff") << bits("c", "U08", 0, 4, 70)
                                                   << false << 15.0;
        // The translate is added before the scale is applied: (100 + 40) × 0.5 = 70, where the
        // other order would give 90.
        QTest::newRow("translate and scale") << QByteArray::fromHex("64") << scalar("c", "U08", 0, 0.5, 40) << false
                                             << 70.0;
        QTest::newRow("unknown type reads one byte") << counting << scalar("c", "X16", 1) << true << 2.0;
        // Four bytes from offset 1 would end past the block, so the result is 0 although the byte
        // at offset 1 exists.
        QTest::newRow("unknown type bounded by its width") << counting << scalar("c", "X32", 1) << true << 0.0;
        QTest::newRow("64-bit type reads one byte") << counting << scalar("c", "U64", 3) << true << 4.0;
    }

    void channels()
    {
        QFETCH(QByteArray, block);
        QFETCH(IniField, field);
        QFETCH(bool, bigEndian);
        QFETCH(double, value);
        QCOMPARE(decodeOutputChannelValue(block, field, bigEndian), value);
    }
};

QTEST_GUILESS_MAIN(OutputChannelDecoderTest)
#include "tst_outputchanneldecoder.moc"
