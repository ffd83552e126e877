// The program session over the in-memory bootloader and its fault variants.

#include "FlashTestSupport.h"
#include "fenkflash/ProgramSession.h"

using namespace fenkflash;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

// Start of the main flash on STM32 parts. The tests rely on the fake's memory index being an
// address minus its flash base, so index 0 is this address unless a test moves the base.
constexpr std::uint32_t flashStart = 0x08000000;

// Builds a one-span image as if loaded from a file. The bytes are taken by value and moved into
// the span, so a caller's vector such as the one in verifyMismatchDoesNotLeave stays usable for
// later comparisons.
Image imageOf(std::vector<std::uint8_t> bytes, std::uint32_t address = flashStart)
{
    Image image;
    image.path = "fw.bin";
    image.spans = {{address, std::move(bytes)}};
    image.normalize();
    return image;
}

// Turns the backup off so that a run writes no file. Verification keeps its default, which is on,
// since selfTestRun expects report.verified with these options; tests that need it off clear it
// themselves.
FlashOptions quietOptions()
{
    FlashOptions options;
    options.backup = false;
    return options;
}

struct Recorded {
    QStringList lines; // "stage|fraction|message"
    // The returned function captures this, so the Recorded object must outlive the programSession
    // call and must not be moved meanwhile. The message is substituted last, so a percent sign
    // followed by a digit in it is not taken for a placeholder.
    ProgressCallback callback()
    {
        return [this](const FlashProgress &p) {
            lines << QStringLiteral("%1|%2|%3").arg(stageName(p.stage)).arg(p.fraction).arg(QString::fromStdString(p.message));
        };
    }
};

// Read-back that differs from what was written once programming is done.
class CorruptReadBack : public flashtest::StrictFakeDfuSession {
public:
    using StrictFakeDfuSession::StrictFakeDfuSession;
    // Calls the FakeDfuSession version directly and alters only the returned copy, so the fake's
    // memory stays as written and the mismatch exists solely in what the host reads back.
    std::vector<std::uint8_t> readWithProgress(std::uint32_t address, std::size_t length,
                                               const TransferProgress &progress) override
    {
        std::vector<std::uint8_t> data = FakeDfuSession::readWithProgress(address, length, progress);
        // Works however the read is split: only a block that covers 0x08000123 is touched. For a
        // read starting at 0x08000000 the index is 0x123, or 291. XOR with a nonzero value
        // guarantees that the byte differs.
        if (address <= 0x08000123 && address + length > 0x08000123)
            data[0x08000123 - address] ^= 0x5A;
        return data;
    }
};

// Writes that the device acknowledges but never keeps.
class WritesDoNotStick : public FakeDfuSession {
public:
    using FakeDfuSession::FakeDfuSession;
    // Returning normally is the point: the host sees no error, so only a later look at the flash
    // can reveal that it is still erased.
    void write(std::uint32_t, const std::uint8_t *, std::size_t) override {}
};

// Behaves like the plain fake through erase, write and verify, then throws from the last step.
// This isolates how programSession judges a failed leave from the text of the error.
class LeaveFails : public FakeDfuSession {
public:
    LeaveFails(MemoryLayout layout, std::string message)
        : FakeDfuSession(std::move(layout), {}, 1024), m_message(std::move(message))
    {
    }
    void leave(std::uint32_t) override { throw IoError(m_message); }

private:
    std::string m_message;
};

// The second bank keeps its first bytes through the mass erase.
class DirtySecondBank : public flashtest::StrictFakeDfuSession {
public:
    using StrictFakeDfuSession::StrictFakeDfuSession;
    // The base erase has to run first, or it would wipe the planted byte. Index 0x100000 is
    // address 0x08100000, so the layout must be larger than 1 MiB. Clearing the list afterwards
    // leaves only the sector erases requested after the mass erase.
    void massErase() override
    {
        StrictFakeDfuSession::massErase();
        memory[0x100000] = 0x12;
        sectorErases.clear();
    }
    QList<uint> sectorErases;
    // Records the address and then really erases, so a test can check both which sectors were
    // requested and that the flash ended up clean.
    void eraseSector(std::uint32_t address) override
    {
        sectorErases << address;
        StrictFakeDfuSession::eraseSector(address);
    }
};

