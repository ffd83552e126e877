// The capture file text: header, rows with delta columns and marks, and the
// reader's line rules and messages.

#include "toothlog/CaptureFile.h"

#include <QBuffer>
#include <QTest>

using namespace vl::toothlog;

namespace {

// The smallest layout the tests need: one 32-bit field in a 4-byte record. The field's label heads
// its column, and the logger's label is quoted in the refusal messages.
LoggerLayout toothLayout()
{
    LoggerLayout layout;
    layout.id = QStringLiteral("tooth");
    layout.label = QStringLiteral("Tooth Logger");
    layout.type = QStringLiteral("tooth");
    layout.recordLength = 4;
    ScaledField field;
    field.name = QStringLiteral("toothTime");
    field.label = QStringLiteral("ToothTime");
    field.units = QStringLiteral("ms");
    field.bitCount = 32;
    layout.recordFields.append({field, false});
    return layout;
}

// Two fields and a delta column of the first.
LoggerLayout timedLayout()
{
    // Builds on the one-field layout, so toothTime stays record field 0 and priLevel becomes field
    // 1; the expected rows below list their values in that order.
    LoggerLayout layout = toothLayout();
    ScaledField level;
    level.name = QStringLiteral("priLevel");
    level.label = QStringLiteral("PriLevel");
    level.units = QStringLiteral("Flag");
    level.bitCount = 1;
    layout.recordFields.append({level, false});
    // Only this calculated field gets a column of its own, because its expression is a field less
    // its own past value; maxTime below has another form and is left out of the file.
    layout.calcFields.append({QStringLiteral("delta"), QStringLiteral("Delta"), QStringLiteral("ms"),
                              QStringLiteral("{ toothTime - pastValue(toothTime, 1) }"), false});
    layout.calcFields.append({QStringLiteral("maxTime"), QStringLiteral("MaxTime"), QStringLiteral("ms"),
                              QStringLiteral("maxValue(toothTime)"), true});
    return layout;
}

// Reads a whole capture from memory and turns each frame into plain rows, so that a test can
// compare it with a nested list. A refusal shows as an empty result with its message in error.
QList<QList<Row>> readText(const QByteArray &text, const LoggerLayout &layout, QString *error)
{
    // The buffer works on a byte array by pointer, so it gets a local copy that outlives the read.
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QList<QList<Row>> frames;
    for (const RowTable &frame : readCaptureFrames(buffer, layout, error))
        frames.append(frame.toRows());
    return frames;
}

} // namespace

