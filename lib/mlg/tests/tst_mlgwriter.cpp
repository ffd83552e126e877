/*
 * Checks the MLG writer from two sides: its raw bytes are compared with fixture logs and hex
 * strings, and its output is parsed back by MlgFile so that fields, records, markers and offsets
 * can be compared with the input. A writer gets its fields and version at construction, accepts
 * one writeHeader call, then appends records and markers to a single byte buffer under one shared
 * block counter. Tests build their own writers, so no state passes between them. Misuse and
 * oversized headers must throw.
 */
#include "TestSupport.h"

#include "mlg/MlgFile.h"
#include "mlg/MlgWriter.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace vl::mlg;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Sets only the members given here. The record offset is left to the writer, which derives it from
// the field order, and bit-field members are left to the test that needs them.
MlgField makeField(quint8 type, const QString &name, const QString &units = {}, float scale = 1.0f,
                   float transform = 0.0f, qint8 digits = 0, const QString &category = {})
{
    MlgField field;
    field.dataType = type;
    field.name = name;
    field.units = units;
    field.scale = scale;
    field.transform = transform;
    field.digits = digits;
    field.category = category;
    return field;
}

// Writes one record with a single field of the type and reads its value back.
double writtenAndRead(quint8 type, double value)
{
    // Values go in and come out raw: scale and transform are only stored in the descriptor, so a
    // difference between input and result comes from the type's encoding alone.
    MlgWriter writer({makeField(type, QStringLiteral("v"))}, 2);
    writer.writeHeader(0, {});
    writer.appendRecord(1, {value});
    return MlgFile::parse(writer.bytes).records.at(0).values.at(0);
}

} // namespace

// Qt Test finds the tests through the private slots and runs each once per row of the slot with
// the same name plus "_data", if there is one. A new test must therefore be a private slot.
class MlgWriterTest : public QObject
{
    Q_OBJECT

private slots:
    // The writer's bytes equal the logs that the fixture script builds by
    // hand from the same fields and blocks.
    void bytesEqualHandBuiltLogs()
    {
        {
            // Timestamps may go backwards, here from 500 to 400 and from 65000 to 200. Blocks keep
            // the order of the append calls.
            MlgWriter writer({makeField(0, QStringLiteral("TPS"), QStringLiteral("%"))}, 1);
            writer.writeHeader(0, {});
            const int stamps[] = {500, 400, 65000, 200, 400};
            for (int i = 0; i < 5; ++i)
                writer.appendRecord(stamps[i], {double(i + 1)});
            QCOMPARE(writer.bytes, readFixture("time-wrap.mlg"));
        }
        {
            MlgWriter writer({makeField(0, QStringLiteral("n"))}, 1);
            writer.writeHeader(0, {});
            // The run passes two limits: the block counter restarts after 254, so record 255
            // carries 0 again, and timestamps outgrow 16 bits from i = 66 on. The modulo keeps
            // values within one byte, since larger ones would be clamped to 255.
            for (int i = 0; i < 300; ++i)
                writer.appendRecord(i * 1000, {double(i % 256)});
            QCOMPARE(writer.bytes, readFixture("counter-wrap.mlg"));
            QCOMPARE(writer.recordCount, 300);
        }
        {
            MlgWriter writer({makeField(7, QStringLiteral("time"), QStringLiteral("s"), 1.0f, 0.0f, 3,
                                        QStringLiteral("Time")),
                              makeField(2, QStringLiteral("RPM"), QStringLiteral("rpm"), 0.5f, 10.0f, 0,
                                        QStringLiteral("Engine"))},
                             2);
            writer.writeHeader(1600000000, {});
            // A marker is allowed before the first record. It takes a counter value like a record
            // does, but does not add to recordCount, which ends at 3 here.
            writer.appendMarker(5, QStringLiteral("before any record"));
            writer.appendRecord(10, {5.0, 100});
            writer.appendRecord(20, {1.0, 200});
            writer.appendMarker(25, QStringLiteral("after"));
            writer.appendRecord(30, {2.5, 300});
            QCOMPARE(writer.bytes, readFixture("time-field.mlg"));
            QCOMPARE(writer.recordCount, 3);
        }
        {
            MlgWriter writer({makeField(2, QStringLiteral("RPM"), QStringLiteral("rpm")),
                              makeField(7, QStringLiteral("AFR"), {}, 1.0f, 0.0f, 2)},
                             2);
            writer.writeHeader(1234567890, {});
            writer.appendRecord(1000, {800, 14.7});
            writer.appendRecord(2000, {900, 14.5});
            writer.appendMarker(2500, QStringLiteral("cut ahead"));
            writer.appendRecord(3000, {1000, 13.9});
            writer.appendRecord(4000, {1100, 13.1});
            // A record block takes 11 bytes here: 4 of block header, 2 for RPM, 4 for AFR and 1
            // checksum. Dropping 5 leaves 6, so the log ends right after the last RPM value.
            writer.bytes.chop(11 - 6);
            QCOMPARE(writer.bytes, readFixture("truncated.mlg"));
        }
    }

