// The stand-alone flash run over the scripted bootloader and fixture sysfs trees.

#include "Clock.h"
#include "FixtureMachine.h"
#include "FlashTestSupport.h"
#include "ScriptedBootloader.h"
#include "fenkflash/FlashRun.h"

using namespace fenkflash;
using flashtest::FixtureMachine;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

// Turns progress reports into plain strings, so a test can check their order with first() and
// last() and their presence with contains() or filter().
struct Progress {
    QStringList lines; // "stage|message"
    // The returned function holds a pointer to this object, so the Progress must stay alive and in
    // place until the run that reports to it has ended.
    ProgressCallback callback()
    {
        return [this](const FlashProgress &p) {
            lines << QString(stageName(p.stage)) + '|' + QString::fromStdString(p.message);
        };
    }
};

// A failed QVERIFY here leaves only this helper, and the calling test runs on. The file is closed
// when the function returns, so the bytes are on disk before the run opens it.
void writeImage(const QString &path, std::size_t size)
{
    const auto bytes = flashtest::applicationBytes(size);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// A virtual clock, the fixture machine with one bootloader plugged in, and the
// scripted bootloader behind it.
struct Bench {
    // Declared first because the two members that follow use its address or reference. Members are
    // destroyed in reverse order, so the clock is still there while the ScopedClock is taken down.
    detail::VirtualClock clock;
    detail::ScopedClock installed{clock};
    FixtureMachine machine;
    std::shared_ptr<testing::ScriptedBootloader> device = std::make_shared<testing::ScriptedBootloader>(&clock);
    testing::ScopedScriptedDevice scripted{device};
    QTemporaryDir programDir;

    // Every bench starts with one device in DFU; a test that needs a second one plugs it in
    // itself.
    Bench() { machine.plugDfuDevice(); }
    // Builds a fresh set of options on each call. The program folder is empty until the test
    // writes an image into it, so the bare options lead to the "no image" error.
    FlashOptions options()
    {
        FlashOptions o;
        o.programDir = programDir.path().toStdString();
        o.tsPort = 1; // nothing listens there; the device is already in DFU anyway
        o.timeoutSeconds = 1.0;
        return o;
    }
};

} // namespace

