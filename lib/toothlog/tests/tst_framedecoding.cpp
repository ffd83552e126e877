/*
 * Checks the byte-level decoders of toothlog against inputs small enough to work out by hand:
 * big-endian reads, ring rotation, bit-field records, tooth and composite logs, and time unit
 * factors. The table-driven tests come in pairs: Qt Test runs the slot ending in _data to fill a
 * table, then calls the slot with the bare name once per row, where QFETCH picks the columns by
 * name. The record and log decoders report failure through an error text together with an empty
 * result, so several tests preset that text to "stale" to prove that a successful call clears it.
 */
#include "toothlog/FrameDecoding.h"

#include <QTest>

using namespace vl::toothlog;

namespace {

// Ten records of L bytes: record r is filled with the byte r.
QByteArray numberedRecords(int records, int length)
{
    QByteArray bytes;
    for (int r = 0; r < records; ++r)
        bytes.append(QByteArray(length, char(r)));
    return bytes;
}

// Builds the expected side of a rotation with the same fill as numberedRecords, but in the order
// given: {3, 4} with length 2 gives the bytes 03 03 04 04.
QByteArray recordsInOrder(const QList<int> &order, int length)
{
    QByteArray bytes;
    for (int r : order)
        bytes.append(QByteArray(length, char(r)));
    return bytes;
}

// With the default scale and translate the decoded value is the raw one. startBit counts from the
// least significant bit of the record's last byte, so bits 0 to 7 are that byte however long the
// record is.
ScaledField field(const QString &label, int startBit, int bitCount, double scale = 1.0, double translate = 0.0)
{
    ScaledField f;
    f.name = label;
    f.label = label;
    f.startBit = startBit;
    f.bitCount = bitCount;
    f.scale = scale;
    f.translate = translate;
    return f;
}

} // namespace