    void headerOffsets_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("info");
        QTest::addColumn<quint32>("infoOffset");
        QTest::addColumn<quint32>("dataOffset");
        // Version 1 has a 22-byte header and 55 bytes per field, so two fields end at 22 + 110 =
        // 132. Version 2 has 24 and 89, giving 24 + 178 = 202. The info text adds its length plus
        // a terminating zero, 4 bytes for "abc". Without info the info offset is 0.
        QTest::newRow("version 1 without info") << 1 << QString() << 0U << 132U;
        QTest::newRow("version 2 with info") << 2 << QStringLiteral("abc") << 202U << 206U;
        QTest::newRow("version 1 with info") << 1 << QStringLiteral("abc") << 132U << 136U;
        QTest::newRow("version 0 is version 1") << 0 << QString() << 0U << 132U;
        QTest::newRow("version 5 is version 2") << 5 << QString() << 0U << 202U;
    }

    void headerOffsets()
    {
        QFETCH(int, version);
        QFETCH(QString, info);
        QFETCH(quint32, infoOffset);
        QFETCH(quint32, dataOffset);
        MlgWriter writer({makeField(0, QStringLiteral("a")), makeField(7, QStringLiteral("b"))}, quint16(version));
        // The record length counts the values only, 1 + 4 bytes, and leaves out the block header
        // and checksum. The second field starts where the first ends, at 1.
        QCOMPARE(writer.recordLength, 5);
        QCOMPARE(writer.fields[1].recordOffset, 1);
        writer.writeHeader(42, info);
        QCOMPARE(writer.bytes.size(), qsizetype(dataOffset));
        const MlgFile log = MlgFile::parse(writer.bytes);
        // The version number is stored as given, even where the layout is that of another version:
        // 0 reads back as 0 and 5 as 5.
        QCOMPARE(log.version, version);
        QCOMPARE(log.infoOffset, infoOffset);
        QCOMPARE(log.dataOffset, dataOffset);
        QCOMPARE(log.info.has_value(), !info.isEmpty());
        QCOMPARE(log.timestamp, 42U);
        // The explicit length is needed because the signature contains a zero byte, at which a
        // plain C string would end.
        QVERIFY(writer.bytes.startsWith(QByteArray("MLVLG\0", 6)));
    }

    void valueEncoding_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Integer types clamp to their range first and drop the fraction toward zero, so 300.7
        // becomes 255 and -12.9 becomes -12, not -13. NaN has no integer counterpart and is stored
        // as 0.
        QTest::newRow("u08 300.7") << 0 << 300.7 << 255.0;
        QTest::newRow("u08 -4") << 0 << -4.0 << 0.0;
        QTest::newRow("u08 12.9") << 0 << 12.9 << 12.0;
        QTest::newRow("u08 NaN") << 0 << kNaN << 0.0;
        QTest::newRow("s08 -12.9") << 1 << -12.9 << -12.0;
        QTest::newRow("s08 -200") << 1 << -200.0 << -128.0;
        QTest::newRow("s08 infinity") << 1 << kInf << 127.0;
        QTest::newRow("u16 70000") << 2 << 70000.0 << 65535.0;
        QTest::newRow("s16 -40000") << 3 << -40000.0 << -32768.0;
        QTest::newRow("u32 5e9") << 4 << 5e9 << 4294967295.0;
        QTest::newRow("u32 -infinity") << 4 << -kInf << 0.0;
        QTest::newRow("s32 3e9") << 5 << 3e9 << 2147483647.0;
        QTest::newRow("s32 -3e9") << 5 << -3e9 << -2147483648.0;
        QTest::newRow("s32 NaN") << 5 << kNaN << 0.0;
        // The largest 64-bit integer, 2^63 - 1, has no exact double, so both the expected literal
        // and the value read back round to 2^63. The row guards the clamp: converting 2^63
        // directly would overflow.
        QTest::newRow("s64 2^63") << 6 << 9223372036854775808.0 << 9223372036854775807.0;
        QTest::newRow("s64 -1e300") << 6 << -1e300 << -9223372036854775808.0;
        QTest::newRow("s64 -2.5") << 6 << -2.5 << -2.0;
        QTest::newRow("s64 NaN") << 6 << kNaN << 0.0;
        QTest::newRow("float NaN") << 7 << kNaN << kNaN;
        QTest::newRow("float 0.1") << 7 << 0.1 << double(0.1f);
        // Floats are not clamped: a value beyond the float range becomes infinity, and NaN stays
        // NaN.
        QTest::newRow("float 1e300") << 7 << 1e300 << kInf;
        QTest::newRow("bits8 300") << 10 << 300.0 << 255.0;
        QTest::newRow("bits16 1.9") << 11 << 1.9 << 1.0;
        QTest::newRow("bits32 -1") << 12 << -1.0 << 0.0;
        // For these type codes the 7 must not come through: the value reads back as 0, and neither
        // the writer nor the reader throws.
        QTest::newRow("code 16 not written") << 16 << 7.0 << 0.0;
        QTest::newRow("code 100 not written") << 100 << 7.0 << 0.0;
        QTest::newRow("code 103 not written") << 103 << 7.0 << 0.0;
        QTest::newRow("code 107 not written") << 107 << 7.0 << 0.0;
        QTest::newRow("code 8 not written") << 8 << 7.0 << 0.0;
        QTest::newRow("code 99 not written") << 99 << 7.0 << 0.0;
    }

    void valueEncoding()
    {
        QFETCH(int, type);
        QFETCH(double, value);
        QFETCH(double, expected);
        const double read = writtenAndRead(quint8(type), value);
        // A plain == would fail the row that expects NaN, as NaN never equals itself. The message
        // shows the value that was read.
        QVERIFY2(sameNumber(read, expected), qPrintable(QString::number(read)));
    }

    void checksumAndBlockLayout()
    {
        MlgWriter writer({makeField(0, QStringLiteral("a")), makeField(2, QStringLiteral("b"))}, 1);
        writer.writeHeader(0, {});
        const qsizetype start = writer.bytes.size();
        // The timestamp loses its high bits, 0x12345 becoming 2345, and multi-byte values are
        // stored high byte first, 1000 as 03e8. The checksum sums the value bytes only: c8 + 03 +
        // e8 = 1b3, of which the low byte b3 is kept.
        writer.appendRecord(0x12345, {200, 1000});
        const QByteArray block = writer.bytes.mid(start);
        // type 0, counter 0, low 16 bits of the timestamp, values, checksum.
        QCOMPARE(block, QByteArray::fromHex("00002345c803e8b3"));
        // The marker continues the counter at 1, and -1 is stored as ffff. Its size is fixed at 54
        // bytes, 4 of block header and 50 of text, however short the text is.
        writer.appendMarker(-1, QStringLiteral("x"));
        QCOMPARE(writer.bytes.mid(start + block.size(), 5), QByteArray::fromHex("0101ffff78"));
        QCOMPARE(writer.bytes.size(), start + block.size() + 54);
    }

    void counterRunsTo254()
    {
        MlgWriter writer({makeField(0, QStringLiteral("a"))}, 2);
        writer.writeHeader(0, {});
        // Records at even i and markers at odd i draw on the same counter, so these 128 records
        // and 127 markers use up 0 to 254. The last marker, at i = 253, thus carries 253.
        for (int i = 0; i < 255; ++i)
            i % 2 ? writer.appendMarker(i, {}) : writer.appendRecord(i + 1, {1});
        QCOMPARE(writer.counter, 0); // after 254 comes 0
        writer.appendRecord(999, {2});
        const MlgFile log = MlgFile::parse(writer.bytes);
        QCOMPARE(log.records.last().counter, 0);
        QCOMPARE(log.markers.last().counter, 253);
        QCOMPARE(writer.recordCount, 129);
    }

    void texts()
    {
        const QString longName = QString(40, u'n');
        // Each text is longer than its slot or holds characters outside ASCII. One byte of a slot
        // is kept for the terminating zero: 33 characters remain of a name, 9 of the units and 49
        // of a marker.
        MlgWriter writer({makeField(0, longName, QStringLiteral("\u00b0Cabcdefghijk"), 1, 0, 0,
                                    QStringLiteral("Caf\u00e9 \U0001F600"))},
                         2);
        writer.writeHeader(0, QStringLiteral("info \u00e9") + QString(2000, u'i'));
        writer.appendRecord(1, {1});
        writer.appendMarker(2, QStringLiteral("\u00fcber ") + QString(60, u'm'));
        const MlgFile log = MlgFile::parse(writer.bytes);
        QCOMPARE(log.fields[0].name, QString(33, u'n'));
        QCOMPARE(log.fields[0].units, QStringLiteral("?Cabcdefg"));
        // Replacement works per UTF-16 unit, so the emoji, a surrogate pair, turns into two
        // question marks while the accented letter turns into one.
        QCOMPARE(log.fields[0].category, QStringLiteral("Caf? ??"));
        QCOMPARE(log.markers[0].text, QStringLiteral("?ber ") + QString(44, u'm'));
        // The info text is written whole; a reader keeps 1024 characters of it.
        QCOMPARE(log.dataOffset, 24U + 89 + 6 + 2000 + 1);
        QCOMPARE(*log.info, (QStringLiteral("info ?") + QString(2000, u'i')).left(1024));
    }

    void bitFieldBytesCarried()
    {
        MlgField field = makeField(11, QStringLiteral("flags"));
        field.displayStyle = 9;
        field.bitFieldStyle = 3;
        field.bitFieldIndex = 0xCAFEBABE;
        field.bitCount = 12;
        field.scale = 5.0f; // not stored for bit fields
        MlgWriter writer({field}, 1);
        writer.writeHeader(0, {});
        // 513 is 0x0201, so it comes back right only if both bytes of the 16-bit field are stored
        // in order.
        writer.appendRecord(0, {513});
        const MlgFile log = MlgFile::parse(writer.bytes);
        const MlgField &read = log.fields[0];
        QCOMPARE(read.displayStyle, 9);
        QCOMPARE(read.bitFieldStyle, 3);
        QCOMPARE(read.bitFieldIndex, 0xCAFEBABEU);
        QCOMPARE(read.bitCount, 12);
        QCOMPARE(read.scale, 1.0f);
        QCOMPARE(log.records[0].values[0], 513.0);
        // Reserved bytes 52 to 54 of the descriptor are zero.
        QCOMPARE(writer.bytes.mid(22 + 52, 3), QByteArray(3, '\0'));
    }

    // A log written by the writer reads back equal, in both versions.
    void roundTrip_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
    }

    void roundTrip()
    {
        QFETCH(int, version);
        QList<MlgField> fields;
        const quint8 types[] = {7, 0, 1, 2, 3, 4, 5, 6, 10, 11, 12};
        for (const quint8 type : types)
            fields.append(makeField(type, QStringLiteral("f%1").arg(type), QStringLiteral("u%1").arg(type),
                                    0.25f * (type + 1), -1.5f * type, qint8(type % 4),
                                    QStringLiteral("cat %1").arg(type)));
        // The reader takes record times from this field, so it keeps scale 1 and transform 0 to
        // make them equal the stored values.
        fields[0].name = QStringLiteral("Time");
        fields[0].scale = 1.0f;
        fields[0].transform = 0.0f;
        MlgWriter writer(fields, quint16(version));
        writer.writeHeader(1700000001, QStringLiteral("round trip"));
        QList<QList<double>> rows;
        for (int r = 0; r < 50; ++r) {
            QList<double> row;
            // The first column is computed in float precision, so storing it as a float loses
            // nothing. The others stay below 120, which fits even the signed 8-bit type, so no
            // clamping disturbs the exact comparison.
            for (int i = 0; i < fields.size(); ++i)
                row.append(i == 0 ? r * 0.1f : double((r * 37 + i * 11) % 120));
            rows.append(row);
            writer.appendRecord(r * 1000, row);
            if (r % 10 == 0)
                writer.appendMarker(r * 1000 + 1, QStringLiteral("marker %1").arg(r));
        }
        const MlgFile log = MlgFile::parse(writer.bytes);
        QCOMPARE(log.fields.size(), fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            const MlgField &a = writer.fields[i];
            const MlgField &b = log.fields[i];
            QCOMPARE(b.name, a.name);
            QCOMPARE(b.units, a.units);
            QCOMPARE(b.recordOffset, a.recordOffset);
            // Version 1 descriptors have no room for a category, so it reads back empty.
            QCOMPARE(b.category, version == 1 ? QString() : a.category);
            // Bit fields do not store scale, transform and digits, so these cannot survive the
            // trip.
            if (!MlgFile::isBitField(a.dataType)) {
                QCOMPARE(b.scale, a.scale);
                QCOMPARE(b.transform, a.transform);
                QCOMPARE(b.digits, a.digits);
            }
        }
        QCOMPARE(log.records.size(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            QCOMPARE(log.records[r].values, rows[r]);
            QCOMPARE(log.records[r].timestamp, quint16((r * 1000) & 0xFFFF));
            // Times come from the Time field and not from the block timestamps: record 10 has
            // timestamp 10000 but a time of about 1.
            QCOMPARE(log.records[r].time, double(r * 0.1f));
        }
        QCOMPARE(log.markers.size(), 5);
        QCOMPARE(log.markers[4].text, QStringLiteral("marker 40"));
        // A marker takes the time of the record before it, although its own timestamp is one
        // higher.
        QCOMPARE(log.markers[4].time, log.records[40].time);
    }

    void misuse()
    {
        MlgWriter writer({makeField(0, QStringLiteral("a")), makeField(0, QStringLiteral("b"))}, 2);
        QCOMPARE(thrownText([&] { writer.appendRecord(0, {1, 2}); }),
                 QStringLiteral("Header must be written before data records"));
        QCOMPARE(thrownText([&] { writer.appendMarker(0, {}); }),
                 QStringLiteral("Header must be written before markers"));
        QVERIFY(writer.bytes.isEmpty());
        writer.writeHeader(0, {});
        QCOMPARE(thrownText([&] { writer.writeHeader(0, {}); }), QStringLiteral("Header has already been written"));
        // The length check must run before anything is appended. A refused record leaves bytes,
        // counter and recordCount unchanged, so the writer can still be used.
        const QByteArray before = writer.bytes;
        QCOMPARE(thrownText([&] { writer.appendRecord(0, {1}); }),
                 QStringLiteral("Values array length must match field count"));
        QCOMPARE(writer.bytes, before);
        QCOMPARE(writer.counter, 0);
        QCOMPARE(writer.recordCount, 0);
        try {
            writer.appendRecord(0, {1, 2, 3});
            QFAIL("no exception");
        } catch (const std::invalid_argument &) {
        }
    }

    // The header holds the record length, the field count and the version 1
    // info offset in 16 bits: values that do not fit are refused rather than
    // written as a log that reads back as something else.
    void headerLimits()
    {
        // 8192 fields of 8 bytes make 65536, one more than 16 bits can hold. Construction still
        // succeeds, and only writeHeader refuses, before it touches the bytes or headerWritten.
        QList<MlgField> wide(8192, makeField(6, QStringLiteral("w")));
        MlgWriter tooLong(wide, 2);
        QCOMPARE(tooLong.recordLength, 65536);
        QVERIFY(!thrownText([&] { tooLong.writeHeader(0, {}); }).isEmpty());
        QVERIFY(tooLong.bytes.isEmpty());
        QVERIFY(!tooLong.headerWritten);

        // In version 1 the info text would start at 22 + 1200 * 55 = 66022, beyond 65535. Version
        // 2 places it even later, at 24 + 1200 * 89 = 106824, yet accepts it.
        QList<MlgField> many(1200, makeField(0, QStringLiteral("n")));
        MlgWriter farInfo(many, 1);
        QVERIFY(!thrownText([&] { farInfo.writeHeader(0, QStringLiteral("info")); }).isEmpty());
        QVERIFY(farInfo.bytes.isEmpty());
        MlgWriter version2(many, 2);
        version2.writeHeader(0, QStringLiteral("info"));
        QCOMPARE(*MlgFile::parse(version2.bytes).info, QStringLiteral("info"));
    }

    void save()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.mlg");
        {
            // The old file is longer than the new log, so leftover bytes would show up if save did
            // not truncate it. The inner scope closes the file before save opens the path.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(10000, 'x'));
        }
        MlgWriter writer({makeField(0, QStringLiteral("a"))}, 2);
        writer.writeHeader(0, {});
        writer.appendRecord(1, {3});
        writer.save(path);
        QCOMPARE(MlgFile::load(path).records.size(), 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), writer.bytes);

        // The parent directory does not exist, so opening must fail. The error names the path, and
        // save does not create the directory.
        const QString unwritable = dir.filePath("missing/log.mlg");
        QCOMPARE(thrownText([&] { writer.save(unwritable); }), "Cannot write MLG file: " + unwritable);
        QVERIFY(!QFile::exists(unwritable));
    }
};

// The guiless main needs no display. The moc include below is required because the Q_OBJECT class
// is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(MlgWriterTest)
#include "tst_mlgwriter.moc"
