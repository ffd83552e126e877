// Setting allowDFUwithIgn in the ECU's working copy before the reboot into DFU.

#include "FlashTestSupport.h"
#include "fenkflash/AllowDfuWithIgn.h"

#include <QDir>

using namespace fenkflash;
using flashtest::ScriptedLink;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

// QVERIFY inside a helper returns from the helper alone: if the file cannot be opened, the test is
// marked as failed but its body runs on. The QFile is closed when it goes out of scope, so the
// text is on disk before the code under test looks for it.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestAllowDfu : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void fieldLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("offset"); // -1: not found
        QTest::addColumn<int>("bit");
        QTest::newRow("usual line") << QByteArray("allowDFUwithIgn = bits, U32, 548, [5:5], \"false\", \"true\"\n") << 548 << 5;
        // A range gives the number before the colon, so [7:9] yields bit 7.
        QTest::newRow("wide range uses its low bit") << QByteArray("allowDFUwithIgn = bits, U32, 548, [7:9]\n") << 548 << 7;
        // The comment line, the scalar line and the bits line without an offset must each be
        // passed over; the fourth line supplies offset 40 and bit 3, and its CRLF ending must not
        // matter.
        QTest::newRow("later line after skipped ones")
            << QByteArray("; allowDFUwithIgn is a bit\nallowDFUwithIgn = scalar, U32, 12, [1:1]\n"
                          "allowDFUwithIgn = bits, U32, [2:2]\nallowDFUwithIgn = bits, U32, 40, [3:3]\r\n")
            << 40 << 3;
        QTest::newRow("no brackets") << QByteArray("allowDFUwithIgn = bits, U32, 548, 5\n") << -1 << 0;
        QTest::newRow("other name") << QByteArray("allowDfuWithIgn = bits, U32, 548, [5:5]\n") << -1 << 0;
    }
    void fieldLines()
    {
        QFETCH(QByteArray, text);
        // No row expects 99, so the value shows whether an output was touched. On a miss the
        // offset has to come back as 99; the bit column of those rows is not compared.
        std::uint32_t offset = 99, bit = 99;
        const bool found = findAllowDfuField(text.toStdString(), offset, bit);
        QCOMPARE(found ? int(offset) : -1, FETCHED(int, offset));
        if (found)
            QCOMPARE(int(bit), FETCHED(int, bit));
        else
            QCOMPARE(offset, 99u);
    }

    void setsTheBit_data()
    {
        QTest::addColumn<QStringList>("files"); // name|field line
        QTest::addColumn<QByteArray>("word");   // the word the ECU holds, LE
        QTest::addColumn<QString>("outcome");
        // Bit 5 is 0x20, and the ECU's word 0x00000001 already has bit 0 set, so the written word
        // must be 0x21: the other bits survive. The rusefi file is listed first and would have
        // given offset 100.
        QTest::newRow("dralvex file wins over rusefi")
            << QStringList{"rusefi_a.ini|allowDFUwithIgn = bits, U32, 100, [1:1]", "dralvex_a.ini|allowDFUwithIgn = bits, U32, 548, [5:5]"}
            << QByteArray("\x01\x00\x00\x00", 4) << "written 548 0x00000021";
        QTest::newRow("rusefi fallback") << QStringList{"rusefi_a.ini|allowDFUwithIgn = bits, U32, 100, [1:1]"}
                                         << QByteArray("\x00\x00\x00\x00", 4) << "written 100 0x00000002";
        QTest::newRow("already set") << QStringList{"dralvex_a.ini|allowDFUwithIgn = bits, U32, 548, [5:5]"}
                                     << QByteArray("\x20\x00\x00\x00", 4) << "already set";
        QTest::newRow("bit 32") << QStringList{"dralvex_a.ini|allowDFUwithIgn = bits, U32, 548, [32:32]"}
                                << QByteArray(4, 0) << "ALLOW_DFU_BIT_INVALID";
        // Four bytes from 65533 would end at 65536, one past the largest 16-bit offset.
        QTest::newRow("offset 65533") << QStringList{"dralvex_a.ini|allowDFUwithIgn = bits, U32, 65533, [5:5]"}
                                      << QByteArray(4, 0) << "ALLOW_DFU_OFFSET_INVALID";
        QTest::newRow("upper-case names do not qualify")
            << QStringList{"DRALVEX_a.ini|allowDFUwithIgn = bits, U32, 548, [5:5]", "dralvex_b.INI|allowDFUwithIgn = bits, U32, 548, [5:5]"}
            << QByteArray(4, 0) << "ALLOW_DFU_INI_MISSING";
        QTest::newRow("no field line") << QStringList{"dralvex_a.ini|[Constants]"} << QByteArray(4, 0) << "ALLOW_DFU_FIELD_MISSING";
    }
    void setsTheBit()
    {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, word);
        QTemporaryDir dir;
        for (const QString &file : files) {
            const qsizetype bar = file.indexOf('|');
            writeFile(dir.filePath(file.left(bar)), file.mid(bar + 1).toUtf8() + "\n");
        }
        TraceCapture trace;
        ScriptedLink link;
        // The word answers the read and the bare 0 answers a write, if one follows. Rows that are
        // refused or already set leave answers unused.
        link.answer(0, std::vector<std::uint8_t>(word.begin(), word.end()));
        link.answer(0);
        FlashOptions options;
        options.programDir = dir.path().toStdString();
        QStringList progress;
        setAllowDfuWithIgn(link, options, [&](const FlashProgress &p) { progress << QString::fromStdString(p.message); });
        QString outcome;
        // The outcome is rebuilt from trace events. The written event is looked for first, so a
        // read event counts as already set just when no write followed it.
        if (!trace.events("TS", "ALLOW_DFU_WRITTEN").isEmpty()) {
            const QString written = trace.events("TS", "ALLOW_DFU_WRITTEN").front();
            outcome = "written " + traceField(written, "offset") + ' ' + traceField(written, "word");
            QCOMPARE(progress.size(), 1);
            QVERIFY(progress.front().startsWith("set allowDFUwithIgn (volatile, INI "));
            QVERIFY(!progress.front().contains('/'));
        } else if (!trace.events("TS", "ALLOW_DFU_READ").isEmpty()) {
            outcome = "already set";
            QCOMPARE(link.sent.size(), std::size_t(1));
        } else {
            for (const char *event : {"ALLOW_DFU_BIT_INVALID", "ALLOW_DFU_OFFSET_INVALID", "ALLOW_DFU_INI_MISSING", "ALLOW_DFU_FIELD_MISSING"})
                if (!trace.events("TS", event).isEmpty())
                    outcome = event;
            QVERIFY(link.sent.empty());
        }
        QCOMPARE(outcome, FETCHED(QString, outcome));
    }

    // The working folder holds a file that would qualify by name and content, and programDir is
    // "." pointing at it, yet the lookup must report a missing INI and send nothing.
    void workingFolderIsNeverSearched()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("dralvex_a.ini"), "allowDFUwithIgn = bits, U32, 548, [5:5]\n");
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        TraceCapture trace;
        ScriptedLink link;
        FlashOptions options;
        options.programDir = ".";
        setAllowDfuWithIgn(link, options, {});
        // Put back before the checks, because a failing QCOMPARE returns at once and would leave
        // the process in a folder that is about to be removed.
        QDir::setCurrent(previous);
        QCOMPARE(trace.events("TS", "ALLOW_DFU_INI_MISSING").size(), 1);
        QVERIFY(link.sent.empty());
    }
};

QTEST_GUILESS_MAIN(TestAllowDfu)
#include "tst_allowdfu.moc"
