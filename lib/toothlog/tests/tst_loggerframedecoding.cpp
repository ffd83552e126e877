/*
 * Checks how a logger's INI description and a raw frame become decoded rows, and what is derived
 * from them: intervals for tooth and trigger loggers, timed entries with level flags for composite
 * ones. Layouts come from the fixture INI or from the helpers below; decodeLoggerFrame applies
 * them to the bytes, and two tests carry the result on into the trigger analysis. The functions
 * that give record fields their roles are also tested alone, since they settle which field is the
 * clock and which bits become flags. A failed decode must leave an error text and a frame with no
 * rows, entries or intervals.
 */
#include "LoggerFixture.h"

#include "toothlog/FrameDecoding.h"
#include "toothlog/LoggerFrameDecoding.h"
#include "toothlog/SyntheticStreams.h"
#include "toothlog/TriggerAnalysis.h"

#include <QTest>

using namespace vl::toothlog;

namespace {

// Reads the INI on each call and returns the layout by value, so a test may change its copy
// without affecting another. qFatal ends the process, which is why no return follows the loop.
LoggerLayout fixtureLogger(const QString &id)
{
    const QList<LoggerLayout> loggers = fixture::readLoggers(QStringLiteral(VL_FIXTURE_DIR "/speeduino-loggers.ini"));
    for (const LoggerLayout &layout : loggers) {
        if (layout.id == id)
            return layout;
    }
    qFatal("fixture logger %s missing", qPrintable(id));
}

ScaledField field(const QString &label, int startBit, int bitCount, double scale = 1.0, const QString &units = {})
{
    ScaledField f;
    f.name = label;
    f.label = label;
    f.units = units;
    f.startBit = startBit;
    f.bitCount = bitCount;
    f.scale = scale;
    return f;
}

// The layout of a three-byte composite logger with a 20-bit tooth time in ms
// and four level and event bits above it.
LoggerLayout toothTimeComposite()
{
    LoggerLayout layout;
    layout.id = QStringLiteral("composite");
    layout.label = QStringLiteral("Composite Logger");
    layout.type = QStringLiteral("composite");
    layout.dataReadCommand = QStringLiteral("r");
    layout.footerLength = 1;
    layout.recordLength = 3;
    // Seen as a 24-bit number, the record has its four one-bit fields in bits 20 to 23 and the
    // time in bits 0 to 19. The list order matters apart from the bits: it sets the channel
    // positions, and other tests reach Sync as index 3 and ToothTime as index 4.
    layout.recordFields = {{field("PriLevel", 22, 1)}, {field("SecLevel", 23, 1)}, {field("Trigger", 21, 1)},
                           {field("Sync", 20, 1)}, {field("ToothTime", 0, 20, 0.001, "ms")}};
    return layout;
}

// A two-byte tooth logger whose ring position and time unit sit in the frame.
LoggerLayout ringToothLogger()
{
    LoggerLayout layout;
    layout.id = QStringLiteral("ms1Tooth");
    layout.label = QStringLiteral("Tooth Logger");
    layout.type = QStringLiteral("tooth");
    layout.loggerPage = 9;
    layout.footerLength = 2;
    layout.recordLength = 2;
    // Header field positions are bit offsets from the start of the frame: 1496 / 8 is byte 187 and
    // 1504 / 8 is byte 188. They may point into the records or the footer, as they do here, where
    // the layout sets no header length.
    layout.headerFields = {{QStringLiteral("NextAddress"), 1496, 8}, {QStringLiteral("Units"), 1504, 8}};
    layout.recordFields = {{field("ToothTime", 0, 16, 1.0, "us")}};
    return layout;
}

QList<quint64> timesOf(const QList<CompositeEntry> &entries)
{
    QList<quint64> times;
    for (const CompositeEntry &e : entries)
        times.append(e.time);
    return times;
}

} // namespace

