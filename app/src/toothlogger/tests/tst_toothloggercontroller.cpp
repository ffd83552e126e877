// The tooth logger controller without an ECU: modes from definitions and
// built-in tables, frames and their bounded history, the view data, and
// capture files.

#include "toothlogger/LoggerModes.h"
#include "toothlogger/ToothLoggerController.h"

#include "FileSizeCap.h"
#include "SpecialFiles.h"

#include "ini/IniParser.h"
#include "toothlog/CaptureFile.h"
#include "toothlog/SyntheticStreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace {

// VL_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time. The
// tests read the definition from the source tree, which must therefore be present when they run.
QString demoDefinitionPath()
{
    return QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
}

// Collects the ids through modes(), the same list of maps the views read, so a comparison checks
// the order as well as the content.
QStringList modeIds(const ToothLoggerController &logger)
{
    QStringList ids;
    for (const QVariant &mode : logger.modes())
        ids.append(mode.toMap().value(QStringLiteral("id")).toString());
    return ids;
}

// Packs each value into four bytes, most significant first, which is how the demo definition's
// tooth logger reads its records. 300 becomes 00 00 01 2C.
QByteArray bigEndianRecords(const QList<quint32> &values)
{
    QByteArray bytes;
    for (quint32 value : values) {
        bytes.append(char(value >> 24));
        bytes.append(char(value >> 16));
        bytes.append(char(value >> 8));
        bytes.append(char(value));
    }
    return bytes;
}

// A controller on the demo definition with its loggers.
struct DemoLogger {
    // The controller is given a pointer to the member, so definition must stay declared above
    // logger: it is then parsed before the pointer is passed and destroyed after the controller.
    DemoLogger() : definition(vl::ini::IniParser().parse(demoDefinitionPath())) { logger.setDefinition(&definition); }
    vl::ini::IniFile definition;
    ToothLoggerController logger;
};