// Each read comes back one byte short without an error, so the caller must compare lengths itself.
// The read must ask for at least one byte, since pop_back on an empty vector is undefined.
class ShortBackupRead : public FakeDfuSession {
public:
    using FakeDfuSession::FakeDfuSession;
    std::vector<std::uint8_t> readWithProgress(std::uint32_t address, std::size_t length,
                                               const TransferProgress &progress) override
    {
        std::vector<std::uint8_t> data = FakeDfuSession::readWithProgress(address, length, progress);
        data.pop_back();
        return data;
    }
    void massErase() override
    {
        // Set before the base call, so even an erase that throws would count as attempted.
        erased = true;
        FakeDfuSession::massErase();
    }
    bool erased = false;
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the slot of the same name without the suffix, which then runs once per row and reads its values
// with QFETCH.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, so a malformed trace line fails the run
    // that has just ended, even if its own checks passed.
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    // Full successful run with an image that fills the 1 MiB flash exactly. It pins the report,
    // the final memory, the progress text and the trace together, so a change to any progress
    // message has to be made here too.
    void selfTestRun()
    {
        TraceCapture trace;
        FakeDfuSession session(parseDfuSeLayout(flashtest::f4Layout), std::vector<std::uint8_t>(0x100000, 0x37), 1024);
        const Image image = imageOf(flashtest::applicationBytes(0x100000));
        Recorded progress;
        FlashReport report;
        programSession(session, image, quietOptions(), progress.callback(), report);

        QVERIFY(report.verified);
        QCOMPARE(report.writeBytes, std::uint64_t(0x100000));
        QCOMPARE(report.eraseSectors, std::uint64_t(12));
        QCOMPARE(report.flashStart, flashStart);
        // The end is exclusive: 0x08000000 + 0x100000 = 0x08100000, one past the last byte.
        QCOMPARE(report.flashEnd, 0x08100000u);
        QCOMPARE(report.product, std::string("fake"));
        QVERIFY(session.left);
        QCOMPARE(session.leaveAddress, flashStart);
        QVERIFY(session.memory == image.spans[0].data);
        // The list is compared whole, so order and count matter as well as text. Fractions may
        // step back within a stage: Verify reaches 1 after the read-back and then reports 0.99 for
        // the vector check. The vector bytes are little-endian words: 00 00 02 20 is the initial
        // stack pointer 0x20020000, and C1 01 00 08 is the reset handler 0x080001C1, with bit 0
        // set for Thumb.
        QCOMPARE(progress.lines, (QStringList{
                                     "Connect DFU|1|Internal Flash  wTransferSize=1024  alt=0  test",
                                     "Backup|1|skipped",
                                     "Erase|0.05|mass erase",
                                     "Erase|1|12 sectors (full Internal Flash)",
                                     "Program|0|write 1048576 bytes at 0x08000000",
                                     "Program|1|1048576 / 1048576 bytes",
                                     "Program|1|1048576 bytes",
                                     "Verify|0|read back 1048576 bytes at 0x08000000",
                                     "Verify|1|1048576 / 1048576 bytes",
                                     "Verify|0.99|check vectors at 0x08000000",
                                     "Verify|1|vectors 0x08000000  00 00 02 20 C1 01 00 08",
                                     "Start|0.2|leave DFU, jump 0x08000000",
                                     "Start|1|run after flash",
                                 }));
        const QString connected = trace.events("DFU_DEVICE", "CONNECTED").front();
        QCOMPARE(traceField(connected, "mcu_family_inference"), QString("STM32F4-likely"));
        QCOMPARE(traceField(connected, "flash_end"), QString("0x08100000"));
        // Each progress callback is matched by one trace event, so the two counts must agree. The
        // capture is created before the run so that it sees them from the first.
        QCOMPARE(trace.events("FLASH_STAGE", "PROGRESS").size(), progress.lines.size());
        QCOMPARE(traceField(trace.events("FLASH_PLAN", "CREATED").front(), "write_bytes"), QString("1048576"));
        QVERIFY(trace.events("ERASE", "REGION_NOT_ERASED").isEmpty());
        QCOMPARE(trace.events("VERIFY", "COMPARE_OK").size(), 1);
    }