class ToothlogCaptureFileTest : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Numbers carry up to twelve significant digits without trailing zeros. The exponent form
        // appears for 1e20 and 0.00001, but not yet for 1000000 or 0.00066.
        QTest::newRow("small") << 0.00066 << "0.00066";
        QTest::newRow("million") << 1e6 << "1000000";
        QTest::newRow("huge") << 1e20 << "1e+20";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("tiny") << 0.00001 << "1e-05";
        QTest::newRow("twelve digits") << 1.0 / 3 << "0.333333333333";
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(captureNumber(value), text);
    }

    void writesHeaderRowsAndMarks()
    {
        const LoggerLayout layout = toothLayout();
        // The header is three lines: the signature, the labels and the units.
        QCOMPARE(captureHeader(QStringLiteral("sig 1"), layout), QByteArray("#Firmware: sig 1\nToothTime\nms\n"));
        // The mark closes the frame it follows. Its number is padded to three digits, and a longer
        // one such as 1234 is written in full.
        QCOMPARE(captureFrame(layout, {{1.5}, {2}}, 0), QByteArray("1.5\n2\nMARK 000\n"));
        QCOMPARE(captureFrame(layout, {{3}}, 5), QByteArray("3\nMARK 005\n"));
        QCOMPARE(captureFrame(layout, {{3}}, 1234), QByteArray("3\nMARK 1234\n"));
    }

    // The delta column restarts at 0 in each frame; other calculated fields add nothing.
    void deltaColumnsPerFrame()
    {
        const LoggerLayout layout = timedLayout();
        const QList<DeltaColumn> deltas = deltaColumns(layout);
        QCOMPARE(deltas.size(), 1);
        // The index points into the record fields, here to toothTime, whose successive values are
        // subtracted.
        QCOMPARE(deltas.constFirst().sourceIndex, 0);
        // Record fields come first and delta columns after them. An empty signature still leaves
        // its line in place, with the space after the colon.
        QCOMPARE(captureHeader(QString(), layout), QByteArray("#Firmware: \nToothTime,PriLevel,Delta\nms,Flag,ms\n"));
        // 15 - 10 = 5 and 22 - 15 = 7; the first row has no row before it in the frame, so it gets
        // 0.
        QCOMPARE(captureFrame(layout, {{10, 1}, {15, 0}, {22, 1}}, 0),
                 QByteArray("10,1,0\n15,0,5\n22,1,7\nMARK 000\n"));
        LoggerLayout bare = layout;
        // The first calculated field is the delta one; its expression counts the same without the
        // braces.
        bare.calcFields.first().expression = QStringLiteral("toothTime - pastValue(toothTime, 1)");
        QCOMPARE(deltaColumns(bare).size(), 1);
    }

    void roundTripAndColumnOrder()
    {
        const LoggerLayout layout = timedLayout();
        const QByteArray text = captureHeader(QStringLiteral("x"), layout) + captureFrame(layout, {{10, 1}, {15, 0}}, 0)
                                + captureFrame(layout, {{7, 1}}, 1);
        QString error;
        // The delta column is written but not read back: a row holds the record fields alone, and
        // the marks decide where one frame ends.
        QCOMPARE(readText(text, layout, &error), (QList<QList<Row>>{{{10, 1}, {15, 0}}, {{7, 1}}}));
        QVERIFY(error.isEmpty());
        // Columns in another order, found by name where the label is missing.
        const QByteArray swapped = "Delta, priLevel ,ToothTime\n,,ms\n0,1,10\n5,0,15\n";
        // Cells are placed by their column's heading, so 0,1,10 reads as {10, 1}. The heading
        // priLevel matches with the spaces around it ignored, empty units are accepted, and rows
        // with no mark after them still make a frame.
        QCOMPARE(readText(swapped, layout, &error), (QList<QList<Row>>{{{10, 1}, {15, 0}}}));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing column") << QByteArray("Other\n1\n")
                                        << "This file has no ToothTime column, so it is not a Tooth Logger capture";
        // A line after the labels that is not numbers is taken as the units, and units that differ
        // from the layout's refuse the file, since the values would be misread.
        QTest::newRow("units") << QByteArray("ToothTime\nus\n1\n")
                               << "ToothTime is in us in this file, not ms, so it is not a Tooth Logger capture";
        QTest::newRow("text between frames") << QByteArray("# c\n\nToothTime\nms\n1\nMARK 000\nabc\n2\n")
                                             << "Line 7 is not a row of numbers";
        // Read as a whole file, a capture with marks but no rows is refused with the same message
        // as an empty one.
        QTest::newRow("marks only") << QByteArray("#Firmware: x\nToothTime\nms\nMARK 000\nMARK 001\n")
                                    << "This file has no records";
        QTest::newRow("empty") << QByteArray() << "This file has no records";
        QTest::newRow("long line") << QByteArray("ToothTime\n1\n") + QByteArray(kMaxCaptureLineBytes + 10, '1')
                                   << "Line 3 is not a row of numbers";
    }
    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QString error;
        // A refusal gives back no frames at all, even where a complete frame came before the bad
        // line, as in the case of text between frames.
        QVERIFY(readText(text, toothLayout(), &error).isEmpty());
        QCOMPARE(error, message);
    }

    // An empty units cell is accepted, as are marks before rows and "Header:" lines.
    void lenientLines()
    {
        QString error;
        const QByteArray text = "Header: x\nToothTime,Other\n,s\nMARK 000\n1,a\nMARK 001\nMARK 002\n2,b\n";
        // MARK 000 comes before any row, and MARK 002 directly after another mark; neither makes
        // an empty frame. The text in the column Other does no harm, as the layout has no such
        // field.
        QCOMPARE(readText(text, toothLayout(), &error), (QList<QList<Row>>{{{1}}, {{2}}}));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // Lines are read whole up to the bound, each through a buffer that grows
    // with the line; a longer line is cut off one byte past the bound.
    void lineBound_data()
    {
        QTest::addColumn<qsizetype>("length"); // of the line's text, without its "\n"
        QTest::addColumn<bool>("ended");
        QTest::addColumn<qsizetype>("read");
        const qsizetype bound = kMaxCaptureLineBytes;
        QTest::newRow("empty line") << qsizetype(0) << true << qsizetype(1);
        QTest::newRow("short line") << qsizetype(12) << true << qsizetype(13);
        QTest::newRow("longer than a piece") << qsizetype(10000) << true << qsizetype(10001);
        // The line end counts toward the bound: bound - 1 digits and the line end fill it exactly.
        QTest::newRow("at the bound with its end") << bound - 1 << true << bound;
        QTest::newRow("bound and end") << bound << true << bound + 1;
        // One byte past the bound is enough to tell that the line is too long, so the other digits
        // are not stored.
        QTest::newRow("past the bound") << bound + 5000 << true << bound + 1;
        QTest::newRow("last line without end") << qsizetype(7) << false << qsizetype(7);
    }

    void lineBound()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, ended);
        QFETCH(qsizetype, read);
        QByteArray bytes = QByteArray(length, '7') + (ended ? "\nnext\n" : "");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Old content must be replaced, not added to.
        QByteArray line = "old";
        QVERIFY(readCaptureLine(buffer, line));
        QCOMPARE(line.size(), read);
        QCOMPARE(line.startsWith('7') || length == 0, true);
        // After a line that was cut off, or one that ended the file, no whole next line is left to
        // check.
        if (read <= length || !ended)
            return;
        QVERIFY(readCaptureLine(buffer, line));
        QCOMPARE(line, QByteArray("next\n"));
        // At the end of the device the call returns false and clears the line, so a caller cannot
        // take the previous line for a new one.
        QVERIFY(!readCaptureLine(buffer, line));
        QVERIFY(line.isEmpty());
    }

    // What is read of a file frames are added to: its last frame after
    // the header, or the whole file where that is its one frame; of a last
    // frame longer than the bytes looked at, their whole lines, and the
    // part of a line they begin with only where it is too long for a row.
    void lookAtTheEnd_data()
    {
        QTest::addColumn<QByteArray>("file"); // after the header
        QTest::addColumn<QByteArray>("read"); // after the header
        QTest::addColumn<bool>("whole");      // read as the whole file
        const QByteArray longPiece(kMaxCaptureLineBytes, '9');
        const QByteArray frames = QByteArray("1\n").repeated(40000) + "MARK 000\n"; // past the first piece
        // With a single frame the text line x stays in, since nothing is cut from the file.
        QTest::newRow("one frame: the whole file") << QByteArray("1\nx\n2\nMARK 000\n")
                                                   << QByteArray("1\nx\n2\nMARK 000\n") << true;
        QTest::newRow("the last frame") << QByteArray("12\n3\nMARK 000\n4\n5\nMARK 001\n")
                                        << QByteArray("4\n5\nMARK 001\n") << false;
        QTest::newRow("the last frame, after longer ones")
            << frames + "4\n5\nMARK 001\n" << QByteArray("4\n5\nMARK 001\n") << false;
        QTest::newRow("a last frame longer than the first piece")
            << "7\nMARK 000\n" + frames << frames << false;
        // Leading spaces and letters right after MARK do not stop a line from being a mark, so the
        // last frame starts at 4 and not at 9.
        QTest::newRow("a mark line told as the reader tells it")
            << QByteArray("9\n  MARKED\n4\nMARK 001\n") << QByteArray("4\nMARK 001\n") << false;
        // The last frame runs from just after the mark before it, so an empty one is its own mark
        // line and nothing more.
        QTest::newRow("an empty last frame") << QByteArray("3\nMARK 000\nMARK 001\n") << QByteArray("MARK 001\n")
                                             << false;
        // Rows of a frame longer than the look; what the look holds of it.
        const QByteArray big = QByteArray("1\n").repeated(600000) + "MARK 000\n";
        // The bytes looked at can begin inside a line. What stands before their first line end may
        // be half a number, so the expected text starts after it.
        const QByteArray window = big.right(kCaptureLookBytes);
        QTest::newRow("a frame longer than the look: its whole lines")
            << big << window.mid(window.indexOf('\n') + 1) << false;
        // This first line alone is longer than the look, so its beginning is out of reach. Its
        // rest is kept, so that a reader of the text still meets a line it must refuse; without it
        // the row 4 would seem to be the frame's start.
        const QByteArray tooLong = "5" + QByteArray(kCaptureLookBytes, '9') + "\n4\nMARK 000\n";
        QTest::newRow("a line too long for a row at the look's start")
            << tooLong << tooLong.right(kCaptureLookBytes) << false;
        // A line that no reader would accept does not matter in an earlier frame, as only the last
        // one is taken.
        QTest::newRow("a line too long, before the last frame")
            << longPiece + "\n" + frames + "4\nMARK 001\n" << QByteArray("4\nMARK 001\n") << false;
    }

    void lookAtTheEnd()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, read);
        QFETCH(bool, whole);
        const QByteArray header = captureHeader(QStringLiteral("x"), toothLayout());
        const QByteArray bytes = header + file;
        qint64 largest = 0;
        // The callback stands in for the file: it is asked for count bytes from an offset that
        // includes the header. The largest request is noted, to show below that no single read
        // goes past the limit.
        const CaptureLook look = lookAtCaptureEnd(header, bytes.size(), [&](qint64 from, qint64 count) {
            largest = std::max(largest, count);
            return bytes.mid(from, count);
        });
        QVERIFY(!look.readFailed);
        QCOMPARE(look.text.size(), header.size() + read.size());
        QCOMPARE(look.text, header + read);
        // Zero says that the text is the whole file. Otherwise this is the number of lines in the
        // text with the header's three, the form in which readCaptureFrames takes it below to
        // count lines from the end.
        QCOMPARE(look.endLines, whole ? 0 : qint64((header + read).count('\n')));
        QVERIFY(largest <= kCaptureLookBytes);
        // One byte comes back whatever was asked for; such a short read must be reported as a
        // failure and not taken for the file's content.
        const CaptureLook failed = lookAtCaptureEnd(header, bytes.size(), [](qint64, qint64) { return QByteArray("x"); });
        QVERIFY(failed.readFailed);
    }

    // The last lines of a file read after its header: rows came before
    // them, so no line of them is a units line and no records is no fault,
    // and a line is told from the file's end.
    void readTheEndOfAFile_data()
    {
        QTest::addColumn<QByteArray>("lines"); // after the header
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rows");
        QTest::newRow("rows of the logger") << QByteArray("4\n5\nMARK 001\n") << QString() << 2;
        // In a whole file this would be refused for having no records; here the rows are known to
        // stand earlier in the file.
        QTest::newRow("no rows") << QByteArray("MARK 001\n") << QString() << 0;
        QTest::newRow("a line of text first") << QByteArray("us\n5\nMARK 001\n")
                                              << "Line 3 from the end is not a row of numbers" << 0;
        QTest::newRow("a line of text last") << QByteArray("4\nabc\nMARK 001\n")
                                             << "Line 2 from the end is not a row of numbers" << 0;
        QTest::newRow("a line too long for a row")
            << QByteArray(kMaxCaptureLineBytes, '9') + "\nMARK 001\n" << "Line 2 from the end is not a row of numbers"
            << 0;
    }

    void readTheEndOfAFile()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, message);
        QFETCH(int, rows);
        const LoggerLayout layout = toothLayout();
        QByteArray text = captureHeader(QStringLiteral("x"), layout) + lines;
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        int read = 0;
        QString error;
        // The last argument, the count of all lines in the text, turns on reading from the end:
        // messages then count backwards, and a text without rows is accepted. Frames are handed to
        // the callback one by one, so the rows are added up there.
        const bool ok = readCaptureFrames(
            buffer, layout, [&read](RowTable &&frame) { read += int(frame.size()); }, &error, text.count('\n'));
        QCOMPARE(error, message);
        QCOMPARE(ok, message.isEmpty());
        if (ok)
            QCOMPARE(read, rows);
    }

    void labelsLineLeavesTheDeviceAtItsStart()
    {
        QByteArray bytes = "#Firmware: x\nHeader: y\n\nMARK 000\n ToothTime,Delta \nms,ms\n1,0\n";
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Comment, Header:, blank and mark lines are passed over, and the spaces around the labels
        // are trimmed.
        QCOMPARE(captureLabelsLine(buffer), QStringLiteral("ToothTime,Delta"));
        // The caller can go on to read the whole capture from the same device without seeking
        // first.
        QCOMPARE(buffer.pos(), 0);
        QByteArray none = "#only\nMARK 1\n";
        QBuffer empty(&none);
        empty.open(QIODevice::ReadOnly);
        // With nothing but comment and mark lines there are no labels to find, and the result is
        // empty.
        QCOMPARE(captureLabelsLine(empty), QString());
    }
};

QTEST_GUILESS_MAIN(ToothlogCaptureFileTest)
#include "tst_toothlogcapturefile.moc"