class LoggerFrameDecodingTest : public QObject
{
    Q_OBJECT

private slots:
    void referenceTimeCompositeLoggerIsAccepted()
    {
        const LoggerLayout layout = fixtureLogger(QStringLiteral("compositeLogger"));
        QCOMPARE(layout.recordFields.size(), 7);
        QCOMPARE(validateLoggerLayout(layout), QString());
        QCOMPARE(timeFieldIndex(layout), 6); // refTime, through the calculated Time field
        QCOMPARE(toothTimeFieldIndex(layout), -1);
        // The result lists record field indices. The place of a field within this list is its
        // channel position, which channelPosition looks up by name and which is also its bit in an
        // entry's flags.
        QCOMPARE(channelFieldIndices(layout), QList<int>({0, 1, 2, 3, 4, 5}));
        QCOMPARE(channelPosition(layout, QStringLiteral("PriLevel")), 0);
        QCOMPARE(channelPosition(layout, QStringLiteral("SecLevel")), 1);
        QCOMPARE(channelPosition(layout, QStringLiteral("Trigger")), 3);
        // Channel names are matched with their case, unlike the names of time fields.
        QCOMPARE(channelPosition(layout, QStringLiteral("trigger")), -1);
    }

    void referenceTimeFromEitherCalculatedField_data()
    {
        QTest::addColumn<QStringList>("keptCalcFields");
        QTest::addColumn<int>("timeField");
        QTest::newRow("time and tooth time") << QStringList{"maxTime", "toothTime", "time"} << 6;
        QTest::newRow("only the time alias") << QStringList{"time"} << 6;
        QTest::newRow("only the tooth time") << QStringList{"toothTime"} << 6;
        // maxTime stays in every other sense a calculated field, but it is no source of time, so
        // on its own it leaves the logger without a clock.
        QTest::newRow("neither") << QStringList{"maxTime"} << -1;
    }

    void referenceTimeFromEitherCalculatedField()
    {
        QFETCH(QStringList, keptCalcFields);
        QFETCH(int, timeField);
        LoggerLayout layout = fixtureLogger(QStringLiteral("compositeLogger"));
        // Removes the calculated fields that the row does not name. The record fields stay as they
        // are, so only the route to refTime changes.
        layout.calcFields.removeIf(
            [&](const LoggerCalcField &calc) { return !keptCalcFields.contains(calc.name); });
        QCOMPARE(timeFieldIndex(layout), timeField);
        // A composite logger is valid only with a time source, so the two functions must agree in
        // each row.
        QCOMPARE(validateLoggerLayout(layout).isEmpty(), timeField >= 0);
        if (timeField < 0)
            QCOMPARE(validateLoggerLayout(layout), QStringLiteral("This composite logger has no Time or ToothTime field"));
    }

    void calculatedTimeMustNameAWideRecordField_data()
    {
        QTest::addColumn<QString>("expression");
        // The name exists, but a single bit cannot serve as a clock.
        QTest::newRow("a one-bit field") << "sync";
        QTest::newRow("an unknown name") << "clock";
        QTest::newRow("an expression") << "refTime * 2";
        // The two operands are different fields, so the result is not the step of one clock.
        QTest::newRow("difference of two fields") << "refTime - pastValue(sync, 1)";
    }

    void calculatedTimeMustNameAWideRecordField()
    {
        QFETCH(QString, expression);
        LoggerLayout layout = fixtureLogger(QStringLiteral("compositeLogger"));
        // Both calculated fields get the same expression. With only one replaced, the other could
        // still lead to refTime and hide the failure.
        layout.calcFields = {{QStringLiteral("time"), QStringLiteral("Time"), QStringLiteral("ms"), expression, false},
                             {QStringLiteral("toothTime"), QStringLiteral("ToothTime"), QStringLiteral("ms"),
                              expression, false}};
        QCOMPARE(timeFieldIndex(layout), -1);
    }