class FrameDecodingTest : public QObject
{
    Q_OBJECT

private slots:
    // The values of a row are matched to the columns by position, and their types must be exactly
    // those declared. That is why the numbers carry U suffixes and quint64 casts: a plain int in a
    // quint32 column would stop the test.
    void readUnsignedBigEndian_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("position");
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint64>("value");
        const QByteArray bytes = QByteArray::fromHex("0102030405060708090a");
        QTest::newRow("one byte") << bytes << 0U << 1U << quint64(0x01);
        // Position 2 skips 01 and 02. The first byte read, 03, becomes the most significant.
        QTest::newRow("four bytes") << bytes << 2U << 4U << quint64(0x03040506);
        QTest::newRow("eight bytes") << bytes << 2U << 8U << quint64(0x030405060708090aULL);
        QTest::newRow("all ones") << QByteArray(8, char(0xFF)) << 0U << 8U << ~quint64(0);
        QTest::newRow("ends at the last byte") << bytes << 9U << 1U << quint64(0x0a);
        // Bytes 9 and 10 are asked for, but the last index is 9. A read that does not fit gives 0
        // as a whole, not the 0x0a that is still there.
        QTest::newRow("past the end") << bytes << 9U << 2U << quint64(0);
        QTest::newRow("width 0") << bytes << 0U << 0U << quint64(0);
        QTest::newRow("width 9") << bytes << 0U << 9U << quint64(0);
        // In 32-bit arithmetic 0xFFFFFFFF + 1 wraps to 0, so a bounds check that simply adds
        // position and width would accept this row.
        QTest::newRow("negative position") << bytes << 0xFFFFFFFFU << 1U << quint64(0);
        QTest::newRow("position near 2^31") << bytes << 0x7FFFFFFFU << 8U << quint64(0);
        QTest::newRow("empty") << QByteArray() << 0U << 1U << quint64(0);
    }

    void readUnsignedBigEndian()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, position);
        QFETCH(quint32, width);
        QFETCH(quint64, value);
        // The namespace is spelled out because the slot of the same name hides the free function
        // inside the class. The using directive does not help here.
        QCOMPARE(vl::toothlog::readUnsignedBigEndian(bytes, position, width), value);
    }

    void rotateRing_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("expected");
        const int L = 3;
        const QByteArray ten = numberedRecords(10, L);
        QTest::newRow("next address 3L") << ten << L << 3 * L << recordsInOrder({3, 4, 5, 6, 7, 8, 9, 0, 1, 2}, L);
        // Byte 11 lies in record 11 / 3 = 3. The remainder is dropped, so the rotation still
        // starts on a record boundary.
        QTest::newRow("address inside a record") << ten << L << 3 * L + 2
                                                 << recordsInOrder({3, 4, 5, 6, 7, 8, 9, 0, 1, 2}, L);
        QTest::newRow("address 10L wraps to 0") << ten << L << 10 * L << ten;
        // Byte 39 is record 13, and 13 modulo the ten records is 3.
        QTest::newRow("address 13L") << ten << L << 13 * L << recordsInOrder({3, 4, 5, 6, 7, 8, 9, 0, 1, 2}, L);
        // A negative address leaves the order alone. It does not count backwards from the end,
        // which would start at record 7.
        QTest::newRow("negative address") << ten << L << -3 * L << ten;
        QTest::newRow("last address 9L plus L") << ten << L << 9 * L + L << ten;
        QTest::newRow("last address 0 plus L") << ten << L << 0 + L << recordsInOrder({1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, L);
        const QByteArray partial = ten + QByteArray(2, char(0x55));
        // The 32 bytes hold ten whole records and two spare bytes. Rotation moves whole records
        // only and loses the tail, while address 0 in the next row has nothing to move and returns
        // the input with its tail.
        QTest::newRow("partial record dropped") << partial << L << 3 * L
                                                << recordsInOrder({3, 4, 5, 6, 7, 8, 9, 0, 1, 2}, L);
        QTest::newRow("partial record kept without rotation") << partial << L << 0 << partial;
        // The address is divided by the record length, so a length of 0 or below must return the
        // payload untouched before any division.
        QTest::newRow("record length 0") << ten << 0 << 3 << ten;
        QTest::newRow("negative record length") << ten << -3 << 3 << ten;
        QTest::newRow("shorter than a record") << QByteArray(2, 'x') << L << 3 << QByteArray(2, 'x');
        // This is the smallest int and has no positive counterpart, so negating it would overflow.
        // It has to behave like the other negative address.
        QTest::newRow("lowest address") << ten << L << int(0x80000000U) << ten;
    }

    void rotateRing()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, length);
        QFETCH(int, address);
        QFETCH(QByteArray, expected);
        QCOMPARE(vl::toothlog::rotateRing(payload, length, address), expected);
    }

    void decodeRecordsReadsFieldsFromTheBigEndianRecord()
    {
        // 5-byte composite record: 32-bit time above the flag byte.
        QString error = QStringLiteral("stale");
        // Each record is read as one 40-bit number. In the second, 00000200 above the last byte is
        // 512, and fe is 1111 1110: bit 0 gives 0 and the seven bits above it give 127.
        const QList<Row> rows = decodeRecords(QByteArray::fromHex("0000010001" "00000200fe"), 5,
                                              {field("Time", 8, 32), field("Flag", 0, 1), field("High", 1, 7)},
                                              &error)
                                    .toRows();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), Row({256, 1, 0}));
        QCOMPARE(rows.at(1), Row({512, 0, 127}));
    }

    void decodeRecordsAppliesTranslateThenScale()
    {
        // 0x0064 is 100, and (100 - 20) * 0.5 = 40. The other order would give 100 * 0.5 - 20 =
        // 30.
        const QList<Row> rows = decodeRecords(QByteArray::fromHex("0064"), 2, {field("T", 0, 16, 0.5, -20)}).toRows();
        QCOMPARE(rows, QList<Row>({Row({40.0})}));
    }

    void decodeRecordsReadsAll64Bits()
    {
        // A 64-bit field is the edge case for a mask, because shifting a 64-bit one left by 64 is
        // undefined in C++.
        const QList<Row> rows = decodeRecords(QByteArray(8, char(0xFF)), 8, {field("Wide", 0, 64)}).toRows();
        QCOMPARE(rows.size(), 1);
        // A double cannot hold 2^64 - 1 exactly; both sides round to 2^64. Going through a signed
        // integer would give -1 instead.
        QCOMPARE(rows.at(0).at(0), 18446744073709551615.0);
        const QList<Row> top = decodeRecords(QByteArray::fromHex("8000000000000000"), 8, {field("Top", 63, 1)}).toRows();
        QCOMPARE(top.at(0).at(0), 1.0);
    }

    void decodeRecordsEdges()
    {
        QString error = QStringLiteral("stale");
        QVERIFY(decodeRecords(QByteArray(), 4, {field("T", 0, 32)}, &error).isEmpty());
        QVERIFY(error.isEmpty());
        // Six bytes in records of 3 still make two rows, each without values: the row count comes
        // from the payload, not from the fields.
        const QList<Row> noFields = decodeRecords(QByteArray(6, 0), 3, {}, &error).toRows();
        QCOMPARE(noFields, QList<Row>({Row(), Row()}));
        QVERIFY(error.isEmpty());
    }

    void decodeRecordsErrors_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<int>("startBit");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<QString>("message");
        const QString tooLong = QStringLiteral("Records longer than 8 bytes are not supported");
        QTest::newRow("length 9") << 9 << 9 << 0 << 8 << tooLong;
        // The length is checked before the payload is divided into records, so 0 and negative
        // lengths share the message for records that are too long.
        QTest::newRow("length 0") << 0 << 0 << 0 << 8 << tooLong;
        QTest::newRow("negative length") << -4 << 8 << 0 << 8 << tooLong;
        QTest::newRow("incomplete") << 4 << 7 << 0 << 8
                                    << QStringLiteral("Incomplete logger record (expected multiples of 4 bytes)");
        // If the label were filled in first and the record size by a second arg call, the %2
        // inside the label would be replaced by 4.
        const QString outside = QStringLiteral("Field Tooth %2 does not fit in a 4-byte record");
        QTest::newRow("bit count 0") << 4 << 8 << 0 << 0 << outside;
        // Bits 1 to 32 need 33 bits, one more than the four bytes have.
        QTest::newRow("past the record") << 4 << 8 << 1 << 32 << outside;
        QTest::newRow("negative start") << 4 << 8 << -1 << 8 << outside;
        // Here 1 + 0x7FFFFFFF overflows an int, so the fit must be tested without that plain sum.
        QTest::newRow("huge bit count") << 4 << 8 << 1 << 0x7FFFFFFF << outside;
    }

    void decodeRecordsErrors()
    {
        QFETCH(int, length);
        QFETCH(int, payloadSize);
        QFETCH(int, startBit);
        QFETCH(int, bitCount);
        QFETCH(QString, message);
        QString error;
        // The label carries a placeholder that must appear unchanged.
        const QList<Row> rows =
            decodeRecords(QByteArray(payloadSize, 1), length, {field("Tooth %2", startBit, bitCount)}, &error).toRows();
        QVERIFY(rows.isEmpty());
        QCOMPARE(error, message);
        // Without an error text the result is the same.
        QVERIFY(decodeRecords(QByteArray(payloadSize, 1), length, {field("T", startBit, bitCount)}).isEmpty());
    }

    void decodeToothLog_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("translate");
        QTest::addColumn<QList<double>>("intervals");
        QTest::addColumn<QString>("message");
        const QString format = QStringLiteral("Invalid tooth interval format (expected 32-bit records)");
        const QString negative = QStringLiteral("Invalid tooth interval (negative)");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("one interval") << QByteArray::fromHex("0000022b") << 1.0 << 0.0 << QList<double>{555} << "";
        // Translate comes first here too: (555 + 1) * 0.5 = 278 and (1 + 1) * 0.5 = 1.
        QTest::newRow("scaled") << QByteArray::fromHex("0000022b00000001") << 0.5 << 1.0 << QList<double>{278, 1}
                                << "";
        QTest::newRow("some zero") << QByteArray::fromHex("0000000000000002") << 1.0 << 0.0 << QList<double>{0, 2}
                                   << "";
        // A log of nothing but zeros counts as no data and gives an empty list without an error,
        // whereas a single zero among other values, as in the row above, is kept.
        QTest::newRow("all zero") << QByteArray(8, 0) << 1.0 << 0.0 << QList<double>{} << "";
        QTest::newRow("empty") << QByteArray() << 1.0 << 0.0 << QList<double>{} << "";
        QTest::newRow("three bytes") << QByteArray(3, 1) << 1.0 << 0.0 << QList<double>{} << format;
        QTest::newRow("scale 0") << QByteArray(4, 1) << 0.0 << 0.0 << QList<double>{} << format;
        QTest::newRow("negative scale") << QByteArray(4, 1) << -1.0 << 0.0 << QList<double>{} << format;
        QTest::newRow("infinite translate") << QByteArray(4, 1) << 1.0 << inf << QList<double>{} << format;
        QTest::newRow("NaN scale") << QByteArray(4, 1) << qQNaN() << 0.0 << QList<double>{} << format;
        QTest::newRow("negative interval") << QByteArray::fromHex("00000001") << 1.0 << -1000.0 << QList<double>{}
                                           << negative;
        // 4294967295 * 1e308 exceeds the range of a double and becomes infinity, which is refused
        // with the same message as a negative interval.
        QTest::newRow("overflowing interval") << QByteArray::fromHex("ffffffff") << 1e308 << 0.0 << QList<double>{}
                                              << negative;
    }

    void decodeToothLog()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, scale);
        QFETCH(double, translate);
        QFETCH(QList<double>, intervals);
        QFETCH(QString, message);
        QString error = QStringLiteral("stale");
        QCOMPARE(vl::toothlog::decodeToothLog(bytes, scale, translate, &error), intervals);
        QCOMPARE(error, message);
    }

    void decodeCompositeLog_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<quint64>>("times");
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<QString>("message");
        // The counter has 32 bits and the entries 64. From 0xfffffff0 to 0x10 is a step of 32
        // modulo 2^32, so the time goes on to 4294967280 + 32 = 4294967312.
        QTest::newRow("counter wraps") << QByteArray::fromHex("fffffff001" "0000001002")
                                       << QList<quint64>{4294967280ULL, 4294967312ULL} << QList<int>{1, 2} << "";
        // 90 after 100 is a step back and its entry is left out. The following 120 keeps its own
        // time, so the dropped entry does not shift what comes after it.
        QTest::newRow("step back dropped") << QByteArray::fromHex("0000006401" "0000005a02" "0000007803")
                                           << QList<quint64>{100, 120} << QList<int>{1, 3} << "";
        // Every step is 0x7fffffff, the largest that still counts as forward. The sum passes 2^32
        // at the fourth entry and 2^33 at the sixth.
        QTest::newRow("wraps twice")
            << QByteArray::fromHex("0000000001" "7fffffff02" "fffffffe03" "7ffffffd04" "fffffffc05" "7ffffffb06")
            << QList<quint64>{0, 0x7fffffffULL, 0xfffffffeULL, 0x17ffffffdULL, 0x1fffffffcULL, 0x27ffffffbULL}
            << QList<int>{1, 2, 3, 4, 5, 6} << "";
        // A step of exactly 2^31 could be read either way and is taken as backward.
        QTest::newRow("half the range is a step back") << QByteArray::fromHex("0000000001" "8000000002")
                                                       << QList<quint64>{0} << QList<int>{1} << "";
        QTest::newRow("equal times kept") << QByteArray::fromHex("0000000a01" "0000000a00")
                                          << QList<quint64>{10, 10} << QList<int>{1, 0} << "";
        QTest::newRow("empty") << QByteArray() << QList<quint64>{} << QList<int>{} << "";
        QTest::newRow("incomplete") << QByteArray(6, 0) << QList<quint64>{} << QList<int>{}
                                    << QStringLiteral("Incomplete tooth logger entry (expected multiples of 5 bytes)");
    }

    void decodeCompositeLog()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<quint64>, times);
        QFETCH(QList<int>, flags);
        QFETCH(QString, message);
        QString error = QStringLiteral("stale");
        const QList<CompositeEntry> entries = vl::toothlog::decodeCompositeLog(bytes, &error);
        QCOMPARE(error, message);
        // The sizes must agree before the loop, which indexes the expected lists by the position
        // in entries.
        QCOMPARE(entries.size(), times.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries.at(i).time, times.at(i));
            QCOMPARE(int(entries.at(i).flags), flags.at(i));
        }
    }

    void unitsToMicroseconds_data()
    {
        // Blanks and case are ignored, and any text that is not a known unit, the empty one
        // included, falls back to a factor of 1.
        QTest::addColumn<QString>("units");
        QTest::addColumn<double>("factor");
        QTest::newRow("ms with blanks") << " MS " << 1000.0;
        QTest::newRow("s") << "S" << 1000000.0;
        QTest::newRow("us") << "us" << 1.0;
        QTest::newRow("micro sign") << QStringLiteral("µs") << 1.0;
        QTest::newRow("empty") << "" << 1.0;
        QTest::newRow("other") << "Flag" << 1.0;
    }

    void unitsToMicroseconds()
    {
        QFETCH(QString, units);
        QFETCH(double, factor);
        QCOMPARE(vl::toothlog::unitsToMicroseconds(units), factor);
    }
};

// A QCoreApplication is enough for these tests. The class is declared in a source file, so the moc
// output has to be included after it.
QTEST_GUILESS_MAIN(FrameDecodingTest)
#include "tst_framedecoding.moc"
