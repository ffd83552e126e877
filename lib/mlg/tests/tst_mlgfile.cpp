/*
 * Checks how MlgFile reads MLG logs, from bytes with parse and from disk with load, with and
 * without a record visitor. The input is either a stored fixture, a fixture with a few header
 * bytes patched or its end cut off, or a log built by MlgWriter. Expected numbers are mostly
 * written out by hand; where a log is too large for that, the results of load and parse are held
 * against each other. Tests share only constants and the small helpers below, so they can run
 * alone or in any order.
 */
#include "TestSupport.h"

#include "mlg/MlgFile.h"
#include "mlg/MlgWriter.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::mlg;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
// NaN is unequal to itself, so table entries holding it cannot be checked with a plain ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The raw values the fixture script stores in the three records of the
// all-types logs, as the reader must decode them.
const QList<QList<double>> kAllTypeValues = {
    {200, -5, 60000, -30000, 4000000000.0, -2000000000.0, -5000000000.0, 1.5,
     165, 48879, 3735928559.0, 7,
     250, -100, 1234, -1234, 123456789, -123456789, 1234567890123.0, 0.25,
     0, 0, 0, 0, 0, 0},
    {0, 127, 0, 32767, 0, 2147483647, 9007199254740992.0, kNaN,
     0, 0, 0, 255,
     0, -128, 65535, -32768, 4294967295.0, -2147483648.0, -9223372036854775808.0, -kInf,
     0, 0, 0, 0, 0, 0},
    {255, -128, 65535, -32768, 4294967295.0, -2147483648.0, 9223372036854775807.0, kInf,
     255, 65535, 4294967295.0, 0,
     1, 1, 1, 1, 1, 1, 1, -0.0,
     0, 0, 0, 0, 0, 0},
};

// Writes the high byte first, the byte order of the header. The tests patch the version at 6 and,
// in version 1, the info offset at 12 and the record length at 18. Version 2 has a 4-byte info
// offset, which moves the record length to 20.
void setU16(QByteArray &bytes, int offset, quint16 value)
{
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value);
}

// Builds a log whose only field is a 32-bit float named "Time", so the given times come back as
// record times. Times such as 0.25 are exact in a float; others would return slightly changed.
MlgFile logWithTimes(const QList<double> &times)
{
    MlgField time;
    time.dataType = 7; // F32
    time.name = QStringLiteral("Time");
    MlgWriter writer({time}, 2);
    writer.writeHeader(0, {});
    for (const double t : times)
        writer.appendRecord(qint64(t * 100000), {t});
    // The stamps written above agree with the field, counting 10-microsecond ticks: 0.25 s becomes
    // 25000.
    return MlgFile::parse(writer.bytes);
}