// The tests build a Bench, put files into its program folder, call runFlash and then look at three
// things: the thrown text or report, the progress lines, and what the scripted device was asked to
// do.
class TestFlashRun : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and data row, so a malformed trace line fails
    // the row that wrote it.
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    // The rows fix the search order: the name counts before the extension. dralvex.bin beats
    // rusefi.hex, while dralvex.hex beats dralvex.bin.
    void defaultImageChoice_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("bin before rusefi hex") << QStringList{"dralvex.bin", "rusefi.hex"} << "dralvex.bin";
        QTest::newRow("hex before bin") << QStringList{"dralvex.bin", "dralvex.hex", "rusefi.hex"} << "dralvex.hex";
        QTest::newRow("rusefi fallback") << QStringList{"rusefi.bin"} << "rusefi.bin";
        QTest::newRow("none") << QStringList{} << "";
    }
    void defaultImageChoice()
    {
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        for (const QString &name : files)
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        // An empty name stands for "nothing found" and is compared with an empty string, because
        // joining it to the folder would give the folder's path.
        const QString chosen = FETCHED(QString, chosen);
        QCOMPARE(QString::fromStdString(findFirmwareImage(dir.path().toStdString())),
                 chosen.isEmpty() ? QString() : dir.filePath(chosen));
    }

    // The folder holds an image that would be chosen under its full path, so the empty result
    // comes from passing ".".
    void workingFolderIsNeverSearched()
    {
        QTemporaryDir dir;
        QFile(dir.filePath("dralvex.hex")).open(QIODevice::WriteOnly);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const std::string found = findFirmwareImage(".");
        // Restored before the comparison, since a failed QCOMPARE returns at once and would leave
        // later tests in a deleted folder.
        QDir::setCurrent(previous);
        QCOMPARE(found, std::string());
    }

    void noImageTouchesNothing()
    {
        Bench bench;
        QCOMPARE(thrownText([&] { runFlash(bench.options(), {}); }), QString("no dralvex.hex / dralvex.bin next to this program"));
        // An empty command list shows that the run failed before it sent the bootloader anything.
        QVERIFY(bench.device->commands.empty());
    }

    void hexWithoutEndRecordTouchesNothing()
    {
        Bench bench;
        // Both records are well formed, so the missing end record is the one reason left to refuse
        // the file.
        const std::string text = flashtest::elaRecord(0x0800) + "\n"
                                 + flashtest::hexRecord(0, 0, std::vector<std::uint8_t>(16, 0xA5)) + "\n";
        QFile file(bench.programDir.filePath("dralvex.hex"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qsizetype(text.size()));
        // Closed by hand because the QFile is still in scope when runFlash reads the path;
        // unflushed bytes would be missing from it.
        file.close();
        QCOMPARE(thrownText([&] { runFlash(bench.options(), {}); }),
                 bench.programDir.filePath("dralvex.hex") + " has no end-of-file record; the HEX image is incomplete");
        QVERIFY(bench.device->commands.empty());
    }

    void runWithoutLeaving()
    {
        Bench bench;
        writeImage(bench.programDir.filePath("dralvex.bin"), 70000);
        FlashOptions options = bench.options();
        options.leaveDfu = false;
        // Asked for on purpose: with leaveDfu off, the run must skip both the wait for the ECU and
        // the shim restart, as the empty filters below check.
        options.restartTsShim = true;
        TraceCapture trace;
        Progress progress;
        const FlashReport report = runFlash(options, progress.callback());
        QVERIFY(report.verified);
        QVERIFY(!bench.device->manifested);
        QCOMPARE(progress.lines.first(), "Find image|" + bench.programDir.filePath("dralvex.bin"));
        // 70000 is 0x11170, so the printed range ends at 0x08000000 + 0x11170 = 0x08011170, one
        // past the last byte.
        QCOMPARE(progress.lines[1], QString("Find image|dralvex.bin  70000 bytes  0x08000000-0x08011170"));
        QVERIFY(progress.lines.contains("Enter DFU|already in DFU"));
        QCOMPARE(progress.lines.last(), QString("Done|ok"));
        QVERIFY(progress.lines.filter("Wait for ECU|").isEmpty());
        QVERIFY(progress.lines.filter("Restart ts_shim|").isEmpty());
        QCOMPARE(traceField(trace.events("IMAGE", "SPAN").front(), "crc32").size(), 8);
    }

    void ecuNeverComesBack()
    {
        Bench bench;
        writeImage(bench.programDir.filePath("backup.bin"), 4096);
        FlashOptions options = bench.options();
        // This path does not exist; the run succeeds because restorePath takes precedence over
        // imagePath.
        options.imagePath = "/nonexistent/ignored.hex";
        options.restorePath = bench.programDir.filePath("backup.bin").toStdString();
        options.restartTsShim = true;
        Progress progress;
        const double before = monotonicSeconds();
        const FlashReport report = runFlash(options, progress.callback());
        QVERIFY(bench.device->manifested);
        // A silent ECU is no failure: the image is programmed, the report says there was no
        // answer, and the last line is still "Done|ok".
        QVERIFY(!report.ecuAnswered);
        QCOMPARE(progress.lines.first(), "Find image|restore " + bench.programDir.filePath("backup.bin"));
        QVERIFY(progress.lines.contains("Wait for ECU|programmed; no TunerStudio reply yet -- cycle 12 V (do not hold BOOT)"));
        // No ts_shim file was put in the program folder. The restart problem is told in a progress
        // line and does not throw.
        QVERIFY(progress.lines.contains("Restart ts_shim|flash ok, ts_shim not started: ts_shim binary not found: " +
                                        bench.programDir.filePath("ts_shim")));
        QCOMPARE(progress.lines.last(), QString("Done|ok"));
        QVERIFY(monotonicSeconds() - before >= 29.0); // 8 s and 20 s of port waits and the 1 s pause
    }

    void twoBootloaders()
    {
        Bench bench;
        // The second device gets its own arguments, so it counts beside the one from the Bench
        // constructor, and the run refuses to choose between them.
        bench.machine.plugDfuDevice("1-3", "10");
        writeImage(bench.programDir.filePath("dralvex.bin"), 4096);
        QCOMPARE(thrownText([&] { runFlash(bench.options(), {}); }), QString("2 STM32 DFU devices are plugged in; leave one"));
    }
};

QTEST_GUILESS_MAIN(TestFlashRun)
#include "tst_flashrun.moc"