// Replaces whatever the file held; the QFile destructor flushes and closes it. A failed QVERIFY
// returns from this helper alone, so the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that care
// must check that the file exists.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots one by one, and a slot with a matching _data function once per
// row. The tests build their own controllers and share no state. They stand in for the ECU link by
// calling captureState() and receiveFrame() directly.
class ToothLoggerControllerTest : public QObject
{
    Q_OBJECT

private slots:
    // With no names in stdLoggers the signature picks the table: "Rel 2.0" offers two loggers
    // where "Rel 2.1.1" offers four. When names are given they win over the signature, keep their
    // own order, and an unknown one is dropped.
    void builtInLoggers_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QStringList>("stdLoggers");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("MS3") << "MS3 Format 0.5" << QStringList()
                             << QStringList{"stdMS3Composite", "stdMS3SyncComposite", "stdMS3Tooth", "stdMS3Trigger"};
        QTest::newRow("MS2 Rel 2.0") << "MS2Extra Rel 2.0" << QStringList()
                                     << QStringList{"stdMS2Tooth", "stdMS2Trigger"};
        QTest::newRow("MS2 Rel 2.1") << "MS2Extra Rel 2.1.1" << QStringList()
                                     << QStringList{"stdMS2Composite", "stdMS2SyncComposite", "stdMS2Tooth",
                                                    "stdMS2Trigger"};
        QTest::newRow("MS1") << "MS/Extra format" << QStringList() << QStringList{"ms1Tooth", "ms1Trigger"};
        QTest::newRow("named, signature ignored")
            << "MS3 Format" << QStringList{"stdMS2Tooth", "stdMS3SyncComposite", "stdMS3Composite", "unknown"}
            << QStringList{"stdMS2Tooth", "stdMS3SyncComposite", "stdMS3Composite"};
        QTest::newRow("none") << "speeduino 202504" << QStringList() << QStringList();
    }
    // Setting a definition selects its first mode, or -1 when it offers none. Each built-in mode
    // is then selected in turn, since validateLogger() judges just the selected one.
    void builtInLoggers()
    {
        QFETCH(QString, signature);
        QFETCH(QStringList, stdLoggers);
        QFETCH(QStringList, ids);
        vl::ini::IniFile ini;
        ini.Signature = signature;
        ini.StdLoggers = stdLoggers;
        ToothLoggerController logger;
        logger.setDefinition(&ini);
        QCOMPARE(modeIds(logger), ids);
        QCOMPARE(logger.modeIndex(), ids.isEmpty() ? -1 : 0);
        for (int i = 0; i < ids.size(); ++i) {
            logger.selectMode(i);
            QVERIFY2(logger.validateLogger().isEmpty(), qPrintable(ids.at(i) + logger.validateLogger()));
        }
    }

    // Looks at the built-in tables themselves through standardLoggers() and then at what the
    // controller makes of them.
    void builtInFields()
    {
        vl::ini::IniFile ini;
        ini.Signature = QStringLiteral("MS2Extra comms");
        const QList<vl::ini::IniLoggerDefinition> loggers = standardLoggers(ini);
        const vl::ini::IniLoggerDefinition &composite = loggers.at(0);
        // The doubled backslashes matter: the command is kept as unexpanded text, with the escapes
        // and the $tsCanId placeholder still in it.
        QCOMPARE(composite.DataReadCommand, QStringLiteral("r\\$tsCanId\\xf2\\x00\\x00\\x04\\x00"));
        QCOMPARE(composite.RecordFields.back().Scale, QStringLiteral("0.00066"));
        QCOMPARE(composite.DataReadTimeout, 10000);
        QCOMPARE(loggers.at(1).HeaderFields.front().Name, QStringLiteral("LastAddress"));
        QCOMPARE(loggers.at(1).DataReadTimeout, 1000000000);
        ToothLoggerController logger;
        logger.setDefinition(&ini);
        // This composite logger has four channels, where the demo definition's has eight. The last
        // of the four, at index 3, takes the fourth palette colour.
        QCOMPARE(logger.channels().size(), 4);
        QCOMPARE(logger.channels().at(0).toMap().value("name").toString(), QStringLiteral("Primary"));
        QCOMPARE(logger.channels().at(3).toMap().value("color").toString(), QStringLiteral("#ffa45b"));
        // The built-in logger carries a data-ready condition, so the read rate does not apply to
        // it.
        QVERIFY(!logger.usesReadRate());
    }

    // A real definition's logger blocks become modes that can be captured;
    // a logger of another type is left out.
    void definitionLoggers()
    {
        QFile fixture(QStringLiteral(VL_SOURCE_DIR "/lib/toothlog/tests/fixtures/speeduino-loggers.ini"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // The fixture is wrapped in memory: a signature goes in front, and a logger of the type
        // "strange" goes behind it. The parser gets the text directly, so "fixture.ini" is just a
        // name and no such file is opened.
        const QByteArray text = "[MegaTune]\n signature = \"speeduino 202504-dev\"\n" + fixture.readAll()
                                + "\n    loggerDef = odd, \"Odd\", strange\n       dataReadCommand = \"x\"\n";
        const vl::ini::IniFile ini = vl::ini::IniParser().parse(QStringLiteral("fixture.ini"), text);
        ToothLoggerController logger;
        logger.setDefinition(&ini);
        // The appended "odd" logger parses but does not become a mode, which leaves the two
        // loggers of the fixture in their order.
        QCOMPARE(modeIds(logger), (QStringList{"tooth", "compositeLogger"}));
        QVERIFY(logger.intervalMode());
        QVERIFY(logger.validateLogger().isEmpty());
        logger.selectMode(1);
        QVERIFY(logger.validateLogger().isEmpty());
        QVERIFY(!logger.intervalMode());
        QCOMPARE(logger.status(), QStringLiteral("Ready · Composite Logger"));
    }

    // The five ids are compared in order, because other tests select these modes by number: 0 is
    // the composite logger and 1 the tooth logger. None of the five has a data-ready condition, so
    // all use the read rate.
    void demoDefinitionModes()
    {
        DemoLogger demo;
        QCOMPARE(modeIds(demo.logger),
                 (QStringList{"compositeLogger", "toothLogger", "camLogger", "crankRefLogger", "camRefLogger"}));
        for (int i = 0; i < 5; ++i) {
            demo.logger.selectMode(i);
            QVERIFY(demo.logger.validateLogger().isEmpty());
            QCOMPARE(demo.logger.usesReadRate(), true);
        }
    }

    // A scale may be a plain number or an expression in braces. Text that gives no number, a bare
    // symbol or nothing at all, counts as 0 rather than as an error.
    void scales_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("number") << "0.5" << 0.5;
        QTest::newRow("braced quotient") << "{ 1 / 1000 }" << 0.001;
        QTest::newRow("symbol") << "someConstant" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    // QCOMPARE allows doubles a small relative difference. That covers rounding in 1 / 1000 but
    // leaves no slack around 0, so the last two rows must give exactly 0.
    void scales()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(evaluateScale(text), value);
    }

    // Follows one composite frame from the moment it is received to the lists the views read. The
    // two frames before it must leave no trace.
    void compositeFrame()
    {
        DemoLogger demo;
        QSignalSpy frames(&demo.logger, &ToothLoggerController::frameChanged);
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0)); // not capturing: ignored
        QCOMPARE(demo.logger.frameCount(), 0);
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        // A frame that names its logger is taken only if that logger is the selected one; here the
        // composite logger is selected, so this one is ignored even while capturing.
        demo.logger.receiveLoggerFrame(QStringLiteral("toothLogger"), vl::toothlog::synthesizeCompositeLog(0));
        QCOMPARE(demo.logger.frameCount(), 0);
        // The stream starts at 1000000 µs so that the check of the first entry's time below proves
        // that entries() counts from the frame's start.
        demo.logger.receiveLoggerFrame(QStringLiteral("compositeLogger"), vl::toothlog::synthesizeCompositeLog(1000000));
        QCOMPARE(demo.logger.frameCount(), 1);
        // The spy has watched since before the ignored frames, so a count of 1 shows that they
        // sent no signal either.
        QCOMPARE(frames.count(), 1);
        const QVariantMap analysis = demo.logger.analysis();
        QCOMPARE(analysis.value("primary").toString(), QStringLiteral("36-1"));
        // At 3000 rpm a revolution takes 60000000 / 3000 = 20000 µs, so the span of 60000 µs
        // checked below holds three revolutions.
        QCOMPARE(analysis.value("rpm").toDouble(), 3000.0);
        QVERIFY(analysis.value("secondary").toString().startsWith(QStringLiteral("3 teeth")));
        QCOMPARE(demo.logger.channels().size(), 8);
        QCOMPARE(demo.logger.channels().at(4).toMap().value("name").toString(), QStringLiteral("Cam 1"));
        QCOMPARE(demo.logger.entries().constFirst().toMap().value("time").toDouble(), 0.0);
        QCOMPARE(demo.logger.spanUs(), 60000.0);
        QCOMPARE(demo.logger.columns().size(), 9);
        // The ninth column has index 8, and 8 % 8 = 0 brings it back to the first palette colour.
        QCOMPARE(demo.logger.columns().at(8).toMap().value("color").toString(), QStringLiteral("#50cfff"));
    }

    // The sync error logger reads the ECU's ring buffer whole: the last
    // record written is named in the frame ("LastAddress", bytes 1021-1022,
    // inside the last record), and the frame is turned so that the oldest
    // record comes first. Here 341 primary teeth of a 36-1 wheel were written
    // from record 186 on round to record 185; only in that order are the
    // missing teeth one revolution apart.
    void syncErrorRing()
    {
        // 341 records of three bytes fill 1023 bytes, and one more byte makes the frame 1024 long.
        constexpr int kRecords = 341;
        constexpr int kNewest = 185;
        QByteArray frame(kRecords * 3 + 1, '\0');
        for (int j = 0; j < kRecords; ++j) { // j: the order of writing
            // Maps the order of writing to the place in the ring. j = 0 lands on record 186, the
            // oldest; j = 154 on record 340; j = 155 wraps to record 0; and j = 340 ends on record
            // 185, the newest.
            const int record = (kNewest + 1 + j) % kRecords;
            // A 36-1 wheel has 35 teeth, so every 35th interval is the long one. A revolution
            // lasts 34 * 556 + 1111 = 20015 µs, or about 2998 rpm.
            const quint32 toothTime = j % 35 == 20 ? 1111 : 556; // us, primary events
            // The tooth time is stored in 24 bits, most significant byte first: 1111 becomes 00 04
            // 57.
            frame[record * 3] = char(toothTime >> 16);
            frame[record * 3 + 1] = char(toothTime >> 8);
            frame[record * 3 + 2] = char(toothTime);
        }
        // The address overwrites the tooth time of the record at 340 (j = 154).
        const quint16 lastAddress = kNewest * 3;
        // The address is 185 * 3 = 555, or 02 2B. Record 340 starts at byte 1020, so its bytes now
        // read 00 02 2B, which is 555 instead of 556. That one microsecond is why the distances
        // below are compared with a small tolerance. The record is not a long tooth, as 154 % 35 =
        // 14.
        frame[1021] = char(lastAddress >> 8);
        frame[1022] = char(lastAddress);

        vl::ini::IniFile ini;
        ini.Signature = QStringLiteral("MS3 Format 0.5");
        ToothLoggerController logger;
        logger.setDefinition(&ini);
        // For this signature mode 1 is stdMS3SyncComposite, the logger whose frame has to be
        // turned; mode 0 is the plain composite logger.
        logger.selectMode(1);
        QCOMPARE(logger.modes().at(1).toMap().value("label").toString(), QStringLiteral("Sync Error Logger"));
        logger.captureState(true, QStringLiteral("Capturing"));
        logger.receiveFrame(frame);
        QCOMPARE(logger.frameCount(), 1);
        const QVariantMap analysis = logger.analysis();
        QCOMPARE(analysis.value("primary").toString(), QStringLiteral("36-1"));
        QVERIFY2(std::abs(analysis.value("rpm").toDouble() - 2997) < 5, qPrintable(analysis.value("rpm").toString()));
        const QVariantList gaps = analysis.value("gapTimes").toList();
        // Long teeth fall at j = 20, 55 and so on up to 335, which makes ten. Left in ring order,
        // the jump from record 185 to 186 would break the even spacing checked below.
        QCOMPARE(gaps.size(), 10);
        for (qsizetype i = 1; i < gaps.size(); ++i) {
            const double revolution = gaps.at(i).toDouble() - gaps.at(i - 1).toDouble();
            QVERIFY2(std::abs(revolution - 20015) <= 2, qPrintable(QString::number(revolution)));
        }
    }

    // Offsets are in microseconds from the frame's first entry, and the texts are complete, so
    // rounding and the clipping note are checked too.
    void pulses_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("text");
        // 600 lies between the edges at 555 and 833, and 833 - 555 = 278.
        QTest::newRow("inside a pulse") << 0 << 600.0 << "555–833 µs · high 278 µs";
        // This channel is high from the first entry to the last, so the pulse covers the whole
        // 60000 µs frame and is marked as clipped.
        QTest::newRow("clipped") << 3 << 100.0 << "0–60000 µs · high 60000 µs (clipped at frame edge)";
        // Channel 8 is one past the last channel. It is told as a channel without pulses, not as
        // an empty text.
        QTest::newRow("never high") << 7 + 1 << 250.0 << "No high pulses · 250.0 µs";
        QTest::newRow("not finite") << 0 << qInf() << "";
    }
    // The query before the first frame must give an empty string. The frame is then received under
    // a running capture, since it would be ignored otherwise.
    void pulses()
    {
        QFETCH(int, channel);
        QFETCH(double, offset);
        QFETCH(QString, text);
        DemoLogger demo;
        QCOMPARE(demo.logger.pulseAt(0, 10), QString());
        demo.logger.captureState(true, QString());
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        QCOMPARE(demo.logger.pulseAt(channel, offset), text);
    }

    // Intervals of a tooth logger; an all-zero frame is dropped silently.
    void intervalFrames()
    {
        DemoLogger demo;
        demo.logger.selectMode(1);
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        // Two records of zero hold no tooth time, so no frame is added and the history stays
        // empty.
        demo.logger.receiveFrame(bigEndianRecords({0, 0}));
        QCOMPARE(demo.logger.frameCount(), 0);
        // The mean is (100 + 200 + 300) / 3 = 200. The intervals are compared in the order
        // received.
        demo.logger.receiveFrame(bigEndianRecords({100, 200, 300}));
        const QVariantMap stats = demo.logger.intervalStats();
        QCOMPARE(stats.value("min").toDouble(), 100.0);
        QCOMPARE(stats.value("max").toDouble(), 300.0);
        QCOMPARE(stats.value("mean").toDouble(), 200.0);
        QCOMPARE(stats.value("count").toInt(), 3);
        QCOMPARE(demo.logger.intervals(), (QVariantList{100.0, 200.0, 300.0}));
        // The view follows the newest frame while capturing, so the statistics now describe this
        // one and no longer the three intervals above.
        demo.logger.receiveFrame(vl::toothlog::synthesizeToothLog(0));
        QCOMPARE(demo.logger.intervalStats().value("count").toInt(), 104);
        QCOMPARE(demo.logger.intervalStats().value("primary").toString(), QStringLiteral("36-1"));
    }

    // The MS1 loggers' "Units" header byte of 1 counts the tooth times in
    // hundreds of microseconds.
    void unitsHeader_data()
    {
        QTest::addColumn<char>("units");
        QTest::addColumn<double>("interval");
        QTest::newRow("us") << char(0) << 16.0;
        QTest::newRow("x100") << char(1) << 1600.0;
    }
    // Runs on the first built-in MS1 mode, ms1Tooth. The record value 00 10 is 16, which stays 16
    // µs with a units byte of 0 and becomes 16 * 100 = 1600 µs with 1.
    void unitsHeader()
    {
        QFETCH(char, units);
        QFETCH(double, interval);
        vl::ini::IniFile ini;
        ini.Signature = QStringLiteral("MS/Extra format");
        ToothLoggerController logger;
        logger.setDefinition(&ini);
        logger.captureState(true, QString());
        QByteArray data;
        // The length of 2 has to be given, because the first byte is zero and the text would
        // otherwise end before it began.
        for (int i = 0; i < 94; ++i)
            data.append("\x00\x10", 2);
        // For this logger the units byte comes after the 94 records, at byte 188, and is followed
        // by one more byte to complete the 190-byte frame.
        data.append(units).append('\0');
        logger.receiveFrame(data);
        QCOMPARE(logger.intervals().size(), 94);
        QCOMPARE(logger.intervals().constFirst().toDouble(), interval);
    }

    // Uses a controller without a definition, which still takes frames while capturing. The
    // history is filled to its limit and then pushed past it.
    void boundedHistory()
    {
        ToothLoggerController logger;
        const QByteArray frame = vl::toothlog::synthesizeCompositeLog(0);
        logger.captureState(true, QStringLiteral("fixture"));
        for (int i = 0; i < ToothLoggerController::kMaxFrames; ++i)
            logger.receiveFrame(frame);
        QCOMPARE(logger.currentIndex(), 999);
        // Frame 1001 pushes out the oldest. The index stays at 999, as the view follows the newest
        // frame and that is still the last of 1000.
        logger.receiveFrame(frame);
        QCOMPARE(logger.frameCount(), 1000);
        QCOMPARE(logger.droppedFrames(), 1);
        QCOMPARE(logger.currentIndex(), 999);
        // Choosing a frame by hand stops the view from following new ones.
        logger.selectFrame(10);
        QVERIFY(!logger.followLive());
        // Another frame pushes out the oldest, and the rest move down by one. The index goes from
        // 10 to 9 so that the user keeps looking at the same frame.
        logger.receiveFrame(frame);
        QCOMPARE(logger.currentIndex(), 9);
        // Indices out of range are brought to the nearest end instead of being refused: -5 gives 0
        // and 5000 gives 999.
        logger.selectFrame(-5);
        QCOMPARE(logger.currentIndex(), 0);
        logger.selectFrame(5000);
        QCOMPARE(logger.currentIndex(), 999);
        // Resetting empties the history and also ends the capturing state, so the frame sent next
        // is ignored.
        logger.reset();
        logger.receiveFrame(frame);
        QCOMPARE(logger.frameCount(), 0);
    }

    // Each mode keeps its own frames, selected index and follow state. Switching away shows the
    // other mode's empty history, and switching back brings all three values back as they were.
    void perLoggerHistories()
    {
        DemoLogger demo;
        demo.logger.captureState(true, QString());
        for (int i = 0; i < 3; ++i)
            demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        // Index 1 is neither the first nor the newest of the three frames, so it can be told from
        // a default when the mode is selected again.
        demo.logger.selectFrame(1);
        demo.logger.selectMode(2); // refused while capturing
        QCOMPARE(demo.logger.modeIndex(), 0);
        demo.logger.captureState(false, QString());
        demo.logger.selectMode(2);
        QCOMPARE(demo.logger.frameCount(), 0);
        QCOMPARE(demo.logger.currentIndex(), -1);
        QVERIFY(demo.logger.followLive());
        demo.logger.selectMode(0);
        QCOMPARE(demo.logger.frameCount(), 3);
        QCOMPARE(demo.logger.currentIndex(), 1);
        QVERIFY(!demo.logger.followLive());
    }

    // Starting is a request: start() sends a signal and leaves the controller pending until
    // captureState() reports the outcome. Here the test gives that report itself.
    void startAndStop()
    {
        ToothLoggerController empty;
        empty.start();
        QCOMPARE(empty.status(), QStringLiteral("This INI has no high speed loggers"));
        QVERIFY(!empty.pending());

        DemoLogger demo;
        QSignalSpy starts(&demo.logger, &ToothLoggerController::startRequested);
        QSignalSpy stops(&demo.logger, &ToothLoggerController::stopRequested);
        // Nothing is running or pending yet, so there is nothing to stop and no signal is sent.
        demo.logger.stop();
        QCOMPARE(stops.count(), 0);
        // The read rate is kept within 250 to 4000 ms, so 100 becomes 250 and 5000 becomes 4000.
        demo.logger.setReadRateMs(100);
        QCOMPARE(demo.logger.readRateMs(), 250);
        demo.logger.setReadRateMs(5000);
        QCOMPARE(demo.logger.readRateMs(), 4000);
        demo.logger.start();
        // The second call finds a start still pending and must not send another request. The one
        // signal carries the read rate, already limited to 4000, as its second argument.
        demo.logger.start();
        QCOMPARE(starts.count(), 1);
        QCOMPARE(starts.at(0).at(1).toInt(), 4000);
        QVERIFY(demo.logger.pending());
        QCOMPARE(demo.logger.status(), QStringLiteral("Starting capture…"));
        demo.logger.captureState(true, QStringLiteral("Capturing Composite Logger"));
        demo.logger.stop();
        // The first call has already asked for the stop, so repeating it sends nothing more.
        demo.logger.stop();
        QCOMPARE(stops.count(), 1);
    }

    // A save and an open give the same rows, entries and intervals.
    void saveAndOpen()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        const QString path = dir.filePath(QStringLiteral("capture.csv"));
        // Refused before any file is made, as the history is empty.
        QCOMPARE(demo.logger.saveCapture(path), QStringLiteral("Nothing captured to save"));
        demo.logger.captureState(true, QString());
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(60000));
        // Opening replaces the history and so is refused while capturing. Saving only reads the
        // history, so it is allowed at the same moment.
        QCOMPARE(demo.logger.openCapture(path), QStringLiteral("Stop capture before opening a file"));
        QCOMPARE(demo.logger.saveCapture(path), QString());
        // Keeps the frames for the comparison, as clear() empties the controller's own list before
        // the file is opened.
        const QList<vl::toothlog::LoggerFrame> saved = demo.logger.frames();
        demo.logger.captureState(false, QString());
        demo.logger.clear();
        // The spy is made after clear(), so it counts the signals of opening alone: two frames are
        // loaded with a single change signal.
        QSignalSpy frames(&demo.logger, &ToothLoggerController::frameChanged);
        QCOMPARE(demo.logger.openCapture(path), QString());
        QCOMPARE(frames.count(), 1);
        QCOMPARE(demo.logger.frameCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(demo.logger.frames().at(i).rows, saved.at(i).rows);
            QCOMPARE(demo.logger.frames().at(i).entries, saved.at(i).entries);
        }
        QCOMPARE(demo.logger.status(), QStringLiteral("Opened capture.csv · 2 frames"));
        // An opened file is shown from its first frame and does not follow new ones, unlike a
        // running capture, which shows the newest.
        QCOMPARE(demo.logger.currentIndex(), 0);
        QVERIFY(!demo.logger.followLive());
    }

    // A capture written by another logger of the definition is refused even
    // though its columns hold this logger's; a file of foreign origin with
    // extra columns still opens.
    void anotherLoggersCaptureIsRefused()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        const QString composite = dir.filePath(QStringLiteral("composite.csv"));
        demo.logger.captureState(true, QString());
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        demo.logger.captureState(false, QString());
        QCOMPARE(demo.logger.saveCapture(composite), QString());
        // The tooth logger needs a ToothTime column, which the composite capture also has. The
        // refusal therefore cannot come from a missing column.
        demo.logger.selectMode(1);
        const int before = demo.logger.frameCount();
        QCOMPARE(demo.logger.openCapture(composite),
                 QStringLiteral("This file is a Composite Logger capture, not a Tooth Logger capture"));
        QCOMPARE(demo.logger.frameCount(), before);
        const QString foreign = dir.filePath(QStringLiteral("foreign.csv"));
        // The extra column "Other" is passed over and ToothTime is read, which gives one frame
        // with the interval 100.
        writeFile(foreign, "#Firmware: x\nToothTime,Other\nus,s\n100,1\nMARK 000\n");
        QCOMPARE(demo.logger.openCapture(foreign), QString());
        QCOMPARE(demo.logger.frameCount(), 1);
    }

    // Opens a file with more frames than the history may hold. Frame i has the two intervals i + 1
    // and 100, so the first interval tells which frame is shown.
    void openKeepsLastThousand()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        demo.logger.selectMode(1);
        QByteArray text = "#Firmware: x\nToothTime\nus\n";
        for (int i = 0; i < 1200; ++i)
            text += QByteArray::number(i + 1) + "\n100\nMARK " + QByteArray::number(i) + "\n";
        const QString path = dir.filePath(QStringLiteral("many.csv"));
        writeFile(path, text);
        QCOMPARE(demo.logger.openCapture(path), QString());
        QCOMPARE(demo.logger.frameCount(), 1000);
        // 1200 frames less the 1000 kept leaves 200 dropped, numbers 0 to 199. The oldest one kept
        // is number 200, whose first interval is 201.
        QCOMPARE(demo.logger.droppedFrames(), 200);
        QCOMPARE(demo.logger.intervals().constFirst().toDouble(), 201.0);
        QCOMPARE(demo.logger.status(), QStringLiteral("Opened many.csv · 1000 frames"));
        // A refused file keeps the history.
        writeFile(path, "ToothTime\nus\nMARK 000\n");
        // The file has column names, units and a mark but no rows. The failed open must leave the
        // thousand frames from before in place.
        QCOMPARE(demo.logger.openCapture(path), QStringLiteral("This file has no records"));
        QCOMPARE(demo.logger.frameCount(), 1000);
        QCOMPARE(demo.logger.openCapture(dir.filePath("none.csv")),
                 QStringLiteral("Cannot read %1").arg(dir.filePath("none.csv")));
    }

    // A frame that cannot be converted fails the open even where the history
    // would have dropped it, and a line that is no row fails it before that;
    // either way the history stays as it was.
    void openFailsAsAWhole_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("message");
        // Without a tail all the lines are numbers, so the file parses and fails when the frame
        // with -1 is converted.
        QTest::newRow("negative interval") << QByteArray() << QStringLiteral("Invalid tooth interval (negative)");
        QTest::newRow("then a text line") << QByteArray("5\nnot a row\n")
                                          << QStringLiteral("Line 3605 is not a row of numbers");
    }

    void openFailsAsAWhole()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QString, message);
        QTemporaryDir dir;
        DemoLogger demo;
        demo.logger.selectMode(1);
        const QString path = dir.filePath(QStringLiteral("many.csv"));
        // A good file with one interval of 7 is opened first, so that there is a history to lose
        // when the second open fails.
        writeFile(path, "#Firmware: x\nToothTime\nus\n7\nMARK 000\n");
        QCOMPARE(demo.logger.openCapture(path), QString());
        QByteArray text = "#Firmware: x\nToothTime\nus\n";
        // The -1 goes into frame 3, one of the 200 that the limit of 1000 frames would push out.
        // The open has to fail all the same.
        for (int i = 0; i < 1200; ++i)
            text += QByteArray::number(i == 3 ? -1 : i + 1) + "\n100\nMARK " + QByteArray::number(i) + "\n";
        writeFile(path, text + tail);
        QCOMPARE(demo.logger.openCapture(path), message);
        QCOMPARE(demo.logger.frameCount(), 1);
        QCOMPARE(demo.logger.intervals().constFirst().toDouble(), 7.0);
    }

    // A named pipe or a device chosen as the capture is refused at once.
    void openRefusesWhatIsNoRegularFile_data()
    {
        // The kind travels as an int and is cast back in the test, which spares registering the
        // enum with Qt's type system.
        QTest::addColumn<int>("kind");
        QTest::newRow("named pipe") << int(SpecialFile::Pipe);
        QTest::newRow("link to /dev/zero") << int(SpecialFile::LinkToZero);
    }

    void openRefusesWhatIsNoRegularFile()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        DemoLogger demo;
        demo.logger.selectMode(1);
        const QString path = dir.filePath(QStringLiteral("capture.csv"));
        QVERIFY(makeSpecialFile(path, SpecialFile(kind)));
        // Opening a pipe for reading waits until someone writes to it, and /dev/zero never ends.
        // The check has to come before the read, or this test would hang instead of failing.
        QCOMPARE(demo.logger.openCapture(path), QStringLiteral("%1 is not a regular file").arg(path));
    }

    // A capture past the bound is refused before it is read.
    void openRefusesALargeFile()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        demo.logger.selectMode(1);
        const QString path = dir.filePath(QStringLiteral("large.csv"));
        writeFile(path, "#Firmware: x\nToothTime\nus\n1\n");
        // The file starts as a valid capture and is then stretched to one byte past the limit, so
        // its size is the first reason to refuse it. Stretching writes no data, which keeps the
        // test quick.
        QVERIFY(QFile::resize(path, ToothLoggerController::kMaxCaptureFileBytes + 1));
        QCOMPARE(demo.logger.openCapture(path),
                 QStringLiteral("%1 is larger than the 32 MiB a capture file may have").arg(path));
    }

    // Saves over an existing file while the system refuses to let files grow. The error must carry
    // the system's own reason, and the old content must survive the attempt.
    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        demo.logger.captureState(true, QString());
        // Twenty frames make the capture larger than the 4096 bytes allowed below, so the write is
        // bound to fail part of the way through.
        for (int i = 0; i < 20; ++i)
            demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(i * 60000));
        const QString path = dir.filePath(QStringLiteral("kept.csv"));
        writeFile(path, "old");
        {
            // The cap lives in its own block so that it is gone before the file is read back.
            // Checking active() first makes sure that the failure is not missed because no limit
            // was set.
            FileSizeCap cap(4096);
            QVERIFY(cap.active());
            QCOMPARE(demo.logger.saveCapture(path),
                     QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
    }

    void captureToFile()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        QSignalSpy state(&demo.logger, &ToothLoggerController::stateChanged);
        demo.logger.setCaptureToFile(true);
        // Setting the value it already has changes nothing, so the spy sees one signal for the two
        // calls.
        demo.logger.setCaptureToFile(true);
        QCOMPARE(state.count(), 1);
        // The folders on the way to this file do not exist, so it cannot be created. The capture
        // still runs, and frames go to the history as usual; only the status tells that no file is
        // written.
        const QString blocked = dir.filePath(QStringLiteral("missing/sub/capture.csv"));
        demo.logger.setCaptureFile(blocked);
        demo.logger.captureState(true, QStringLiteral("Capturing Composite Logger"));
        QCOMPARE(demo.logger.status(),
                 QStringLiteral("Capturing, but %1 cannot be written: No such file or directory").arg(blocked));
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        QCOMPARE(demo.logger.frameCount(), 1);
        demo.logger.captureState(false, QStringLiteral("Stopped"));

        const QString path = dir.filePath(QStringLiteral("live.csv"));
        demo.logger.setCaptureFile(path);
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        QCOMPARE(demo.logger.status(), QStringLiteral("Capturing · writing live.csv"));
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(60000));
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        // The count covers the frames written to this file. The frame from the blocked run is
        // still in the history but is not part of it.
        QCOMPARE(demo.logger.status(), QStringLiteral("Stopped · 2 frames written to live.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.at(0), QByteArray("#Firmware: velmora simulator 1.0"));
        QCOMPARE(lines.at(1), QByteArray("PriLevel,SecLevel,Sync,Cycle,Cam1,Cam2,CrankRef,CamRef,Time,ToothTime"));
        // Marks start at 0 for a new file and are padded to three digits.
        QCOMPARE(lines.count("MARK 000"), 1);
        QCOMPARE(lines.count("MARK 001"), 1);
    }

    // A later capture to a file that is there never loses what the file
    // holds: a capture of this logger and firmware that ends with a whole
    // frame is written on, its marks counted on, so that the file opens
    // with the frames of both runs; an empty file takes the header; any
    // other file, a link and what is no regular file keep their bytes, and
    // the status says why nothing is written.
    void captureToFileKeepsWhatTheFileHolds_data()
    {
        QTest::addColumn<QString>("before"); // what is at the path
        QTest::addColumn<QString>("status"); // at the start, %1 the path
        QTest::addColumn<int>("frames");     // the file then opens with; -1 unchanged
        QTest::addColumn<QString>("stopped"); // after the capture, where nothing was written
        const QString refused = QStringLiteral("Capturing, but %1 is no Composite Logger capture of this firmware, "
                                               "so nothing is written to it");
        const QString stopped = QStringLiteral("Stopped");
        // The two frames of the earlier run and the one added now make three.
        QTest::newRow("an earlier capture") << "capture" << "Capturing · adding to cap1.csv" << 3 << stopped;
        // A file with just the header counts as a capture to add to, while an empty file is
        // started anew. Both hold one frame in the end, so the status is what tells the two cases
        // apart.
        QTest::newRow("the header alone") << "header" << "Capturing · adding to cap1.csv" << 1 << stopped;
        QTest::newRow("an empty file") << "empty" << "Capturing · writing cap1.csv" << 1 << stopped;
        QTest::newRow("another firmware's capture") << "firmware" << refused << -1 << stopped;
        QTest::newRow("another logger's capture") << "logger" << refused << -1 << stopped;
        QTest::newRow("text") << "text" << refused << -1 << stopped;
        QTest::newRow("a frame cut short")
            << "cut" << "Capturing, but %1 does not end with a whole frame, so nothing is written to it" << -1
            << stopped;
        // The file's last frame is read at the first frame (all of a short
        // file), once its size tells that the frame fits: what it holds
        // stops writing there, and nothing is added.
        const QString adding = QStringLiteral("Capturing · adding to cap1.csv");
        QTest::newRow("rows of another logger under this logger's header")
            << "rows" << adding << -1
            << "Stopped · 0 frames written to cap1.csv; writing stopped there: %1 does not open as a Composite Logger "
               "capture (PriLevel is in 1 in this file, not Flag, so it is not a Composite Logger capture)";
        QTest::newRow("larger than a capture file may be")
            << "large" << "Capturing, but %1 is larger than the 32 MiB a capture file may have, so nothing is written to it"
            << -1 << stopped;
        // Whether a frame fits is told from the size before the file's end
        // is read: these files end with a long line of no numbers before
        // their mark line, which the read would find.
        const QString noRoom = QStringLiteral("Capturing, but %1 has no room left for a frame within the 32 MiB a "
                                              "capture file may have, so nothing is written to it");
        QTest::newRow("at the size a capture file may have") << "full" << noRoom << -1 << stopped;
        QTest::newRow("a byte short of room for the smallest frame") << "nearly full" << noRoom << -1 << stopped;
        QTest::newRow("room for the smallest frame, not for the frame the logger writes")
            << "room" << adding << -1
            << "Stopped · 0 frames written to cap1.csv; writing stopped there: %1 reached the 32 MiB a capture file "
               "may have";
        QTest::newRow("room for the frame the logger writes, so its end is read")
            << "frame room" << adding << -1
            << "Stopped · 0 frames written to cap1.csv; writing stopped there: %1 does not open as a Composite Logger "
               "capture (Line 2 from the end is not a row of numbers)";
        QTest::newRow("a link to a capture") << "link" << "Capturing, but %1 cannot be written: it is a symbolic link"
                                             << -1 << stopped;
        QTest::newRow("a folder") << "folder" << "Capturing, but %1 cannot be written: Is a directory" << -1 << stopped;
        QTest::newRow("a named pipe") << "pipe" << "Capturing, but %1 cannot be written: it is a named pipe, not a regular file"
                                      << -1 << stopped;
    }

    // Puts the file described by "before" in place, runs a capture of one frame onto it and
    // compares the status at the start, the status at the end and the bytes. The order matters:
    // the content from before is read just ahead of that run.
    void captureToFileKeepsWhatTheFileHolds()
    {
        QFETCH(QString, before);
        QFETCH(QString, status);
        QFETCH(int, frames);
        QFETCH(QString, stopped);
        // The folder name has a dot, a space and a # in it, so that the path is also tried with
        // characters that careless handling would trip over.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cap. #XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("cap1.csv"));
        const QString elsewhere = dir.filePath(QStringLiteral("other/kept.csv"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("other"))));
        DemoLogger demo;
        demo.logger.setCaptureToFile(true);
        demo.logger.setCaptureFile(path);
        // Runs a whole capture of count frames and returns the status from its start, which the
        // stop would overwrite. The status after the stop is read from the controller.
        const auto run = [&demo](int count) {
            demo.logger.captureState(true, QStringLiteral("Capturing"));
            const QString started = demo.logger.status();
            for (int i = 0; i < count; ++i)
                demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(i * 60000));
            demo.logger.captureState(false, QStringLiteral("Stopped"));
            return started;
        };
        const QByteArray header = demo.logger.captureHeader();
        // These four cases begin with a real capture of two frames. Apart from "capture", they are
        // altered further down, after the branches.
        if (before == u"capture" || before == u"firmware" || before == u"cut" || before == u"link") {
            QCOMPARE(run(2), QStringLiteral("Capturing · writing cap1.csv"));
            QCOMPARE(demo.logger.status(), QStringLiteral("Stopped · 2 frames written to cap1.csv"));
        } else if (before == u"header") {
            writeFile(path, header);
        } else if (before == u"empty") {
            writeFile(path, QByteArray());
        } else if (before == u"logger") {
            // The firmware line is the demo's own, so what differs from a composite capture is the
            // columns.
            writeFile(path, "#Firmware: velmora simulator 1.0\nToothTime\nus\n1\n2\nMARK 000\n");
        } else if (before == u"text") {
            writeFile(path, "notes of the last run\n");
        } else if (before == u"rows") {
            writeFile(path, header + "1\n2\nMARK 000\n");
        } else if (before == u"large") {
            // A whole frame at the end of a file past the limit; the rest
            // is a hole that takes no room.
            writeFile(path, header);
            QFile large(path);
            // Opened for reading and writing because writing alone would empty the file and lose
            // the header. Seeking past the end and writing there leaves the hole.
            QVERIFY(large.open(QIODevice::ReadWrite));
            QVERIFY(large.seek(ToothLoggerController::kMaxCaptureFileBytes));
            large.write("MARK 000\n");
        } else if (before == u"full" || before == u"nearly full" || before == u"room" || before == u"frame room") {
            // One row of a digit for each column, and the mark after MARK 000.
            const qint64 smallest = 2 * (header.split('\n').at(1).count(',') + 1) + qint64(sizeof("MARK 001\n") - 1);
            // The frame this logger writes of the first frame run() sends,
            // as a capture into a file of its own writes it.
            DemoLogger probe;
            const QString probed = dir.filePath(QStringLiteral("other/probe.csv"));
            probe.logger.setCaptureToFile(true);
            probe.logger.setCaptureFile(probed);
            probe.logger.captureState(true, QStringLiteral("Capturing"));
            probe.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
            probe.logger.captureState(false, QStringLiteral("Stopped"));
            // Taking the header off the probe's file leaves the size of its one frame, mark line
            // included.
            const qint64 frame = QFileInfo(probed).size() - header.size();
            // Keeps the cases apart: the "room" case leaves frame - 1 bytes, which has to be more
            // than the smallest frame needs.
            QVERIFY(frame > smallest + 1);
            // The bytes left below the limit. With ten columns the smallest frame takes 2 * 10
            // bytes for its row and 9 for the mark line, 29 in all, so "nearly full" leaves 28.
            // The last two cases lie one byte apart, on either side of the real frame's size.
            const qint64 room = before == u"full"          ? 0
                                : before == u"nearly full" ? smallest - 1
                                : before == u"room"        ? frame - 1
                                                           : frame;
            const qint64 size = ToothLoggerController::kMaxCaptureFileBytes - room;
            // The header, a hole that takes no room, a whole frame's end.
            writeFile(path, header);
            QFile large(path);
            QVERIFY(large.open(QIODevice::ReadWrite));
            // Goes back by the ten bytes of the text written next, so that the file ends exactly
            // at the wanted size. sizeof counts the closing zero of the literal, hence the - 1.
            QVERIFY(large.seek(size - qint64(sizeof("\nMARK 000\n") - 1)));
            large.write("\nMARK 000\n");
            large.close();
            QCOMPARE(QFileInfo(path).size(), size);
        } else if (before == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (before == u"pipe") {
            QVERIFY(makeSpecialFile(path, SpecialFile::Pipe));
        }
        QFile file(path);
        if (before == u"firmware" || before == u"cut") {
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The real capture is read, changed and written back. For "firmware" the version in
            // the first line changes; for "cut" the last mark line goes, so that the second frame
            // has rows but no end.
            QByteArray bytes = file.readAll();
            file.close();
            if (before == u"firmware")
                bytes.replace("velmora simulator 1.0", "velmora simulator 2.0");
            else
                bytes.chop(QByteArrayView("MARK 001\n").size());
            writeFile(path, bytes);
        } else if (before == u"link") {
            // The real file moves to the other folder and a link takes its place, so the path
            // leads to a valid capture and is refused for being a link.
            QVERIFY(QFile::rename(path, elsewhere));
            QVERIFY(QFile::link(elsewhere, path));
        }
        // For the link the bytes to protect are those of its target. A folder and a pipe are not
        // read at all, since reading the pipe would wait for a writer.
        const QString kept = before == u"link" ? elsewhere : path;
        const QByteArray bytesBefore = QFileInfo(kept).isFile() ? bytesOf(kept) : QByteArray();

        // The placeholder is replaced by hand because several rows have no %1 in them, and
        // QString::arg() prints a warning for those.
        QCOMPARE(run(1), QString(status).replace(QStringLiteral("%1"), path));
        if (frames < 0) {
            QCOMPARE(demo.logger.status(), QString(stopped).replace(QStringLiteral("%1"), path));
            // For a folder or a pipe there are no bytes to compare, so the status alone is
            // checked.
            if (QFileInfo(kept).isFile())
                QCOMPARE(bytesOf(kept), bytesBefore);
            return;
        }
        QCOMPARE(demo.logger.status(), QStringLiteral("Stopped · 1 frames written to cap1.csv"));
        // What the file held must still be its beginning, byte for byte. An empty file has to
        // begin with the header instead.
        QVERIFY(bytesOf(path).startsWith(bytesBefore.isEmpty() ? header : bytesBefore));
        QCOMPARE(demo.logger.openCapture(path), QString());
        QCOMPARE(demo.logger.frameCount(), frames);
        const QList<QByteArray> lines = bytesOf(path).split('\n');
        // Each mark from 000 up to the last frame occurs once, which shows that the added frame
        // took the next free number instead of starting again at 000.
        for (int mark = 0; mark < frames; ++mark)
            QCOMPARE(lines.count(QByteArray("MARK ") + QByteArray::number(mark).rightJustified(3, '0')), 1);
        // The firmware line occurs once, so adding did not write a second header.
        QCOMPARE(lines.count(header.left(header.indexOf('\n'))), 1);
    }

    // Save… onto the file a running capture writes would leave the capture
    // writing a file no name leads to: it is refused, and the capture's
    // file holds every frame its status counts.
    void saveOntoTheCapturesOwnFileIsRefused()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        const QString path = dir.filePath(QStringLiteral("cap1.csv"));
        demo.logger.setCaptureToFile(true);
        demo.logger.setCaptureFile(path);
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        for (int i = 0; i < 3; ++i)
            demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(i * 60000));
        const QString refused =
            QStringLiteral("%1 is the file this capture is writing; stop the capture first, or save to another file");
        QCOMPARE(demo.logger.saveCapture(path), refused.arg(path));
        // The same file under another name of its own.
        const QString hard = dir.filePath(QStringLiteral("other name.csv"));
        // A hard link gives the same file a second name with a different path. Comparing paths
        // would miss it; the refusal has to rest on the identity of the file.
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()) == 0);
        QCOMPARE(demo.logger.saveCapture(hard), refused.arg(hard));
        const QString copy = dir.filePath(QStringLiteral("copy.csv"));
        // Saving to another file is allowed during the capture and must not disturb it: the three
        // frames sent next still reach the capture's file, which makes six.
        QCOMPARE(demo.logger.saveCapture(copy), QString());
        for (int i = 3; i < 6; ++i)
            demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(i * 60000));
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        QCOMPARE(demo.logger.status(), QStringLiteral("Stopped · 6 frames written to cap1.csv"));
        QCOMPARE(demo.logger.openCapture(path), QString());
        QCOMPARE(demo.logger.frameCount(), 6);
        // Once the capture stopped the file may be saved over.
        QCOMPARE(demo.logger.saveCapture(path), QString());
    }

    // Another program puts a new file in the capture file's place: the
    // capture does not write on into the file no name leads to; it stops
    // writing, says so, and still says so when it stops. The new file is
    // left as it is.
    void fileReplacedDuringACaptureStopsTheWriting()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        const QString path = dir.filePath(QStringLiteral("cap1.csv"));
        demo.logger.setCaptureToFile(true);
        demo.logger.setCaptureFile(path);
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        for (int i = 0; i < 3; ++i)
            demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(i * 60000));
        const QString other = dir.filePath(QStringLiteral("other.csv"));
        // The new file is written in the same folder, so that renaming it swaps it into place in
        // one step.
        writeFile(other, "another program's file\n");
        // The system's rename() is used because QFile::rename() does not replace a file that
        // exists.
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        // The controller learns of the swap when it has the next frame to write. This fourth frame
        // is therefore not written, and the count stays at 3.
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(3 * 60000));
        const QString why = QStringLiteral("%1 was replaced or removed by another program").arg(path);
        QCOMPARE(demo.logger.status(),
                 QStringLiteral("Capturing, but writing %1 stopped after 3 frames: %2").arg(path, why));
        // Writing has ended but the capture has not: frames four and five still go to the history,
        // which holds all five.
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(4 * 60000));
        QCOMPARE(demo.logger.frameCount(), 5);
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        QCOMPARE(demo.logger.status(),
                 QStringLiteral("Stopped · 3 frames written to cap1.csv; writing stopped there: %1").arg(why));
        // Neither the two later frames nor the stop may touch the other program's file.
        QCOMPARE(bytesOf(path), QByteArray("another program's file\n"));
    }

    // A second capture onto the file one is writing is refused while the
    // first runs (the file is locked), so the file has one header and the
    // frames of one capture; once the first stopped, the next adds to it.
    // Two captures that start on a new file at once write one header.
    void oneCaptureWritesAFileAtATime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.csv"));
        DemoLogger first;
        DemoLogger second;
        for (DemoLogger *demo : {&first, &second}) {
            demo->logger.setCaptureToFile(true);
            demo->logger.setCaptureFile(path);
        }
        first.logger.captureState(true, QStringLiteral("Capturing"));
        QCOMPARE(first.logger.status(), QStringLiteral("Capturing · writing new.csv"));
        second.logger.captureState(true, QStringLiteral("Capturing"));
        QCOMPARE(second.logger.status(),
                 QStringLiteral("Capturing, but %1 is being written by another capture, so nothing is written to it")
                     .arg(path));
        first.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        // The refused capture still runs, but this frame goes to its history alone. It is not in
        // the file when the first capture ends.
        second.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(60000));
        second.logger.captureState(false, QStringLiteral("Stopped"));
        // Nothing was written, so the status has no frame count and no file name.
        QCOMPARE(second.logger.status(), QStringLiteral("Stopped"));
        first.logger.captureState(false, QStringLiteral("Stopped"));
        second.logger.captureState(true, QStringLiteral("Capturing"));
        QCOMPARE(second.logger.status(), QStringLiteral("Capturing · adding to new.csv"));
        second.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(60000));
        second.logger.captureState(false, QStringLiteral("Stopped"));
        const QByteArray header = first.logger.captureHeader();
        QCOMPARE(bytesOf(path).count(header.left(header.indexOf('\n'))), 1);
        QCOMPARE(first.logger.openCapture(path), QString());
        // One frame comes from the first controller and one from the second controller's later
        // run.
        QCOMPARE(first.logger.frameCount(), 2);

        // At the same moment, on two threads, thirty times over.
        for (int round = 0; round < 30; ++round) {
            const QString file = dir.filePath(QStringLiteral("race%1.csv").arg(round));
            // Both threads count themselves in and wait until the other has done so, which brings
            // their captureState() calls as close together as possible.
            std::atomic<int> ready{0};
            // Each thread works on its own controller, so the file is the one thing they compete
            // for.
            const auto capture = [&](DemoLogger &demo) {
                demo.logger.setCaptureFile(file);
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                demo.logger.captureState(true, QStringLiteral("Capturing"));
                demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
                demo.logger.captureState(false, QStringLiteral("Stopped"));
            };
            // std::thread copies its arguments, and a DemoLogger cannot be copied, so a reference
            // wrapper is passed.
            std::thread a(capture, std::ref(first));
            std::thread b(capture, std::ref(second));
            a.join();
            b.join();
            // The number of frames is left open on purpose: the slower capture is either refused
            // or, if the first has already stopped, adds its frame. In both cases there must be
            // one header and a file that opens.
            QCOMPARE(bytesOf(file).count(header.left(header.indexOf('\n'))), 1);
            QCOMPARE(first.logger.openCapture(file), QString());
        }
    }

    // A capture added to a long file reads the file's end alone, its last
    // frame after the header: a line that is no row, further back than a
    // line's bound and more, is not read, and the frames go on after the
    // file's own. Where the end holds what this logger's open refuses, the
    // capture stops writing there and names that line from the file's end.
    void addingToALongCaptureReadsItsEndAlone_data()
    {
        QTest::addColumn<QByteArray>("end");     // after the long capture's frames
        QTest::addColumn<QString>("stopped");    // %1 the path; empty: the frames are added
        QTest::newRow("the frames of this logger") << QByteArray() << QString();
        QTest::newRow("rows of another logger in the last frame")
            << QByteArray("1\n2\nMARK 999\n")
            << "Stopped · 0 frames written to cap1.csv; writing stopped there: %1 does not open as a Composite "
               "Logger capture (Line 3 from the end is not a row of numbers)";
        QTest::newRow("a line of notes after the last frame's rows")
            << QByteArray("notes\nMARK 999\n")
            << "Stopped · 0 frames written to cap1.csv; writing stopped there: %1 does not open as a Composite "
               "Logger capture (Line 2 from the end is not a row of numbers)";
    }

    void addingToALongCaptureReadsItsEndAlone()
    {
        QFETCH(QByteArray, end);
        QFETCH(QString, stopped);
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cap. #XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("cap1.csv"));
        DemoLogger demo;
        // This run writes no file, as that is not switched on yet. It provides one frame's rows,
        // from which the long file is built.
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        const vl::toothlog::RowTable rows = demo.logger.frames().first().rows;
        // A first frame, a line no capture holds, then frames to some 4 MiB.
        QByteArray bytes = demo.logger.captureHeader() + vl::toothlog::captureFrame(demo.logger.layout(), rows, 0)
                           + "a line of notes\n";
        // The hand-made first frame has mark 0, so the loop goes on from 1. When it ends, mark is
        // the next free number and also the number of frames in the file.
        qint64 mark = 1;
        while (bytes.size() < 4 * 1024 * 1024)
            bytes += vl::toothlog::captureFrame(demo.logger.layout(), rows, mark++);
        bytes += end;
        writeFile(path, bytes);
        demo.logger.setCaptureToFile(true);
        demo.logger.setCaptureFile(path);
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        // At the start the file looks like a good capture in all the cases. The bad end is found
        // when the first frame is to be written, so it shows up in the status after the stop.
        QCOMPARE(demo.logger.status(), QStringLiteral("Capturing · adding to cap1.csv"));
        for (int i = 0; i < 2; ++i)
            demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(i * 60000));
        const vl::toothlog::RowTable last = demo.logger.frames().last().rows;
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        const QByteArray after = bytesOf(path);
        if (!stopped.isEmpty()) {
            QCOMPARE(demo.logger.status(), QString(stopped).replace(QStringLiteral("%1"), path));
            // Nothing may be added once the end is refused, not even a part of a frame.
            QCOMPARE(after, bytes);
            return;
        }
        QCOMPARE(demo.logger.status(), QStringLiteral("Stopped · 2 frames written to cap1.csv"));
        QVERIFY(after.startsWith(bytes));
        // The two added frames take the numbers mark and mark + 1, so the file must end with the
        // second one, exactly as captureFrame() writes it.
        QVERIFY(after.endsWith(vl::toothlog::captureFrame(demo.logger.layout(), last, mark + 1)));
        // The same frames without the line of notes open whole, the two
        // added last.
        QByteArray clean = after;
        clean.replace("a line of notes\n", "");
        writeFile(path, clean);
        QCOMPARE(demo.logger.openCapture(path), QString());
        // The file holds mark frames and the two added ones. Opening keeps no more than kMaxFrames
        // of them, and the newest are the ones kept, so the last frame can still be compared.
        QCOMPARE(demo.logger.frameCount(), int(std::min<qint64>(mark + 2, ToothLoggerController::kMaxFrames)));
        QCOMPARE(demo.logger.frames().last().rows.toRows(), last.toRows());
    }

    // A write that fails (the file system is full, or the file past the
    // size the system allows) says the system's reason, also once the
    // capture stops, and takes back the part of the frame it wrote: the
    // file ends with its last whole frame, which the next open reads, and
    // the next capture adds to it.
    void failedWriteIsToldAndLeavesNoCutRow()
    {
        QTemporaryDir dir;
        DemoLogger demo;
        const QString path = dir.filePath(QStringLiteral("cap1.csv"));
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        const QByteArray frame = vl::toothlog::captureFrame(demo.logger.layout(), demo.logger.frames().first().rows, 0);
        demo.logger.setCaptureToFile(true);
        demo.logger.setCaptureFile(path);
        // Leaves room for the header and two and a half frames, so the third write fails in the
        // middle of a frame and there is a part to take back.
        const qint64 room = demo.logger.captureHeader().size() + 2 * frame.size() + frame.size() / 2;
        QString told;
        {
            // The braces are needed: with round brackets the line would declare a function called
            // cap instead of creating the object.
            FileSizeCap cap{rlim_t(room)};
            QVERIFY(cap.active());
            demo.logger.captureState(true, QStringLiteral("Capturing"));
            // Frames one and two fit, the third fails, and the fourth is not written because
            // writing has stopped by then.
            for (int i = 0; i < 4; ++i)
                demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
            told = demo.logger.status();
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        QCOMPARE(told, QStringLiteral("Capturing, but writing %1 stopped after 2 frames: %2").arg(path, reason));
        // One frame from the run without a file and four from this one. The failed write costs the
        // history nothing.
        QCOMPARE(demo.logger.frameCount(), 5);
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        QCOMPARE(demo.logger.status(),
                 QStringLiteral("Stopped · 2 frames written to cap1.csv; writing stopped there: %1").arg(reason));
        QVERIFY(bytesOf(path).endsWith("MARK 001\n"));
        QCOMPARE(demo.logger.openCapture(path), QString());
        QCOMPARE(demo.logger.frameCount(), 2);
        // With the cap gone the capture can add again. The cut part was removed, so the file ends
        // with MARK 001 and the new frame becomes MARK 002.
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        QCOMPARE(demo.logger.status(), QStringLiteral("Capturing · adding to cap1.csv"));
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        QVERIFY(bytesOf(path).endsWith("MARK 002\n"));
    }

    // Marks go on from the file's last one past the largest int, and stay
    // at the largest number there is rather than wrap.
    void marksNeverOverflow_data()
    {
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QList<QByteArray>>("next");
        // 2147483647 is the largest 32-bit int, so the second mark here needs a wider type.
        QTest::newRow("past the largest int") << QByteArray("2147483646")
                                              << QList<QByteArray>{"2147483647", "2147483648", "2147483649"};
        // 9223372036854775807 is the largest signed 64-bit number. The first new frame reaches it,
        // and the two after it repeat it.
        QTest::newRow("at the largest number") << QByteArray("9223372036854775806")
                                               << QList<QByteArray>{"9223372036854775807", "9223372036854775807",
                                                                    "9223372036854775807"};
        // These twenty digits fit no 64-bit number. The mark counts as the largest one, so the new
        // frames start there.
        QTest::newRow("more digits than any number has")
            << QByteArray("99999999999999999999")
            << QList<QByteArray>{"9223372036854775807", "9223372036854775807", "9223372036854775807"};
    }

    void marksNeverOverflow()
    {
        QFETCH(QByteArray, last);
        QFETCH(QList<QByteArray>, next);
        QTemporaryDir dir;
        DemoLogger demo;
        const QString path = dir.filePath(QStringLiteral("cap1.csv"));
        demo.logger.setCaptureToFile(true);
        demo.logger.setCaptureFile(path);
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(0));
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        QByteArray bytes = bytesOf(path);
        // The mark of a real one-frame capture is rewritten, which leaves the rest of the file
        // valid for adding to.
        bytes.replace("MARK 000\n", "MARK " + last + "\n");
        writeFile(path, bytes);
        demo.logger.captureState(true, QStringLiteral("Capturing"));
        QCOMPARE(demo.logger.status(), QStringLiteral("Capturing · adding to cap1.csv"));
        for (int i = 0; i < 3; ++i)
            demo.logger.receiveFrame(vl::toothlog::synthesizeCompositeLog(i * 60000));
        demo.logger.captureState(false, QStringLiteral("Stopped"));
        QList<QByteArray> marks;
        // Takes the digits after "MARK " from each mark line, in file order. The list must be the
        // old mark, unchanged, followed by the three new ones.
        for (const QByteArray &line : bytesOf(path).split('\n'))
            if (line.startsWith("MARK "))
                marks.append(line.mid(5));
        QCOMPARE(marks, QList<QByteArray>{last} + next);
        QCOMPARE(demo.logger.openCapture(path), QString());
        // Repeated marks do not merge frames or stop the file from opening: one old and three new
        // frames give four.
        QCOMPARE(demo.logger.frameCount(), 4);
    }

    // Without a logger nothing is a mode; "Tooth" is not an interval type.
    void modeFlags()
    {
        ToothLoggerController none;
        QVERIFY(!none.intervalMode() && !none.csvMode() && !none.usesReadRate());
        QVERIFY(none.channels().isEmpty() && none.columns().isEmpty());
        QCOMPARE(none.modeIndex(), -1);
        vl::ini::IniFile ini;
        // The type differs from "tooth" by its capital letter alone, and that is enough to keep
        // the logger out of the modes.
        vl::ini::IniLoggerDefinition upper;
        upper.Name = QStringLiteral("upper");
        upper.Type = QStringLiteral("Tooth");
        ini.LoggerDefinitions.insertOrAssign(upper.Name, upper);
        // No type is set here, so the logger keeps the default of its structure, which csvMode()
        // below expects to be "csv".
        vl::ini::IniLoggerDefinition csv;
        csv.Name = QStringLiteral("csv");
        ini.LoggerDefinitions.insertOrAssign(csv.Name, csv);
        ToothLoggerController logger;
        logger.setDefinition(&ini);
        QCOMPARE(modeIds(logger), QStringList{"csv"});
        QVERIFY(logger.csvMode());
    }
};

// Supplies main() with an application object. The include after it is needed because a Q_OBJECT
// class in a .cpp file has its generated code in the .moc file.
QTEST_MAIN(ToothLoggerControllerTest)
#include "tst_toothloggercontroller.moc"