    void strictFlashSeesEveryByteWrittenOnce()
    {
        flashtest::StrictFakeDfuSession session(parseDfuSeLayout(flashtest::f4Layout),
                                                std::vector<std::uint8_t>(0x100000, 0x37), 1024);
        FlashReport report;
        programSession(session, imageOf(flashtest::applicationBytes(70000), 0x08000000), quietOptions(), {}, report);
        QVERIFY(report.verified);
        // 70000 rounds up to 70016 as a multiple of 32, and then to 69 blocks of 1024, which is
        // 70656. The report counts the padding, not just the image bytes.
        QCOMPARE(report.writeBytes, std::uint64_t(70656)); // aligned to 32, last block padded to 1024
        // The flash started as 0x37, so 0xFF here shows both that the erase covered the whole
        // flash and that nothing was written past the padded end.
        QVERIFY(std::all_of(session.memory.begin() + 70656, session.memory.end(), [](auto b) { return b == 0xFF; }));
    }

    // An image that would leave the vector table erased is refused before
    // anything is erased; the check after programming still catches writes
    // that did not stick.
    void erasedVectorsFail()
    {
        auto bytes = flashtest::applicationBytes(4096);
        // Only the stack pointer word is blanked; the reset vector C1 01 00 08 stays valid. One
        // erased word of the two is therefore enough for the refusal.
        std::fill_n(bytes.begin(), 4, 0xFF);
        FakeDfuSession session(parseDfuSeLayout(flashtest::f4Layout), {}, 1024);
        // A fill other than 0xFF makes an erase visible: if one had run before the refusal, the
        // all-0x37 check below would fail.
        std::fill(session.memory.begin(), session.memory.end(), 0x37);
        FlashReport report;
        QCOMPARE(thrownText([&] { programSession(session, imageOf(bytes), quietOptions(), {}, report); }),
                 QString("image leaves no vector table at 0x08000000: after the erase and the write the flash there "
                         "would read FF FF FF FF C1 01 00 08, which is erased flash, and the ECU would not start"));
        QVERIFY(std::all_of(session.memory.begin(), session.memory.end(), [](auto b) { return b == 0x37; }));
        QVERIFY(!session.left);

        WritesDoNotStick dropped(parseDfuSeLayout(flashtest::f4Layout), {}, 1024);
        FlashOptions options = quietOptions();
        // With verification on, the read-back comparison would look at the same lost writes.
        // Turning it off leaves the vector check as the one that has to report them.
        options.verify = false;
        QCOMPARE(thrownText([&] { programSession(dropped, imageOf(flashtest::applicationBytes(4096)), options, {}, report); }),
                 QString("flash at 0x08000000 is erased after programming (writes did not stick)"));
        QVERIFY(!dropped.left);
    }

    void verifyMismatchDoesNotLeave()
    {
        TraceCapture trace;
        CorruptReadBack session(parseDfuSeLayout(flashtest::f4Layout), {}, 1024);
        FlashReport report;
        const auto bytes = flashtest::applicationBytes(8192);
        // The expected bytes are computed from the image rather than spelled out, so the test
        // holds if applicationBytes changes its pattern. The address in the message must be the
        // exact differing byte, not the start of the block.
        QCOMPARE(thrownText([&] { programSession(session, imageOf(bytes), quietOptions(), {}, report); }),
                 QString::fromStdString(formatString("verify mismatch at 0x08000123 (expected 0x%02X, got 0x%02X)",
                                                     bytes[0x123], bytes[0x123] ^ 0x5A)));
        // After a mismatch the device must stay in its bootloader, where it can be programmed
        // again, instead of jumping to a bad image.
        QVERIFY(!session.left);
        QVERIFY(!report.verified);
        const QString failed = trace.events("VERIFY", "COMPARE_FAILED").front();
        QCOMPARE(traceField(failed, "first_address"), QString("0x08000123"));
    }

