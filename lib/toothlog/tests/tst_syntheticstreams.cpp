/*
 * Checks the generated logger streams first as raw bytes, then through the decoders and the
 * analysis. A composite log is a run of 5-byte records, a big-endian 32-bit time and a byte of
 * channel bits; a tooth log is a run of 4-byte big-endian intervals. Both describe the same wheel,
 * so the two paths through decoding and analysis end in one shared set of expected results.
 */
#include "toothlog/FrameDecoding.h"
#include "toothlog/SyntheticStreams.h"
#include "toothlog/TriggerAnalysis.h"

#include <QTest>

using namespace vl::toothlog;

namespace {

// Start of tooth position i within a revolution of 20000. The division drops the fraction, so
// neighbours lie 555 or 556 apart: positions 1, 2 and 34 give 555, 1111 and 18888.
quint32 position(int i)
{
    return quint32(20000 * i / 36);
}

// Leftover bytes short of a whole interval are passed over here, so the length of a stream has to
// be checked separately.
QList<quint32> toothIntervals(const QByteArray &bytes)
{
    QList<quint32> values;
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4)
        values.append(quint32(readUnsignedBigEndian(bytes, quint32(at), 4)));
    return values;
}

} // namespace

class SyntheticStreamsTest : public QObject
{
    Q_OBJECT

private:
    // Both synthetic streams carry a 36-1 wheel at 3000 rpm.
    static void verifyThirtySixMinusOneAt3000(const TriggerAnalysis &a)
    {
        QCOMPARE(a.primary, QStringLiteral("36-1"));
        QCOMPARE(a.totalTeeth, 36);
        QCOMPARE(a.missingTeeth, 1);
        QCOMPARE(a.gaps, 2);
        // The first revolution's 35 teeth make intervals 0 to 33, so the first gap is interval 34;
        // 34 normal intervals follow it, which puts the next at 69.
        QCOMPARE(a.gapIndices, QList<int>({34, 69}));
        QCOMPARE(a.cyclePeriodUs, 20000.0);
        QCOMPARE(a.rpm, 3000.0);
        // The mean leaves the two gaps out: three runs of 18888 over 102 intervals give 555.53,
        // kept to one decimal.
        QCOMPARE(a.periodUs, 555.5);
        QCOMPARE(a.primaryEdges, 105);
        QCOMPARE(a.reliable, true);
    }

private slots:
    void compositeBytes()
    {
        const QByteArray bytes = synthesizeCompositeLog(0);
        // Three revolutions of 36 positions with two records each make 216 records; the closing
        // one makes 217, at 5 bytes each.
        QCOMPARE(bytes.size(), 1085);
        // The times here are 0, 278, 555, 833, 1111 and 1389, each followed by its channel byte.
        QCOMPARE(bytes.left(30), QByteArray::fromHex("00000000cf" "00000116ce" "0000022bcb" "00000341ca"
                                                     "000004570b" "0000056d0a"));
        // 0xea60 is 60000, the end of the third revolution.
        QCOMPARE(bytes.right(5), QByteArray::fromHex("0000ea6008"));
    }

    void compositeChannels()
    {
        const QByteArray bytes = synthesizeCompositeLog(0);
        for (int revolution = 0; revolution < 3; ++revolution) {
            for (int i = 0; i < 36; ++i) {
                // Each position owns two records in a row, so the second one's time starts 5 bytes
                // after the first one's and its channel byte sits at offset 9.
                const qsizetype record = (revolution * 36 + i) * 2;
                const quint32 time = quint32(readUnsignedBigEndian(bytes, quint32(record * 5), 4));
                const auto on = quint8(bytes.at(record * 5 + 4));
                const auto off = quint8(bytes.at(record * 5 + 9));
                QCOMPARE(time, quint32(20000 * revolution) + position(i));
                QCOMPARE(quint32(readUnsignedBigEndian(bytes, quint32(record * 5 + 5), 4)), time + 278);
                // Bit 0 is the crank tooth, absent at the 36th position.
                QCOMPARE(bool(on & 1), i != 35);
                QCOMPARE(off & 1, 0);
                // Between the two records of a position only bit 0 may change; bits 1 to 7 are set
                // per position, so the checks below read them from the second record alone.
                QCOMPARE(on & 0xFE, off);
                QCOMPARE(bool(off & 0x02), i <= 3);
                QCOMPARE(bool(off & 0x04), i == 0);
                QCOMPARE(bool(off & 0x08), true);
                QCOMPARE(bool(off & 0x10), i >= 8 && i <= 11);
                QCOMPARE(bool(off & 0x20), i >= 18 && i <= 23);
                // Two pulses a revolution, at positions 0 and 18; bit 7 below has four, at 0, 9,
                // 18 and 27.
                QCOMPARE(bool(off & 0x40), i % 18 < 2);
                QCOMPARE(bool(off & 0x80), i % 9 < 2);
            }
        }
    }

    void offsetsContinueAndWrap_data()
    {
        QTest::addColumn<qint32>("offset");
        QTest::newRow("0") << 0;
        QTest::newRow("60000") << 60000;
        QTest::newRow("just below 2^31") << std::numeric_limits<qint32>::max() - 10;
        // Read as unsigned this is the highest 32-bit time, so the counter wraps right after the
        // first record.
        QTest::newRow("-1") << -1;
        QTest::newRow("lowest") << std::numeric_limits<qint32>::min();
    }