// A log of fieldCount one-byte fields in records of recordLength bytes, the
// first field "Time", with blocks filling about size bytes.
QByteArray byteFieldLog(int fieldCount, int recordLength, qint64 size)
{
    QList<MlgField> fields(fieldCount);
    for (int i = 0; i < fieldCount; ++i)
        fields[i].name = i == 0 ? QStringLiteral("Time") : QStringLiteral("f%1").arg(i);
    MlgWriter writer(fields, 2);
    writer.writeHeader(0, {});
    // The size limit below applies to the blocks alone, so the header and its descriptors, 89
    // bytes per field, come on top of it.
    const int headerEnd = int(writer.bytes.size());
    // The writer sets the record length to the sum of the field widths. Overwriting it lets
    // records be shorter than their fields or carry padding after them.
    setU16(writer.bytes, 20, quint16(recordLength));
    // One zero type byte, then counter, two timestamp bytes, the values and the checksum, all
    // 0x01. The checksum need not match, since the reader keeps it without verifying it, and every
    // value inside the record decodes as 1.
    const QByteArray block = QByteArray(1, '\0') + QByteArray(recordLength + 4, '\x01');
    while (writer.bytes.size() - headerEnd + block.size() <= size)
        writer.bytes.append(block);
    return writer.bytes;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". A helper must therefore stay out of the private slots section, or it would run as
// a test.
class MlgFileTest : public QObject
{
    Q_OBJECT

private slots:
    // Both fixtures hold the same fields and records in the two header layouts, so one test body
    // serves both and branches only where the layouts differ.
    void allTypes_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << "all-types-v1.mlg" << 1;
        QTest::newRow("version 2") << "all-types-v2.mlg" << 2;
    }

    void allTypes()
    {
        QFETCH(QString, fixture);
        QFETCH(int, version);
        const MlgFile log = MlgFile::parse(readFixture(fixture));
        QCOMPARE(log.version, version);
        QCOMPARE(log.timestamp, 1700000000U);
        // The last of the 26 fields starts at byte 80 and takes 4, which gives 84.
        QCOMPARE(log.recordLength, 84);
        QCOMPARE(log.fieldCount, 26);
        QCOMPARE(log.fields.size(), 26);
        // The info text follows the descriptors directly: 22 + 26 * 55 = 1452 for version 1 and 24
        // + 26 * 89 = 2338 for version 2.
        QCOMPARE(log.infoOffset, version == 1 ? 22U + 26 * 55 : 24U + 26 * 89);
        // Data starts after the info text and its zero byte: 1452 + 11 + 1 = 1464, and 2338 + 31 +
        // 1 = 2370.
        QCOMPARE(log.dataOffset, version == 1 ? 1464U : 2370U);
        QVERIFY(log.info.has_value());
        QCOMPARE(*log.info, version == 1 ? QStringLiteral("v1 test log")
                                         : QStringLiteral("Velmora test log \u00e9\r\nsecond line"));
        // Only load knows a file name; a log parsed from bytes has an empty path.
        QVERIFY(log.path.isEmpty());
        QVERIFY(!log.truncated);

        const MlgField &u08 = log.fields[0];
        QCOMPARE(u08.dataType, 0);
        QCOMPARE(u08.name, QStringLiteral("u08"));
        QCOMPARE(u08.units, QStringLiteral("C"));
        QCOMPARE(u08.displayStyle, 3);
        QCOMPARE(u08.scale, 0.1f);
        QCOMPARE(u08.transform, -40.0f);
        QCOMPARE(u08.digits, 1);
        // The number of digits takes one byte in the descriptor and is signed: the writer would
        // store -1 as 0xFF, and it has to come back negative.
        QCOMPARE(log.fields[1].digits, -1);
        QCOMPARE(log.fields[3].units, QStringLiteral("?C"));
        // Infinite and NaN factors are passed on as stored; the reader neither rejects the log nor
        // replaces them.
        QVERIFY(std::isinf(log.fields[3].scale));
        QVERIFY(std::isnan(log.fields[4].transform));

        const MlgField &bits = log.fields[8];
        QCOMPARE(bits.dataType, 10);
        QCOMPARE(bits.displayStyle, 1);
        QCOMPARE(bits.bitFieldStyle, 2);
        QCOMPARE(bits.bitFieldIndex, 0x01020304U);
        QCOMPARE(bits.bitCount, 5);
        // A bit field's descriptor holds its style, index and count in the nine bytes where other
        // types hold these three, so they read as neutral values: scale 1, transform 0 and no
        // digits.
        QCOMPARE(bits.scale, 1.0f);
        QCOMPARE(bits.transform, 0.0f);
        QCOMPARE(bits.digits, 0);
        // The full 32-bit range has to survive, so the index must not pass through a signed
        // number.
        QCOMPARE(log.fields[10].bitFieldIndex, 0xFFFFFFFFU);
        QCOMPARE(log.fields[11].bitCount, 1);

        // Commas and line breaks inside a name are kept as they are; they need escaping only where
        // a name is written out as text.
        QCOMPARE(log.fields[20].name, QStringLiteral("a,b"));
        QCOMPARE(log.fields[22].name, QStringLiteral("cr\rname"));
        QCOMPARE(log.fields[23].name, QStringLiteral("caf?"));
        QCOMPARE(log.fields[24].name, QString(34, u'N')); // no closing zero: read whole
        QCOMPARE(log.fields[24].units, QString(10, u'U'));
        // A version 1 descriptor ends before the category, so the reader must leave it empty and
        // not take bytes of the next descriptor for it.
        QCOMPARE(log.fields[24].category, version == 1 ? QString() : QString(34, u'K'));
        QCOMPARE(log.fields[0].category, version == 1 ? QString() : QStringLiteral("Engine"));
        QCOMPARE(log.fields[1].category, version == 1 ? QString() : QStringLiteral("Fuel, main"));

        // Each field starts where the one before it ends, with no alignment: the 8-byte field at
        // 14 is followed by one at 22. Values must therefore be read byte by byte and not through
        // an aligned pointer.
        const int offsets[] = {0, 1, 2, 4, 6, 10, 14, 22, 26, 27, 29, 33, 34, 35, 36, 38, 40, 44,
                               48, 56, 60, 64, 68, 72, 76, 80};
        for (int i = 0; i < 26; ++i)
            QCOMPARE(log.fields[i].recordOffset, offsets[i]);

        QCOMPARE(log.records.size(), 3);
        for (int r = 0; r < 3; ++r) {
            // The table includes NaN, infinities and -0.0, and QCOMPARE takes -0.0 for 0.0 and
            // allows small differences, so the values go through sameNumber. The largest 64-bit
            // integer in the third record has no exact double and reads as 2 to the power of 63.
            QCOMPARE(log.records[r].values.size(), 26);
            for (int i = 0; i < 26; ++i)
                QVERIFY2(sameNumber(log.records[r].values[i], kAllTypeValues[r][i]),
                         qPrintable(QStringLiteral("record %1 field %2: %3").arg(r).arg(i)
                                        .arg(log.records[r].values[i])));
        }
        QCOMPARE(log.records[0].counter, 0);
        QCOMPARE(log.records[1].counter, 1);
        // Markers use up counter values too: the marker between the second and third record has
        // counter 2, so this record has 3.
        QCOMPARE(log.records[2].counter, 3);
        QCOMPARE(log.records[2].timestamp, 200);
        QCOMPARE(log.records[0].time, 100 * 0.00001);
        QCOMPARE(log.records[1].time, 65000 * 0.00001);
        // The stamp falls from 65000 to 200, which counts as one wrap of the 16-bit timestamp and
        // adds 65536 ticks: 65736 ticks, or 0.65736 s.
        QCOMPARE(log.records[2].time, (65536 + 200) * 0.00001);
        QCOMPARE(log.records[0].checksum, 0x29); // kept as stored

        QCOMPARE(log.markers.size(), 2);
        QCOMPARE(log.markers[0].text, QStringLiteral("lap, one"));
        QCOMPARE(log.markers[0].counter, 2);
        QCOMPARE(log.markers[0].timestamp, 65100);
        // A marker takes the time of the record before it, not one from its own stamp: 65100 ticks
        // would be 0.651 s, but the marker reads 0.65 s.
        QCOMPARE(log.markers[0].time, log.records[1].time);
        // Fifty characters fill the marker's text field with no room for a closing zero, and the
        // reader must stop at the field's width.
        QCOMPARE(log.markers[1].text, QString(50, u'M'));
        QCOMPARE(log.markers[1].time, log.records[2].time);
    }

    // Compares the two layouts with each other, so that a difference shows even in a field for
    // which allTypes has no expected name or index.
    void versionsReadAlike()
    {
        const MlgFile v1 = MlgFile::parse(readFixture("all-types-v1.mlg"));
        const MlgFile v2 = MlgFile::parse(readFixture("all-types-v2.mlg"));
        for (int i = 0; i < v1.fields.size(); ++i) {
            QCOMPARE(v1.fields[i].name, v2.fields[i].name);
            QCOMPARE(v1.fields[i].dataType, v2.fields[i].dataType);
            QCOMPARE(v1.fields[i].bitFieldIndex, v2.fields[i].bitFieldIndex);
            QVERIFY(v1.fields[i].category.isEmpty());
        }
        for (int r = 0; r < v1.records.size(); ++r) {
            QCOMPARE(v1.records[r].time, v2.records[r].time);
            for (int i = 0; i < v1.fields.size(); ++i)
                QVERIFY(sameNumber(v1.records[r].values[i], v2.records[r].values[i]));
        }
    }

    // 0 and 1 select the version 1 layout, any higher number version 2.
    void versionNumberSelectsLayout_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("version");
        QTest::newRow("0 reads as version 1") << "all-types-v1.mlg" << 0;
        QTest::newRow("7 reads as version 2") << "all-types-v2.mlg" << 7;
    }

    void versionNumberSelectsLayout()
    {
        QFETCH(QString, fixture);
        QFETCH(int, version);
        QByteArray bytes = readFixture(fixture);
        // The version is the two bytes right after the six of the magic. Only the number changes
        // here; the rest of the header keeps the layout it was stored in.
        setU16(bytes, 6, quint16(version));
        const MlgFile log = MlgFile::parse(bytes);
        // The stored number is reported as it is, not turned into 1 or 2.
        QCOMPARE(log.version, version);
        QCOMPARE(log.records.size(), 3);
        // Reaching the last descriptor takes 25 steps of 55 or 89 bytes, so this name comes out
        // right only when the layout was chosen correctly.
        QCOMPARE(log.fields[25].name, QStringLiteral("other"));
    }

    void magic_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("error");
        // Only the five letters are checked. The empty error text means that parse must not throw.
        QTest::newRow("sixth byte any value") << QByteArray("MLVLG\x7f", 6) << QString();
        // The explicit length of 6 keeps zero bytes inside the literal, which would otherwise end
        // it.
        QTest::newRow("other letters") << QByteArray("MLVLX\0", 6)
                                       << "Invalid MLG file format. Expected 'MLVLG', got 'MLVLX'";
        QTest::newRow("six letters, five quoted") << QByteArray("ABCDEF", 6)
                                                  << "Invalid MLG file format. Expected 'MLVLG', got 'ABCDE'";
        // A zero byte ends the quoted text, so a zero at the front leaves nothing between the
        // quotes.
        QTest::newRow("zero first byte") << QByteArray("\0MLVLG", 6)
                                         << "Invalid MLG file format. Expected 'MLVLG', got ''";
        // Each byte above 0x7F is quoted as its own question mark. These two would be a single
        // letter in UTF-8, so two marks show that the bytes are not decoded as such.
        QTest::newRow("high bytes") << QByteArray("ML\xc3\xa9G\0", 6)
                                    << "Invalid MLG file format. Expected 'MLVLG', got 'ML??G'";
        QTest::newRow("short zero text") << QByteArray("ML\0VLG", 6)
                                         << "Invalid MLG file format. Expected 'MLVLG', got 'ML'";
    }

    void magic()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, error);
        QByteArray bytes = readFixture("time-wrap.mlg");
        // Just the magic of a valid log is replaced, so an error can come from nothing else.
        bytes.replace(0, 6, head);
        QCOMPARE(thrownText([&] { MlgFile::parse(bytes); }), error);
    }

    // A cut inside the header, the descriptors or the info text leaves
    // nothing to read; a cut inside a block keeps the complete blocks.
    void cutFile_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("markers");
        QTest::addColumn<bool>("truncated");
        const int data = 2370;     // data offset of all-types-v2.mlg
        const int block = 5 + 84;  // one data block
        // From the data offset the fixture holds a record of 89 bytes, three stray bytes, a second
        // record, a marker of 54 bytes and a third record. The lengths below are sums of these
        // parts.
        QTest::newRow("empty") << 0 << true << 0 << 0 << false;
        QTest::newRow("five bytes") << 5 << true << 0 << 0 << false;
        QTest::newRow("magic only") << 6 << true << 0 << 0 << false;
        QTest::newRow("inside the header") << 20 << true << 0 << 0 << false;
        // 24 + 890 + 3 = 917 bytes, three bytes into the eleventh descriptor.
        QTest::newRow("inside the descriptors") << 24 + 89 * 10 + 3 << true << 0 << 0 << false;
        QTest::newRow("inside the info text") << 2338 + 10 << true << 0 << 0 << false;
        // A log without a single block is valid: no records, no error, and nothing was cut.
        QTest::newRow("at the data offset") << data << false << 0 << 0 << false;
        QTest::newRow("inside the first block") << data + 40 << false << 0 << 0 << true;
        // All 84 values are there, but a block counts only when it is complete, checksum included.
        QTest::newRow("just before a checksum") << data + block - 1 << false << 0 << 0 << true;
        QTest::newRow("after the first block") << data + block << false << 1 << 0 << false;
        // Stray bytes belong to no block, so a file that ends among them has lost nothing and is
        // not truncated.
        QTest::newRow("inside the stray bytes") << data + block + 2 << false << 1 << 0 << false;
        // A type byte alone already starts a block, so one byte more than the stray ones makes the
        // file truncated.
        QTest::newRow("at a block type byte") << data + block + 3 + 1 << false << 1 << 0 << true;
        QTest::newRow("inside a marker") << data + 2 * block + 3 + 20 << false << 2 << 0 << true;
        QTest::newRow("after the marker") << data + 2 * block + 3 + 54 << false << 2 << 1 << false;
        // Without its last two bytes the third block lacks its checksum and the end of its last
        // value. The marker before it stays.
        QTest::newRow("inside the last value") << data + 3 * block + 3 + 54 - 2 << false << 2 << 1 << true;
    }

    void cutFile()
    {
        QFETCH(int, length);
        QFETCH(bool, fails);
        QFETCH(int, records);
        QFETCH(int, markers);
        QFETCH(bool, truncated);
        const QByteArray bytes = readFixture("all-types-v2.mlg").left(length);
        if (fails) {
            // A cut before the data offset gives one and the same message, wherever it falls.
            QCOMPARE(thrownText([&] { MlgFile::parse(bytes); }), QStringLiteral("Unexpected end of MLG file"));
            return;
        }
        const MlgFile log = MlgFile::parse(bytes);
        QCOMPARE(log.records.size(), records);
        QCOMPARE(log.markers.size(), markers);
        // Field 6 is the 8-byte integer at offset 14; reading it back shows that the kept records
        // were found at the right place, not just counted.
        for (int r = 0; r < records; ++r)
            QVERIFY(sameNumber(log.records[r].values[6], kAllTypeValues[r][6]));
        QCOMPARE(log.truncated, truncated);
    }

    void truncatedRecording()
    {
        const QByteArray bytes = readFixture("truncated.mlg");
        const MlgFile log = MlgFile::parse(bytes);
        QCOMPARE(log.records.size(), 3);
        QCOMPARE(log.markers.size(), 1);
        // 13.9 has no exact float, so the expected number is the float widened to double, not the
        // double 13.9.
        QCOMPARE(log.records[2].values, (QList<double>{1000, double(13.9f)}));
        QVERIFY(log.truncated);
        QCOMPARE(log.truncatedBytes, 6);
        // The offset names the first byte of the incomplete block, so offset and lost bytes add up
        // to the file's size.
        QCOMPARE(log.truncatedOffset, bytes.size() - 6);
        QCOMPARE(log.truncationNote(),
                 QStringLiteral("The MLG file ends inside a block at byte %1: the 6 bytes of that block were "
                                "left out and the 3 complete records before it were kept.")
                     .arg(bytes.size() - 6));
        // A log that ends on a block boundary has no note at all, so a caller can test for an
        // empty text.
        QVERIFY(MlgFile::parse(readFixture("time-wrap.mlg")).truncationNote().isEmpty());
    }

    void timesWithoutTimeField()
    {
        const MlgFile log = MlgFile::parse(readFixture("time-wrap.mlg"));
        QCOMPARE(log.version, 1);
        // An info offset of 0 means no info text, which differs from a text that is present but
        // empty, as in infoCases.
        QVERIFY(!log.info.has_value());
        QCOMPARE(log.infoOffset, 0U);
        // One descriptor and no info text: the data starts right after it, at 77.
        QCOMPARE(log.dataOffset, 22U + 55);
        // 500, 400: a fall of 100 is no wrap; 65000, 200: one wrap.
        QCOMPARE(log.times(), (QList<double>{500 * 0.00001, 400 * 0.00001, 65000 * 0.00001,
                                             (65536 + 200) * 0.00001, (65536 + 400) * 0.00001}));
        QCOMPARE(log.fieldValues("tps", false), (QList<double>{1, 2, 3, 4, 5}));
    }

    void timeField()
    {
        const MlgFile log = MlgFile::parse(readFixture("time-field.mlg"));
        // The "time" field gives the times; the first record (5 s) lies after
        // the second (1 s) and is dropped.
        QCOMPARE(log.records.size(), 2);
        QCOMPARE(log.times(), (QList<double>{1.0, 2.5}));
        // The record that is now first keeps its stored counter; leaving a record out does not
        // renumber those behind it.
        QCOMPARE(log.records[0].counter, 2);
        QCOMPARE(log.markers.size(), 2);
        QCOMPARE(log.markers[0].text, QStringLiteral("before any record"));
        // No record comes before this marker, so there is no time to take over and it reads 0. The
        // second marker follows the record at 1 s.
        QCOMPARE(log.markers[0].time, 0.0);
        QCOMPARE(log.markers[1].time, 1.0);
        QCOMPARE(log.fields[0].category, QStringLiteral("Time"));
        // Scaling adds the transform first and multiplies afterwards: (200 + 10) * 0.5 = 105. The
        // other order would give 110.
        QCOMPARE(log.fieldValues("RPM", true), (QList<double>{(200 + 10) * 0.5, (300 + 10) * 0.5}));
    }

    // Recomputes counter and time for 300 records that are 1000 ticks apart. The last one lies at
    // 299000 ticks, so the timestamp wraps four times on the way.
    void counterWrap()
    {
        const MlgFile log = MlgFile::parse(readFixture("counter-wrap.mlg"));
        QCOMPARE(log.records.size(), 300);
        qint64 wraps = 0;
        int previous = 0;
        for (int i = 0; i < 300; ++i) {
            const MlgRecord &record = log.records[i];
            // The counter runs from 0 to 254 and starts again, so a block never has 255; the
            // checks on records 254 and 255 below pin that edge.
            QCOMPARE(record.counter, i % 255);
            const int stamp = (i * 1000) % 65536;
            // Record 66 is the first to wrap: its stamp is 66000 - 65536 = 464 after 65000. That
            // is a fall of 64536, far above the 30000 that separates a wrap from stamps that are
            // merely out of order.
            if (previous - stamp > 30000)
                ++wraps;
            previous = stamp;
            QCOMPARE(record.time, double(wraps * 65536 + stamp) * 0.00001);
        }
        QCOMPARE(log.records[254].counter, 254);
        QCOMPARE(log.records[255].counter, 0);
        QCOMPARE(log.records.last().time, 299 * 1000 * 0.00001);
    }

    void endBlock()
    {
        const MlgFile log = MlgFile::parse(readFixture("end-block.mlg"));
        // The two records are all that the log yields; what follows them in the file neither adds
        // a record nor counts as a cut block.
        QCOMPARE(log.fieldValues("MAP", false), (QList<double>{101, 102}));
        QVERIFY(!log.truncated);
        // A first block with counter and timestamp 0 is an ordinary record.
        QCOMPARE(log.records[0].timestamp, 0);
    }

    void longInfo()
    {
        const MlgFile log = MlgFile::parse(readFixture("long-info.mlg"));
        // The reader takes at most 1024 characters of info text. The record is still found,
        // because blocks are located by the data offset and not by where the text ended.
        QCOMPARE(log.info->size(), 1024);
        QVERIFY(log.info->startsWith(QStringLiteral("abcdefghijklmnopqrstuvwxyzabc")));
        QCOMPARE(log.records.size(), 1);
    }

    void infoCases_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("info");
        QTest::addColumn<bool>("fails");
        // The offset points at a zero byte, so the text is present and empty.
        QTest::newRow("empty info") << QByteArray(1, '\0') << QString() << false;
        // The length of 4 takes in the literal's closing zero as the end of the text. Byte 0x80
        // has to become U+0080, which holds for Latin-1 but not for Windows-1252.
        QTest::newRow("latin-1 bytes") << QByteArray("\xe9\xff\x80", 4) << QStringLiteral("\u00e9\u00ff\u0080") << false;
        // Together with the next row this fixes the rule: reading stops at a zero byte or after
        // 1024 characters. At 1024 no zero is needed, at 1023 the text is incomplete.
        QTest::newRow("1024 characters without zero") << QByteArray(1024, 'z') << QString(1024, u'z') << false;
        QTest::newRow("ends before its zero byte") << QByteArray(1023, 'z') << QString() << true;
    }

    void infoCases()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QString, info);
        QFETCH(bool, fails);
        // Header and one descriptor of time-wrap.mlg, then an info text at its end.
        QByteArray bytes = readFixture("time-wrap.mlg").left(22 + 55);
        // The text is appended at byte 77, so that becomes the info offset. The data offset still
        // says 77 as well, so the same bytes are also read as blocks; that is why only the info
        // text is checked here.
        setU16(bytes, 12, quint16(bytes.size()));
        bytes.append(tail);
        if (fails) {
            QCOMPARE(thrownText([&] { MlgFile::parse(bytes); }), QStringLiteral("Unexpected end of MLG file"));
            return;
        }
        const MlgFile log = MlgFile::parse(bytes);
        QVERIFY(log.info.has_value());
        QCOMPARE(*log.info, info);
    }

    // A size taken from the file is checked against the file's length before
    // anything is allocated for it.
    void inflatedSizes()
    {
        QCOMPARE(thrownText([] { MlgFile::parse(readFixture("inflated-field-count.mlg")); }),
                 QStringLiteral("Unexpected end of MLG file"));

        QByteArray farInfo = readFixture("time-wrap.mlg");
        // An info offset of 65535 lies far behind the end of this small log. It is an error,
        // unlike the data offset below.
        setU16(farInfo, 12, 0xFFFF);
        QCOMPARE(thrownText([&] { MlgFile::parse(farInfo); }), QStringLiteral("Unexpected end of MLG file"));

        // A record length larger than the file: the first block is a cut tail.
        QByteArray longRecords = readFixture("time-wrap.mlg");
        setU16(longRecords, 18, 0xFFFF);
        const MlgFile log = MlgFile::parse(longRecords);
        // The header itself is complete, so nothing is thrown; the one block that starts cannot be
        // finished and is reported as truncated.
        QCOMPARE(log.records.size(), 0);
        QVERIFY(log.truncated);

        // A data offset beyond the end: no blocks.
        QByteArray farData = readFixture("time-wrap.mlg");
        // This is the high byte of the 4-byte data offset, which becomes more than two billion.
        farData[14] = char(0x7F);
        QCOMPARE(MlgFile::parse(farData).records.size(), 0);
    }

    // A field whose bytes do not lie wholly inside the header's record
    // length reads as 0 in every record; the fields inside read as written,
    // in the float and 32-bit mix of a wide log as in the 8- and 16-bit mix
    // of a narrow one. Bytes of a cut field that do lie in the record hold
    // 0xAB, so that reading them would show.
    void fieldOutsideRecord_data()
    {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<int>("recordLength");
        QTest::addColumn<int>("inside"); // fields wholly inside the record
        // Types 4, 5 and 7 take four bytes, so five such fields need 20. With 16 the last one
        // starts exactly at the record's end, and in the next row, with 18, two of its bytes still
        // lie inside.
        QTest::newRow("wide: the last field past the end") << QList<int>{7, 7, 5, 4, 7} << 16 << 4;
        QTest::newRow("wide: the last field cut by the end") << QList<int>{7, 7, 5, 4, 7} << 18 << 4;
        QTest::newRow("wide: every field fits") << QList<int>{7, 7, 5, 4, 7} << 20 << 5;
        // The fields end at 12 and the record at 15; the three bytes left over must not disturb
        // the next block.
        QTest::newRow("wide: room to spare") << QList<int>{7, 7, 5} << 15 << 3;
        QTest::newRow("narrow: the last field cut by the end") << QList<int>{7, 0, 1, 2, 3} << 8 << 4;
        // The offsets are 0, 4, 5, 6, 8 and 9, so with six bytes only the first three fields fit.
        QTest::newRow("narrow: three fields past the end") << QList<int>{7, 0, 1, 2, 0, 3} << 6 << 3;
        // The second field covers bytes 1 and 2 of a two-byte record. It is cut, and the third
        // counts as outside with it.
        QTest::newRow("narrow: only the first field fits") << QList<int>{0, 2, 3} << 2 << 1;
        QTest::newRow("record length 0") << QList<int>{7, 0, 2} << 0 << 0;
    }

    // Joins a header that describes all fields with blocks that a second writer makes from the
    // fitting fields alone, then reads the result through parse, load and a visitor. The three
    // must agree.
    void fieldOutsideRecord()
    {
        QFETCH(QList<int>, types);
        QFETCH(int, recordLength);
        QFETCH(int, inside);
        constexpr int kRecords = 6;
        QList<MlgField> fields;
        for (int i = 0; i < types.size(); ++i) {
            MlgField field;
            field.dataType = quint8(types[i]);
            field.name = i == 0 ? QStringLiteral("Time") : QStringLiteral("f%1").arg(i);
            fields.append(field);
        }
        MlgWriter header(fields, 2);
        header.writeHeader(0, {});
        QByteArray bytes = header.bytes;
        setU16(bytes, 20, quint16(recordLength));
        // The blocks: the fields inside, then 0xAB up to the record length.
        MlgWriter body(fields.first(inside), 2);
        // The second writer refuses records before its header, so it writes one that is thrown
        // away in the next line.
        body.writeHeader(0, {});
        body.bytes.clear();
        QList<QList<double>> written;
        for (int r = 0; r < kRecords; ++r) {
            QList<double> values;
            // Values differ by record and by field, so one taken from the wrong place shows up.
            // The largest is 10 * 5 + 4 = 54, which fits the one-byte types too.
            for (int i = 0; i < inside; ++i)
                values.append(i == 0 ? double(r) : double(10 * r + i));
            written.append(values);
            const qsizetype start = body.bytes.size();
            body.appendRecord(1000 * r + 1, values);
            // The padding goes in before the checksum, which must stay the last byte of the block.
            // For a record length of 18 and 16 bytes of fields it is two bytes.
            const QByteArray pad(recordLength - body.recordLength, '\xAB');
            body.bytes.insert(body.bytes.size() - 1, pad);
            // The writer's checksum does not cover the padding, so it is formed again over
            // everything between the 4-byte head and the checksum.
            quint32 sum = 0;
            for (qsizetype k = start + 4; k < body.bytes.size() - 1; ++k)
                sum += quint8(body.bytes[k]);
            body.bytes[body.bytes.size() - 1] = char(sum & 0xFF);
        }
        bytes += body.bytes;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("past.mlg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing flushes the file; load opens it by its path and would otherwise miss bytes still
        // buffered here.
        file.close();
        struct Collector : MlgRecordVisitor {
            QList<MlgRecord> records;
            void record(const MlgRecord &record) override { records.append(record); }
        } collector;
        const MlgFile parsed = MlgFile::parse(bytes);
        const MlgFile loaded = MlgFile::load(path);
        MlgFile::load(path, collector);
        for (const MlgRecords &records : {parsed.records, loaded.records}) {
            QCOMPARE(records.size(), kRecords);
            for (int r = 0; r < kRecords; ++r) {
                // A decoded record holds the values of the fields inside.
                QCOMPARE(records[r].values, written[r]);
                // Looking up a single field works for every index: one outside the record gives 0,
                // while the decoded list simply ends before it.
                for (int i = 0; i < types.size(); ++i)
                    QCOMPARE(records.value(r, i), i < inside ? written[r][i] : 0.0);
            }
        }
        QCOMPARE(collector.records.size(), kRecords);
        for (int r = 0; r < kRecords; ++r)
            QCOMPARE(collector.records[r].values, parsed.records[r].values);
        const int last = int(types.size()) - 1;
        QList<double> lastValues(kRecords, 0.0);
        // The loop runs only when the last field fits into the record; otherwise the expected
        // values stay 0. The fields have neutral scale and transform, so the scaled values equal
        // the raw ones.
        for (int r = 0; inside > last && r < kRecords; ++r)
            lastValues[r] = 10 * r + last;
        QCOMPARE(parsed.fieldValues(QStringLiteral("f%1").arg(last), true), lastValues);
    }

    // Many fields in a short record once cost eight bytes per field per
    // record; the records are kept in their stored bytes, so fields past the
    // record cost nothing in memory.
    void manyFieldsInShortRecords()
    {
        const QByteArray bytes = byteFieldLog(1000, 1, 100 * 1000);
        const MlgFile log = MlgFile::parse(bytes);
        // Each block is six bytes long, so 100000 bytes hold 16666 of them.
        QVERIFY(log.records.size() > 10000);
        QVERIFY(double(log.records.memoryBytes()) <= kMaxMlgMemoryPerFileByte * double(bytes.size()));
        // Of the 1000 fields only the first lies inside the one-byte record, so the decoded list
        // has a single value.
        QCOMPARE(log.records.last().values, QList<double>{1});
        // The zeros are made when the column is asked for, one for each record, and are not kept
        // in the log.
        QCOMPARE(log.fieldValues(QStringLiteral("f999"), false), QList<double>(log.records.size(), 0.0));

        const MlgFile fixture = MlgFile::load(fixturePath("fields-past-record.mlg"));
        QCOMPARE(fixture.records.size(), 19);
        QCOMPARE(fixture.fieldValues(QStringLiteral("Time"), false), QList<double>(19, 0.5));
        QCOMPARE(fixture.fieldValues(QStringLiteral("b199"), false), QList<double>(19, 0.0));
    }

    // Whatever the record length, the records in memory stay within the
    // stated multiple of the file's size.
    void memoryWithinBound_data()
    {
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<int>("recordLength");
        // The hardest case: a block of 5 bytes becomes 4 stored bytes and an 8-byte time, 12 in
        // all. The longer the record, the less the time weighs.
        QTest::newRow("no values") << 0 << 0;
        QTest::newRow("one byte") << 1 << 1;
        QTest::newRow("padding after the fields") << 2 << 40;
        QTest::newRow("wide records") << 300 << 300;
    }

    void memoryWithinBound()
    {
        QFETCH(int, fieldCount);
        QFETCH(int, recordLength);
        const QByteArray bytes = byteFieldLog(fieldCount, recordLength, 200 * 1000);
        const MlgFile log = MlgFile::parse(bytes);
        // Guards against a bound that holds only because little was read. The widest records, 305
        // bytes per block, still give 655 of them.
        QVERIFY(log.records.size() > 100);
        QVERIFY2(double(log.records.memoryBytes()) <= kMaxMlgMemoryPerFileByte * double(bytes.size()),
                 qPrintable(QStringLiteral("%1 bytes for a file of %2").arg(log.records.memoryBytes()).arg(bytes.size())));
    }

    // Markers are held in their stored form, within the same multiple of
    // the file's size as records, and read back whole across the chunks
    // they are kept in.
    void markersWithinBound()
    {
        MlgField time;
        time.dataType = 7;
        time.name = QStringLiteral("Time");
        MlgWriter writer({time}, 2);
        writer.writeHeader(1, QString());
        // The markers need a record before them to take a time from; each of them reads 0.5 s.
        writer.appendRecord(1, {0.5});
        const qsizetype before = writer.bytes.size();
        // Padding to i % 50 characters gives lengths up to 49, the longest text the writer stores
        // whole. Shorter targets leave the name uncut, so marker 2050 is just "m2050".
        for (int i = 0; i < 2100; ++i)
            writer.appendMarker(i, QStringLiteral("m%1").arg(i).leftJustified(i % 50, u'x'));
        const double markerBytes = double(writer.bytes.size() - before);
        const MlgFile log = MlgFile::parse(writer.bytes);
        QCOMPARE(log.markers.size(), 2100);
        QVERIFY(double(log.markers.memoryBytes()) <= kMaxMlgMemoryPerFileByte * markerBytes);
        // The indexes lie on both sides of 1024 and 2048, where a mistake at a chunk's edge would
        // show, and at both ends of the list.
        for (const int i : {0, 1023, 1024, 2047, 2048, 2099}) {
            const MlgMarker marker = log.markers.at(i);
            QCOMPARE(marker.text, QStringLiteral("m%1").arg(i).leftJustified(i % 50, u'x'));
            // The record took counter 0, so marker i has i + 1, modulo 255: marker 1023 reads 1024
            // % 255 = 4.
            QCOMPARE(marker.counter, quint8((i + 1) % 255));
            QCOMPARE(marker.timestamp, quint16(i));
            QCOMPARE(marker.time, 0.5);
        }
        // Walking through the markers has to visit each one once and in order; the final count
        // catches a loop that ends early.
        qsizetype index = 0;
        for (const MlgMarker &marker : log.markers)
            QCOMPARE(marker.text, log.markers.at(index++).text);
        QCOMPARE(index, 2100);
    }

    void fieldLookup()
    {
        MlgFile log;
        MlgField a;
        a.name = QStringLiteral("Time");
        MlgField b;
        b.name = QStringLiteral("rpm");
        MlgField c;
        c.name = QStringLiteral("RPM");
        c.scale = 0.5f;
        c.transform = 10.0f;
        // Two names differ only in case. A lookup ignores case and takes the first match, so the
        // third field is out of reach by name.
        log.fields = {a, b, c};
        QCOMPARE(log.fieldIndex("TIME"), 0);
        QCOMPARE(log.fieldIndex("Rpm"), 1);
        QCOMPARE(log.fieldIndex("map"), -1);
        QVERIFY(!log.field("map").has_value());
        QCOMPARE(log.field("RPM")->name, QStringLiteral("rpm"));

        MlgWriter writer(log.fields, 2);
        writer.writeHeader(0, {});
        writer.appendRecord(1, {0, 7, 100});
        // Only the records are taken over; the fields stay the ones set by hand, in the same
        // order, because a field's index is what ties them to the values.
        log.records = MlgFile::parse(writer.bytes).records;
        // Changed after parsing and still effective below, since stored values are raw and scaling
        // happens when they are asked for.
        log.fields[1].scale = 0.5f;
        log.fields[1].transform = 10.0f;
        // (7 + 10) * 0.5 = 8.5; the third field would have given (100 + 10) * 0.5 = 55.
        QCOMPARE(log.fieldValues("rpm", true), QList<double>{(7 + 10) * 0.5});
        QCOMPARE(log.fieldValues("rpm", false), QList<double>{7});
        // An unknown name gives an empty list, not a zero for each record.
        QVERIFY(log.fieldValues("map", true).isEmpty());
    }

    // The rows refer to records at 0, 0.25 and 0.5 s. The lower bound is the first record at or
    // after t, the upper bound the first one after it, and both equal the record count when there
    // is none.
    void searches_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("nearest");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::newRow("0.3") << 0.3 << 1 << 2 << 2;
        // 0.375 lies exactly 0.125 from both neighbours, and all these numbers are exact in
        // binary, so the tie is a real one.
        QTest::newRow("0.375 tie goes later") << 0.375 << 2 << 2 << 2;
        QTest::newRow("0.45") << 0.45 << 2 << 2 << 2;
        QTest::newRow("-1") << -1.0 << 0 << 0 << 0;
        // Past the end the bounds give 3, one beyond the last index, while the nearest record
        // stays at 2. Only the nearest can be used as an index unchecked.
        QTest::newRow("5") << 5.0 << 2 << 3 << 3;
        // A time that hits a record exactly is where the bounds part: 1 and 2.
        QTest::newRow("0.25") << 0.25 << 1 << 1 << 2;
        QTest::newRow("0.125 tie") << 0.125 << 1 << 1 << 1;
        QTest::newRow("0") << 0.0 << 0 << 0 << 1;
    }

    void searches()
    {
        QFETCH(double, t);
        QFETCH(int, nearest);
        QFETCH(int, lower);
        QFETCH(int, upper);
        const MlgFile log = logWithTimes({0, 0.25, 0.5});
        QCOMPARE(log.nearestRecord(t), nearest);
        QCOMPARE(log.lowerBound(t), lower);
        QCOMPARE(log.upperBound(t), upper);
    }

    void searchesOnEmptyLog()
    {
        const MlgFile log;
        // With no records there is no nearest one, hence -1; both bounds give 0, which is also the
        // record count.
        QCOMPARE(log.nearestRecord(1.0), -1);
        QCOMPARE(log.lowerBound(0.25), 0);
        QCOMPARE(log.upperBound(0.25), 0);
    }

    // Walks through all 256 codes, including those that name no type: they take four bytes. A
    // wrong width would shift every field behind it, so the fallback matters as much as the known
    // codes.
    void typeTables()
    {
        const QList<int> one = {0, 1, 10, 16, 100, 101};
        const QList<int> two = {2, 3, 11, 102, 103};
        const QList<int> eight = {6, 106};
        for (int code = 0; code < 256; ++code) {
            const int expected = one.contains(code) ? 1 : two.contains(code) ? 2 : eight.contains(code) ? 8 : 4;
            QCOMPARE(MlgFile::fieldSize(quint8(code)), expected);
            // Code 12 is a bit field of four bytes, and 16 one of a single byte.
            QCOMPARE(MlgFile::isBitField(quint8(code)), code == 10 || code == 11 || code == 12 || code == 16);
        }
    }

    void loadFile()
    {
        const MlgFile loaded = MlgFile::load(fixturePath("all-types-v2.mlg"));
        QCOMPARE(loaded.path, fixturePath("all-types-v2.mlg"));
        QCOMPARE(loaded.records.size(), 3);
        QCOMPARE(loaded.markers.size(), 2);

        const QString missing = fixturePath("no-such-log.mlg");
        QCOMPARE(thrownText([&] { MlgFile::load(missing); }), "Cannot open MLG file: " + missing);
        // A directory exists but cannot be read as a file; it has to give the same error as a
        // missing path.
        QCOMPARE(thrownText([] { MlgFile::load(QStringLiteral(VL_FIXTURE_DIR)); }),
                 QStringLiteral("Cannot open MLG file: " VL_FIXTURE_DIR));
    }

    // The per-record visitor sees exactly the records that load keeps, in
    // order, including the left-out first record and the cut tail; the
    // result it leaves carries everything but the records.
    void visitorSeesWhatLoadKeeps_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const char *name : {"all-types-v1.mlg", "all-types-v2.mlg", "counter-wrap.mlg", "end-block.mlg",
                                 "time-field.mlg", "time-wrap.mlg", "truncated.mlg"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void visitorSeesWhatLoadKeeps()
    {
        QFETCH(QString, fixture);
        struct Collector : MlgRecordVisitor {
            int begun = 0;
            qint64 capacity = -1;
            int fieldsAtBegin = -1;
            QList<MlgRecord> records;
            // Called once, before the first record, when the descriptors are already known; the
            // number of fields is noted at that moment to prove it.
            void begin(const MlgFile &header, qint64 recordCapacity) override
            {
                ++begun;
                capacity = recordCapacity;
                fieldsAtBegin = int(header.fields.size());
            }
            void record(const MlgRecord &record) override { records.append(record); }
        } collector;
        const MlgFile loaded = MlgFile::load(fixturePath(fixture));
        const MlgFile visited = MlgFile::load(fixturePath(fixture), collector);

        QCOMPARE(collector.begun, 1);
        QCOMPARE(collector.fieldsAtBegin, loaded.fields.size());
        // The capacity is an upper limit for reserving room. Markers, stray bytes or a first
        // record left out can make the real number smaller.
        QVERIFY(collector.capacity >= loaded.records.size());
        QVERIFY(visited.records.isEmpty());
        // The records list is empty with a visitor, so this count is what tells how many were
        // handed over.
        QCOMPARE(visited.visitedRecords, loaded.records.size());
        QCOMPARE(collector.records.size(), loaded.records.size());
        for (qsizetype i = 0; i < loaded.records.size(); ++i) {
            QCOMPARE(collector.records[i].counter, loaded.records[i].counter);
            QCOMPARE(collector.records[i].timestamp, loaded.records[i].timestamp);
            QCOMPARE(collector.records[i].time, loaded.records[i].time);
            const QList<double> &a = collector.records[i].values;
            const QList<double> &b = loaded.records[i].values;
            QCOMPARE(a.size(), b.size());
            // NaN values count as equal when both sides have them; the all-types fixtures contain
            // some.
            for (qsizetype j = 0; j < a.size(); ++j)
                QVERIFY(a[j] == b[j] || (std::isnan(a[j]) && std::isnan(b[j])));
        }
        QCOMPARE(visited.markers.size(), loaded.markers.size());
        for (qsizetype i = 0; i < loaded.markers.size(); ++i) {
            QCOMPARE(visited.markers[i].text, loaded.markers[i].text);
            QCOMPARE(visited.markers[i].time, loaded.markers[i].time);
        }
        QCOMPARE(visited.truncated, loaded.truncated);
        QCOMPARE(visited.truncationNote(), loaded.truncationNote());
        QCOMPARE(visited.info, loaded.info);
    }

    // load reads a large log in chunks: blocks that straddle its reads
    // and a tail cut beyond the first read come out as parse gives them.
    void loadReadsInPieces_data()
    {
        QTest::addColumn<int>("cut");
        // A record block here is 15 bytes, so cutting seven bytes damages just the last one.
        QTest::newRow("whole") << 0;
        QTest::newRow("cut tail") << 7;
    }

    void loadReadsInPieces()
    {
        QFETCH(int, cut);
        QList<MlgField> fields(3);
        fields[0].dataType = 7;
        // No field is called "Time", so the times come from the stamps, and the count of wraps has
        // to carry over from one read to the next.
        fields[0].name = QStringLiteral("AFR");
        fields[1].dataType = 2;
        fields[1].name = QStringLiteral("RPM");
        fields[2].dataType = 5;
        fields[2].name = QStringLiteral("Count");
        MlgWriter writer(fields, 2);
        writer.writeHeader(1, QStringLiteral("pieces"));
        // Nine megabytes make more than 600000 records. The third field holds the record's index,
        // which serves as a check further down.
        for (int i = 0; writer.bytes.size() < 9 * 1024 * 1024; ++i) {
            writer.appendRecord(i * 7, {i * 0.5, double(i % 65536), double(i)});
            if (i % 1000 == 999) {
                // The odd byte and the 54-byte marker shift the blocks that follow, so the reads
                // cut them at varying places.
                writer.bytes.append('\x42'); // a stray byte now and then
                writer.appendMarker(i, QStringLiteral("m%1").arg(i));
            }
        }
        if (cut)
            writer.bytes.chop(cut);
        QTemporaryDir dir;
        const QString path = dir.filePath("pieces.mlg");
        writer.save(path);

        const MlgFile parsed = MlgFile::parse(writer.bytes);
        const MlgFile loaded = MlgFile::load(path);
        QCOMPARE(loaded.records.size(), parsed.records.size());
        QCOMPARE(loaded.markers.size(), parsed.markers.size());
        QCOMPARE(loaded.truncated, cut != 0);
        QCOMPARE(loaded.truncatedOffset, parsed.truncatedOffset);
        QCOMPARE(loaded.truncatedBytes, parsed.truncatedBytes);
        // The cut falls into the last record, so exactly one is lost.
        const qint64 complete = writer.recordCount - (cut ? 1 : 0);
        QCOMPARE(loaded.records.size(), complete);
        // Plain comparisons with QFAIL build a message only on failure, which counts with this
        // many records.
        for (qsizetype i = 0; i < loaded.records.size(); ++i) {
            if (loaded.records[i].values != parsed.records[i].values || loaded.records[i].time != parsed.records[i].time)
                QFAIL(qPrintable(QStringLiteral("record %1 differs").arg(i)));
            // Both ways of reading could be wrong alike; the stored index shows a lost, doubled or
            // displaced record without relying on either.
            if (loaded.records[i].values[2] != double(i))
                QFAIL(qPrintable(QStringLiteral("record %1 has the wrong value").arg(i)));
        }
        for (qsizetype i = 0; i < loaded.markers.size(); ++i)
            QCOMPARE(loaded.markers[i].text, parsed.markers[i].text);
    }
};

// Supplies main with a QCoreApplication, so the tests run without a display. The include below
// brings in the meta-object code that Q_OBJECT needs for a class defined in a source file.
QTEST_GUILESS_MAIN(MlgFileTest)
#include "tst_mlgfile.moc"