    void writesNotStickingWithoutVerify()
    {
        WritesDoNotStick session(parseDfuSeLayout(flashtest::f4Layout), {}, 1024);
        FlashOptions options = quietOptions();
        options.verify = false;
        Recorded progress;
        FlashReport report;
        QCOMPARE(thrownText([&] { programSession(session, imageOf(flashtest::applicationBytes(4096)), options, progress.callback(), report); }),
                 QString("flash at 0x08000000 is erased after programming (writes did not stick)"));
        // The vector check runs even without verification, at fraction 0.95 instead of the 0.99
        // that selfTestRun sees after a read-back.
        QVERIFY(progress.lines.contains("Verify|0.95|check vectors at 0x08000000"));
        QVERIFY(!report.verified);
    }

    // A device that starts its application drops off the bus, so "no such device" counts as a
    // successful leave. A broken pipe is not taken as a disconnect and must reach the caller
    // unchanged.
    void leaveErrors_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("expected");
        QTest::newRow("device gone") << "USB control transfer failed: NO SUCH DEVICE (errno=19)" << true;
        QTest::newRow("broken pipe") << "USB control transfer failed: Broken Pipe (errno=32)" << false;
    }
    void leaveErrors()
    {
        QFETCH(QString, message);
        QFETCH(bool, expected);
        TraceCapture trace;
        LeaveFails session(parseDfuSeLayout(flashtest::f4Layout), message.toStdString());
        Recorded progress;
        FlashReport report;
        const QString error = thrownText([&] { programSession(session, imageOf(flashtest::applicationBytes(4096)), quietOptions(), progress.callback(), report); });
        // thrownText yields an empty string when nothing is thrown, so the expected row requires
        // programSession to swallow the error, and the other row requires the original message.
        QCOMPARE(error, expected ? QString() : message);
        // The closing progress line must appear exactly when the error was tolerated; after a real
        // failure the user must not see that the application was started.
        QCOMPARE(progress.lines.last() == "Start|1|run after flash", expected);
        const QString result = trace.events("DFU_LEAVE", "TRANSFER_RESULT").front();
        QVERIFY(result.contains(expected ? " level=INFO " : " level=ERROR "));
        QCOMPARE(traceField(result, "expected_disconnect"), QString(expected ? "true" : "false"));
    }

    void dirtySecondBankIsErasedBySector_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::newRow("bank still programmed") << true;
        QTest::newRow("bank erased") << false;
    }
    void dirtySecondBankIsErasedBySector()
    {
        QFETCH(bool, dirty);
        TraceCapture trace;
        // Two banks of 8 x 128 KiB, or 1 MiB each. The second starts at 0x08100000, which is the
        // byte DirtySecondBank leaves programmed.
        const MemoryLayout layout = parseDfuSeLayout("@Internal Flash /0x08000000/8*128Kg/0x08100000/8*128Kg");
        std::unique_ptr<FakeDfuSession> session;
        // Non-owning view of the object held by session, kept to reach sectorErases. It stays null
        // in the clean row, so it may be used only when dirty is true.
        DirtySecondBank *dirtySession = nullptr;
        if (dirty)
            session.reset(dirtySession = new DirtySecondBank(layout, {}, 1024));
        else
            session = std::make_unique<flashtest::StrictFakeDfuSession>(layout, std::vector<std::uint8_t>{}, 1024);
        Recorded progress;
        FlashReport report;
        programSession(*session, imageOf(flashtest::applicationBytes(4096)), quietOptions(), progress.callback(), report);
        QVERIFY(report.verified);
        QCOMPARE(traceField(trace.events("DFU_DEVICE", "CONNECTED").front(), "mcu_family_inference"), QString("STM32H7-likely"));
        // The bank is checked in both rows; only the result of the check decides whether sector
        // erases follow.
        QVERIFY(progress.lines.contains("Erase|0.75|check bank 0x08100000"));
        QCOMPARE(trace.events("ERASE", "REGION_NOT_ERASED").size(), dirty ? 1 : 0);
        if (dirty) {
            // One dirty byte causes all 8 sectors of the second bank to be erased, starting at its
            // first address. The first bank gets no sector erase.
            QCOMPARE(dirtySession->sectorErases.size(), 8);
            QCOMPARE(dirtySession->sectorErases.front(), 0x08100000u);
            QCOMPARE(session->memory[0x100000], std::uint8_t(0xFF));
        }
    }

    void backupIsWholeBeforeErase()
    {
        TraceCapture trace;
        QTemporaryDir dir;
        FakeDfuSession session(parseDfuSeLayout(flashtest::f4Layout), std::vector<std::uint8_t>(0x100000, 0x37), 1024);
        FlashOptions options;
        options.backup = true;
        // With no backupPath given, the name is generated inside this folder, and the report is
        // the way to learn it.
        options.programDir = dir.path().toStdString();
        FlashReport report;
        programSession(session, imageOf(flashtest::applicationBytes(4096)), options, {}, report);
        const QString path = QString::fromStdString(report.backupPath);
        QVERIFY2(QFileInfo(path).fileName().startsWith("dralvex-backup-test-"), qPrintable(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content proves the order: a read made after the mass erase would have returned 0xFF
        // instead of 0x37.
        QCOMPARE(file.readAll(), QByteArray(0x100000, 0x37));
        QCOMPARE(report.backupBytes, std::uint64_t(0x100000));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary file left behind
        const QStringList names = trace.eventNames();
        // indexOf returns -1 when it finds nothing, so once the save event is present this holds
        // only if some progress event comes after it.
        QVERIFY(names.indexOf("BACKUP/FILE_SAVED") < names.indexOf("FLASH_STAGE/PROGRESS", names.indexOf("BACKUP/FILE_SAVED")));
    }

    void failedBackupErasesNothing_data()
    {
        QTest::addColumn<bool>("shortRead");
        QTest::addColumn<QString>("message");
        QTest::newRow("short read") << true << "short backup read at 0x08000000";
        // The %1 is filled with the target path in the test body, because the temporary folder
        // does not exist yet when the rows are made.
        QTest::newRow("backup folder missing") << false << "cannot create %1: No such file or directory";
    }
    void failedBackupErasesNothing()
    {
        QFETCH(bool, shortRead);
        QTemporaryDir dir;
        const QString target = dir.filePath("missing/backup.bin");
        ShortBackupRead shortSession(parseDfuSeLayout(flashtest::f4Layout), std::vector<std::uint8_t>(0x100000, 0x37), 1024);
        FakeDfuSession plain(parseDfuSeLayout(flashtest::f4Layout), std::vector<std::uint8_t>(0x100000, 0x37), 1024);
        // Both sessions are built but only the chosen one is programmed. Binding a reference
        // instead of copying keeps the overrides of ShortBackupRead in force.
        FakeDfuSession &session = shortRead ? static_cast<FakeDfuSession &>(shortSession) : plain;
        FlashOptions options;
        options.backup = true;
        options.backupPath = shortRead ? dir.filePath("b.bin").toStdString() : target.toStdString();
        FlashReport report;
        QCOMPARE(thrownText([&] { programSession(session, imageOf(flashtest::applicationBytes(4096)), options, {}, report); }),
                 shortRead ? FETCHED(QString, message) : FETCHED(QString, message).arg(target));
        QVERIFY(!shortSession.erased);
        // This check carries the missing-folder row, where the plain session runs and
        // shortSession.erased could not change.
        QVERIFY(std::all_of(session.memory.begin(), session.memory.end(), [](auto b) { return b == 0x37; }));
        // The path is reported only for a completed backup, so a caller can treat a non-empty
        // value as a file that exists in full.
        QVERIFY(report.backupPath.empty());
    }

    void uniqueIdAndSerials_data()
    {
        QTest::addColumn<bool>("earlierSerial");
        QTest::newRow("earlier serial is kept and compared") << true;
        QTest::newRow("DFU serial is copied in") << false;
    }
    void uniqueIdAndSerials()
    {
        QFETCH(bool, earlierSerial);
        TraceCapture trace;
        FakeDfuSession session(MemoryLayout{}, {}, 1024);
        session.flashLayout = parseDfuSeLayout("@Internal Flash /0x1FFF0000/4*16Kg,1*64Kg,7*128Kg");
        // Moves the fake flash so that the STM32F4 unique ID address, 0x1FFF7A10, falls inside it:
        // 0x1FFF0000 + 0x7A10. The 4096-byte image ends well below that offset and so does not
        // overlap the ID.
        session.flashBase = 0x1FFF0000;
        session.memory.assign(0x100000, 0xFF);
        for (std::uint8_t i = 0; i < 12; ++i)
            session.memory[0x7A10 + i] = i;
        FlashOptions options = quietOptions();
        options.dfuUid = McuFamily::F4;
        FlashReport report;
        if (earlierSerial)
            report.ecuSerial = 1234;
        Recorded progress;
        programSession(session, imageOf(flashtest::applicationBytes(4096), 0x1FFF0000), options, progress.callback(), report);
        std::uint8_t uid[12];
        for (std::uint8_t i = 0; i < 12; ++i)
            uid[i] = i;
        // The expected serial is the CRC-32 of the 12 ID bytes in memory order; reading them as
        // swapped words would give another number.
        const std::uint32_t dfuSerial = crc32(uid, 12);
        QCOMPARE(report.dfuSerial, std::optional<std::uint32_t>(dfuSerial));
        // A serial already in the report wins over the one derived over DFU. The derived one fills
        // the field only when it is empty, and the comparison event is traced only when there were
        // two values to compare.
        QCOMPARE(report.ecuSerial, std::optional<std::uint32_t>(earlierSerial ? 1234u : dfuSerial));
        QCOMPARE(trace.events("ECU_IDENTITY", "DFU_UID_COMPARE").size(), earlierSerial ? 1 : 0);
        // Only the first two lines are compared. They show that the ID is read at the very start,
        // before the erase stage.
        QCOMPARE(progress.lines.mid(0, 2), (QStringList{"Connect DFU|0.8|reading MCU unique ID over DFU",
                                                       "Connect DFU|0.9|DFU ECU serial number: " + QString::number(dfuSerial)}));
    }

    void defaultBackupNames_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("prefix");
        // The slash, colon and space are dropped, not replaced, so "3F00/2A:x y" becomes
        // "3F002Axy". An empty label falls back to "ecu", so the name never has an empty part
        // there.
        QTest::newRow("odd characters dropped") << "3F00/2A:x y" << "dralvex-backup-3F002Axy-";
        QTest::newRow("empty label") << "" << "dralvex-backup-ecu-";
    }
    void defaultBackupNames()
    {
        QFETCH(QString, label);
        QTemporaryDir dir;
        const QString first = QString::fromStdString(defaultBackupPath(dir.path().toStdString(), label.toStdString()));
        QVERIFY2(QFileInfo(first).fileName().startsWith(FETCHED(QString, prefix)), qPrintable(first));
        QVERIFY(first.endsWith(".bin"));
        // Creates the file on disk so that the second call finds the first name taken. The
        // temporary QFile closes it at the end of the statement.
        QFile(first).open(QIODevice::WriteOnly);
        const QString second = QString::fromStdString(defaultBackupPath(dir.path().toStdString(), label.toStdString()));
        // The generated part of the name may differ between the two calls, and then no suffix is
        // needed. The stems are compared without the 4 characters of ".bin"; only when they match
        // must the second name end in "-1.bin".
        if (QFileInfo(second).fileName().mid(0, QFileInfo(first).fileName().size() - 4) == QFileInfo(first).completeBaseName())
            QVERIFY(second.endsWith("-1.bin"));
    }

    void stageNames()
    {
        QCOMPARE(QString(stageName(Stage::RestartTsShim)), QString("Restart ts_shim"));
        // A value that has no name gives "?" instead of an invalid pointer, so messages can be
        // built from it without a check.
        QCOMPARE(QString(stageName(Stage(11))), QString("?"));
    }
};

// Uses QCoreApplication, so the tests run without a display. The moc include below is needed
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