    void offsetsContinueAndWrap()
    {
        QFETCH(qint32, offset);
        const QByteArray bytes = synthesizeCompositeLog(offset);
        QCOMPARE(readUnsignedBigEndian(bytes, 0, 4), quint64(quint32(offset)));
        // The closing record carries the time at which the next buffer starts.
        const qint32 next = qint32(quint32(offset) + 60000U);
        QCOMPARE(bytes.right(5).left(4), synthesizeCompositeLog(next).left(4));
        // The decoder follows the 32-bit wrap: times keep rising.
        const QList<CompositeEntry> entries = decodeCompositeLog(bytes);
        // The count comes first: the loop below would pass without a single comparison on an empty
        // list.
        QCOMPARE(entries.size(), 217);
        for (qsizetype i = 1; i < entries.size(); ++i)
            QVERIFY(entries.at(i).time > entries.at(i - 1).time);
        QCOMPARE(entries.constLast().time - entries.constFirst().time, quint64(60000));
    }

    void toothLogs_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<QList<quint32>>("intervals");
        QList<quint32> crank;
        for (int revolution = 0; revolution < 3; ++revolution) {
            for (int i = 0; i < 35; ++i) {
                // The very first tooth has no tooth before it to measure from, so 105 teeth give
                // 104 intervals.
                if (revolution == 0 && i == 0)
                    continue;
                // The first tooth of a later revolution is measured from position 34, across the
                // absent one: 20000 - 18888 = 1112.
                crank.append(i == 0 ? 20000 - position(34) : position(i) - position(i - 1));
            }
        }
        QTest::newRow("bit 0") << 0 << crank;
        // One pulse a revolution gives three edges and so two intervals. In the same way bit 6 has
        // 6 pulses and 5 intervals, and bit 7 has 12 and 11.
        QTest::newRow("bit 1") << 1 << QList<quint32>(2, 20000);
        QTest::newRow("bit 6") << 6 << QList<quint32>(5, 10000);
        QTest::newRow("bit 7") << 7 << QList<quint32>(11, 5000);
        // A channel that stays high has no edges to measure between, and a bit number outside the
        // byte gives an empty log as well.
        QTest::newRow("bit 3 never falls") << 3 << QList<quint32>();
        QTest::newRow("bit 8") << 8 << QList<quint32>();
        QTest::newRow("bit -1") << -1 << QList<quint32>();
    }

    void toothLogs()
    {
        QFETCH(int, bit);
        QFETCH(QList<quint32>, intervals);
        const QByteArray bytes = synthesizeToothLog(bit);
        QCOMPARE(bytes.size(), intervals.size() * 4);
        QCOMPARE(toothIntervals(bytes), intervals);
    }

    void toothLogBytes()
    {
        const QByteArray crank = synthesizeToothLog(0);
        QCOMPARE(crank.size(), 416);
        // 555 and then 556, the two lengths that the rounding of positions produces.
        QCOMPARE(crank.left(8), QByteArray::fromHex("0000022b0000022c"));
        QVERIFY(toothIntervals(crank).contains(1112));
        QCOMPARE(synthesizeToothLog(1), QByteArray::fromHex("00004e2000004e20"));
    }

    void toothLogAnalysis()
    {
        QString error;
        const QList<double> intervals = decodeToothLog(synthesizeToothLog(0), 1.0, 0.0, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(intervals.size(), 104);
        const TriggerAnalysis a = analyzeIntervals(intervals);
        verifyThirtySixMinusOneAt3000(a);
    }

    void compositeLogAnalysis()
    {
        const TriggerAnalysis a = analyzeComposite(decodeCompositeLog(synthesizeCompositeLog(0)));
        verifyThirtySixMinusOneAt3000(a);
        QCOMPARE(a.secondaryEdges, 3);
        QCOMPARE(a.spanMs, 60.0);
        // A gap is timed at the tooth that ends it, the first tooth of the second and of the third
        // revolution.
        QCOMPARE(a.gapTimes, QList<double>({20000, 40000}));
        // Three edges in 60 ms are one for each 20 ms crank turn, and two for a cam cycle of two
        // turns.
        QCOMPARE(a.secondary, QStringLiteral("3 teeth (1.0/crank, 2.0/cam)"));
    }

    void compositeAnalysisIgnoresTheOffset()
    {
        // A buffer served across the counter's wrap analyses like the first.
        const TriggerAnalysis a = analyzeComposite(decodeCompositeLog(synthesizeCompositeLog(-30000)));
        QCOMPARE(a.primary, QStringLiteral("36-1"));
        QCOMPARE(a.rpm, 3000.0);
        // The counter wraps 30000 into the buffer, within the second revolution. Gap times count
        // from the first entry, so they match those of a stream that starts at 0.
        QCOMPARE(a.gapTimes, QList<double>({20000, 40000}));
    }
};

QTEST_GUILESS_MAIN(SyntheticStreamsTest)
#include "tst_syntheticstreams.moc"