    void referenceTimeCompositeFrameDecodes()
    {
        const LoggerLayout layout = fixtureLogger(QStringLiteral("compositeLogger"));
        for (qint32 offset : {0, -30000, 1000000}) {
            const QByteArray data = synthesizeCompositeLog(offset);
            QString error = QStringLiteral("stale");
            const LoggerFrame frame = decodeLoggerFrame(layout, data, &error);
            QCOMPARE(error, QString());
            QCOMPARE(frame.rows.size(), 217);
            const Row second = frame.rows.at(1).toRow(); // 278 us after the first, flags CE
            // CE is 1100 1110. Its six low bits, from bit 0 up, are 0, 1, 1, 1, 0, 0, which is the
            // order of the channel fields.
            QCOMPARE(second.mid(0, 6), Row({0, 1, 1, 1, 0, 0}));
            // Row values are doubles in the field's own unit, here ms, so 278 us shows up as 0.278
            // and is compared with a tolerance.
            QVERIFY(qAbs(second.at(6) - frame.rows.at(0).at(6) - 0.278) < 1e-6);
            QVERIFY(frame.intervals.isEmpty());
            // Every record has the trigger bit set, so no event widening applies
            // and the entries are the records' own times and the levels of the
            // six channels.
            const QList<CompositeEntry> direct = decodeCompositeLog(data);
            QCOMPARE(frame.entries.size(), direct.size());
            for (qsizetype i = 0; i < direct.size(); ++i) {
                // Only the distances from the first entry are compared, so the two decoders may
                // start their time at different values.
                QCOMPARE(frame.entries.at(i).time - frame.entries.at(0).time, direct.at(i).time - direct.at(0).time);
                // The raw byte can have bits 6 and 7 set, as CE has, but the layout has six
                // channels. The mask removes what the layout does not describe.
                QCOMPARE(frame.entries.at(i).flags, quint8(direct.at(i).flags & 0x3F));
            }
            const TriggerAnalysis a = analyzeComposite(frame.entries);
            QCOMPARE(a.primary, QStringLiteral("36-1"));
            // 3000 rpm is 20000 us per turn, and a 36-tooth pitch is then about 555.6 us. The
            // tooth log test below starts with an interval of 555 for the same wheel and speed.
            QCOMPARE(a.rpm, 3000.0);
            QCOMPARE(a.secondary, QStringLiteral("3 teeth (1.0/crank, 2.0/cam)"));
        }
    }

    void toothLoggerFrameDecodes()
    {
        const LoggerLayout layout = fixtureLogger(QStringLiteral("tooth"));
        QCOMPARE(validateLoggerLayout(layout), QString());
        QString error;
        const LoggerFrame frame = decodeLoggerFrame(layout, synthesizeToothLog(0), &error);
        QCOMPARE(error, QString());
        QCOMPARE(frame.rows.size(), 104);
        // In this frame every record yields an interval. The frame of zeros further down shows
        // that the two counts can differ.
        QCOMPARE(frame.intervals.size(), 104);
        QCOMPARE(frame.intervals.at(0), 555.0);
        QVERIFY(frame.entries.isEmpty());
        const TriggerAnalysis a = analyzeIntervals(frame.intervals);
        QCOMPARE(a.primary, QStringLiteral("36-1"));
        QCOMPARE(a.rpm, 3000.0);
        // A frame of zeros has no intervals and is no error.
        const LoggerFrame zeros = decodeLoggerFrame(layout, QByteArray(16, 0), &error);
        QCOMPARE(error, QString());
        // The 16 bytes are four records of 4 bytes. The rows keep the zeros as read; just the
        // derived intervals are left empty.
        QCOMPARE(zeros.rows.size(), 4);
        QVERIFY(zeros.intervals.isEmpty());
    }

    void toothTimeCompositeSumsTimesAndWidensEvents()
    {
        // Primary events (Trigger clear, PriLevel low throughout), tooth times
        // 1, 2 and 1 ms, and the footer byte.
        const QByteArray data = QByteArray::fromHex("0003e8" "0007d0" "0003e8" "ff");
        QString error;
        const LoggerFrame frame = decodeLoggerFrame(toothTimeComposite(), data, &error);
        QCOMPARE(error, QString());
        QCOMPARE(frame.rows.size(), 3);
        QCOMPARE(frame.rows.at(0).size(), 5); // the running sum stays out of the rows
        // The tooth times add up to 1000, 3000 and 4000 us. Each event becomes a pulse of two
        // entries: its end lies a tenth of the gap to the next event later (200 of 2000, 100 of
        // 1000), and 1 us later for the last event, which has no next one.
        QCOMPARE(timesOf(frame.entries), QList<quint64>({1000, 1200, 3000, 3100, 4000, 4001}));
        // PriLevel is channel 0, so the pulse sets bit 0 at its start and clears it at its end,
        // although the recorded level is low throughout.
        QCOMPARE(frame.entries.at(0).flags, quint8(1));
        QCOMPARE(frame.entries.at(1).flags, quint8(0));
    }

    void ringAndUnitsFromTheFrame()
    {
        // 94 records and two footer bytes; byte 187 (the low byte of the last
        // record) is the next address, byte 188 the units flag.
        QByteArray data;
        // Record r holds r + 1, so a decoded value tells which record it came from. The last
        // record is written separately because its low byte doubles as the next address.
        for (int r = 0; r < 93; ++r) {
            data.append(char(0));
            data.append(char(r + 1));
        }
        data.append(char(0));
        data.append(char(6)); // next address 6: record 3 is the oldest
        data.append(char(1)); // units: hundreds of microseconds
        data.append(char(0));
        QString error;
        const LoggerFrame frame = decodeLoggerFrame(ringToothLogger(), data, &error);
        QCOMPARE(error, QString());
        QCOMPARE(frame.intervals.size(), 94);
        // Address 6 with 2-byte records is record 3. It holds 4, and a units flag of 1 multiplies
        // by 100, which gives 400 us.
        QCOMPARE(frame.intervals.at(0), 400.0);
        QCOMPARE(frame.intervals.at(89), 9300.0);
        // After the rotation, index 89 is record 92, the last one from the loop. Index 90 is
        // record 93, whose value is the address byte 6 itself, and index 91 is record 0.
        QCOMPARE(frame.intervals.at(90), 600.0);
        QCOMPARE(frame.intervals.at(91), 100.0);
        QCOMPARE(frame.rows.at(0).toRow(), Row({400}));
        // With the units flag at 0 the record value counts as plain microseconds, so the same
        // oldest record gives 4.
        data[188] = 0;
        QCOMPARE(decodeLoggerFrame(ringToothLogger(), data).intervals.at(0), 4.0);
    }

    void headerFieldWidths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("firstRecord");
        // Header value 8 and record length 2: NextAddress points at record 4,
        // LastAddress at record 5 (the one after the last written).
        QTest::newRow("8-bit next address") << "NextAddress" << 8 << QByteArray::fromHex("08000000") << 4;
        // Two whole bytes would read 0x08ff and twelve bits 0x08f; both lead to record 1 instead
        // of 4. The ff is there to expose either reading.
        QTest::newRow("12 bits read as one byte") << "NextAddress" << 12 << QByteArray::fromHex("08ff0000") << 4;
        // A last address names the record just written, so one record length is added to find the
        // oldest: (8 + 2) / 2 = 5.
        QTest::newRow("32-bit last address") << "LastAddress" << 32 << QByteArray::fromHex("00000008") << 5;
        QTest::newRow("16-bit last address") << "LastAddress" << 16 << QByteArray::fromHex("00080000") << 5;
        QTest::newRow("other field") << "Sequence" << 32 << QByteArray::fromHex("00000008") << 0;
        // As a signed 32-bit number this is -2, and the order stays as it is. Taken as unsigned,
        // it would be record 2147483647, which modulo ten is 7.
        QTest::newRow("huge address") << "NextAddress" << 32 << QByteArray::fromHex("fffffffe") << 0;
    }

    void headerFieldWidths()
    {
        QFETCH(QString, name);
        QFETCH(int, bitCount);
        QFETCH(QByteArray, header);
        QFETCH(int, firstRecord);
        LoggerLayout layout;
        // The csv type needs no time field and derives neither intervals nor entries, so the test
        // sees the header handling alone.
        layout.type = QStringLiteral("csv");
        layout.dataReadCommand = QStringLiteral("r");
        layout.headerLength = 4;
        layout.recordLength = 2;
        layout.headerFields = {{name, 0, bitCount}};
        layout.recordFields = {{field("Value", 0, 16)}};
        QByteArray data = header;
        // Each record holds its own number, so the value in the first row is the index of the
        // record the rotation started with.
        for (int r = 0; r < 10; ++r) {
            data.append(char(0));
            data.append(char(r));
        }
        const LoggerFrame frame = decodeLoggerFrame(layout, data);
        QCOMPARE(frame.rows.size(), 10);
        QCOMPARE(frame.rows.at(0).toRow(), Row({double(firstRecord)}));
        QVERIFY(frame.intervals.isEmpty());
        QVERIFY(frame.entries.isEmpty());
    }

    void frameErrors_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        const QByteArray record = QByteArray::fromHex("0003e8");
        // One complete record, raw time 1000. With the footer byte 'f' added it is a valid frame,
        // so in the rows that alter the layout the error comes from that change.
        QTest::newRow("shorter than the footer") << "" << QByteArray() << "Truncated logger header/footer";
        QTest::newRow("no read command") << "no command" << record + 'f'
                                         << "This logger has no read command in the INI";
        QTest::newRow("record of 9 bytes") << "record 9" << record + 'f' << "Unsupported logger record layout";
        QTest::newRow("negative header") << "header -1" << record + 'f' << "Unsupported logger record layout";
        QTest::newRow("no record fields") << "no fields" << record + 'f'
                                          << "This logger has no record fields in the INI";
        QTest::newRow("scale 0") << "scale 0" << record + 'f' << "Field Sync has an unusable scale";
        QTest::newRow("NaN translate") << "translate NaN" << record + 'f' << "Field Sync has an unusable scale";
        // The change touches the label only; the name remains ToothTime. The tooth time role
        // therefore goes by the label, while a plain time field is also found by its name.
        QTest::newRow("no time field") << "no time" << record + 'f'
                                       << "This composite logger has no Time or ToothTime field";
        // Six bytes less the footer leave 5, which is not a multiple of 3. The footer has to come
        // off before the records are counted.
        QTest::newRow("incomplete record") << "" << record + "xx" + 'f'
                                           << "Incomplete logger record (expected multiples of 3 bytes)";
        // Sync starts at bit 20, so with 5 bits it would end at bit 24, one past the 24 bits of
        // the record.
        QTest::newRow("field outside the record") << "wide sync" << record + 'f'
                                                  << "Field Sync does not fit in a 3-byte record";
        QTest::newRow("negative tooth time") << "tooth translate" << record + 'f'
                                             << "Invalid tooth interval (negative)";
    }

    void frameErrors()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        LoggerLayout layout = toothTimeComposite();
        // This refers to an element inside recordFields. The branches that clear or replace that
        // list must not use it afterwards.
        ScaledField &sync = layout.recordFields[3].field;
        if (change == QLatin1String("no command"))
            layout.dataReadCommand.clear();
        else if (change == QLatin1String("record 9"))
            layout.recordLength = 9;
        else if (change == QLatin1String("header -1"))
            layout.headerLength = -1;
        else if (change == QLatin1String("no fields"))
            layout.recordFields.clear();
        else if (change == QLatin1String("scale 0"))
            sync.scale = 0;
        else if (change == QLatin1String("translate NaN"))
            sync.translate = qQNaN();
        else if (change == QLatin1String("no time"))
            layout.recordFields[4].field.label = QStringLiteral("Tick");
        else if (change == QLatin1String("wide sync"))
            sync.bitCount = 5;
        else if (change == QLatin1String("tooth translate")) {
            // A raw 1000 with -2000 added gives -1000. The row itself decodes, and the error
            // arises only when intervals are made from it; the rows must still come back empty.
            layout.type = QStringLiteral("tooth");
            layout.recordFields = {{field("ToothTime", 0, 24)}};
            layout.recordFields[0].field.translate = -2000;
        }
        QString error = QStringLiteral("stale");
        const LoggerFrame frame = decodeLoggerFrame(layout, data, &error);
        QCOMPARE(error, message);
        QVERIFY(frame.rows.isEmpty());
        QVERIFY(frame.entries.isEmpty());
        QVERIFY(frame.intervals.isEmpty());
    }

    void fieldRoles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<int>("timeField");
        QTest::addColumn<int>("toothTimeField");
        QTest::addColumn<int>("channels");
        // Time fields match by name or label in any case. The index columns hold 0, for the only
        // field, or -1.
        QTest::newRow("time by name") << "TIME" << "Clock" << 32 << 0 << -1 << 0;
        QTest::newRow("time by label") << "t" << "time" << 32 << 0 << -1 << 0;
        QTest::newRow("tooth time in capitals") << "tt" << "TOOTHTIME" << 16 << -1 << 0 << 0;
        QTest::newRow("trigger time") << "tt" << "TriggerTime" << 16 << -1 << 0 << 0;
        // The width outranks the label: one bit is always a channel here, and the wider fields
        // above are not channels.
        QTest::newRow("one-bit tooth time is a channel") << "tt" << "ToothTime" << 1 << -1 << -1 << 1;
    }

    void fieldRoles()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(int, bitCount);
        QFETCH(int, timeField);
        QFETCH(int, toothTimeField);
        QFETCH(int, channels);
        LoggerLayout layout;
        layout.type = QStringLiteral("composite");
        layout.dataReadCommand = QStringLiteral("r");
        layout.recordLength = 4;
        ScaledField f = field(label, 0, bitCount);
        f.name = name;
        layout.recordFields = {{f}};
        QCOMPARE(timeFieldIndex(layout), timeField);
        QCOMPARE(toothTimeFieldIndex(layout), toothTimeField);
        QCOMPARE(channelFieldIndices(layout).size(), channels);
        // Either kind of time field is enough for a composite layout to be valid.
        QCOMPARE(validateLoggerLayout(layout).isEmpty(), timeField >= 0 || toothTimeField >= 0);
    }

    void channelsSkipHiddenFieldsAndStopAtEight()
    {
        LoggerLayout layout;
        // Ten one-bit fields, with C1 hidden. The flags of an entry are a quint8, which leaves
        // room for eight channels.
        for (int i = 0; i < 10; ++i)
            layout.recordFields.append({field(QStringLiteral("C%1").arg(i), i, 1), i == 1});
        QCOMPARE(channelFieldIndices(layout), QList<int>({0, 2, 3, 4, 5, 6, 7, 8}));
        // The hidden C1 takes no position, so C2 is field 2 but channel 1. C9 would be the ninth
        // visible field and gets none.
        QCOMPARE(channelPosition(layout, QStringLiteral("C2")), 1);
        QCOMPARE(channelPosition(layout, QStringLiteral("C1")), -1);
        QCOMPARE(channelPosition(layout, QStringLiteral("C9")), -1);
    }

    void completeFrameByType()
    {
        // completeFrame is called here on rows written by hand, without any bytes. It fills in the
        // derived lists of the frame passed to it and returns the error text, empty on success.
        LoggerLayout csv = toothTimeComposite();
        csv.type = QStringLiteral("csv");
        LoggerFrame frame;
        frame.rows = {{1, 2, 3, 4, 5}};
        QCOMPARE(completeFrame(csv, frame), QString());
        QVERIFY(frame.entries.isEmpty() && frame.intervals.isEmpty());

        // A composite frame without any time field (only possible from a
        // file) is refused instead of reading a field that is not there.
        LoggerLayout untimed = toothTimeComposite();
        untimed.recordFields[4].field.label = QStringLiteral("Tick");
        QCOMPARE(completeFrame(untimed, frame), QStringLiteral("This composite logger has no Time or ToothTime field"));

        // Interval loggers take each row's first value in the first field's
        // units; rows without values are passed over.
        LoggerLayout trigger;
        trigger.type = QStringLiteral("trigger");
        trigger.recordFields = {{field("TriggerTime", 0, 16, 1.0, "ms")}};
        LoggerFrame triggerFrame;
        triggerFrame.rows = {{1.5}, {}, {0.25, 9}};
        QCOMPARE(completeFrame(trigger, triggerFrame), QString());
        // 1.5 ms and 0.25 ms become 1500 and 250 us. The empty row adds nothing, not even a zero,
        // and the 9 in the second column is ignored.
        QCOMPARE(triggerFrame.intervals, QList<double>({1500, 250}));
        // The frame still holds the intervals of the call before. After the NaN is refused,
        // neither those nor the valid 1500 of the first row may remain.
        triggerFrame.rows = {{1.5}, {qQNaN()}};
        QCOMPARE(completeFrame(trigger, triggerFrame), QStringLiteral("Invalid tooth interval (negative)"));
        QVERIFY(triggerFrame.intervals.isEmpty());
        // No rows at all is a success with no intervals, not an error.
        triggerFrame.rows = {};
        QCOMPARE(completeFrame(trigger, triggerFrame), QString());
        QVERIFY(triggerFrame.intervals.isEmpty());
    }
};

// These tests need no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(LoggerFrameDecodingTest)
#include "tst_loggerframedecoding.moc"
