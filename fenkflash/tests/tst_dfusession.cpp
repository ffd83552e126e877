// The DFU protocol and the device session, against the scripted bootloader.

#include "FlashTestSupport.h"
#include "RealDfuSession.h"
#include "ScriptedBootloader.h"
#include "fenkflash/DfuDevice.h"
#include "fenkflash/McuFamily.h"
#include "fenkflash/ProgramSession.h"

#include <deque>

using namespace fenkflash;
using namespace fenkflash::detail;
using fenkflash::testing::ScriptedBootloader;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

// Plays the device that discovery would hand over. The product keeps its two spaces, and
// opensTheInternalFlash expects them unchanged in the session.
DfuDevice scriptedDevice(const std::string &serial = "SYSFS-SERIAL")
{
    DfuDevice device;
    device.path = "/dev/bus/usb/001/007";
    device.serial = serial;
    device.product = "STM32  BOOTLOADER";
    device.bus = 1;
    device.address = 7;
    return device;
}

// A virtual clock, a trace and the scripted bootloader reachable by openDfuSession.
struct Bench {
    // Members are built from top to bottom and destroyed in reverse. The clock has to come first
    // because installed and device both refer to it, and scripted needs a finished device. A
    // session taken from open() should be declared after the Bench, so that it is destroyed while
    // the clock and the device still exist.
    VirtualClock clock;
    ScopedClock installed{clock};
    TraceCapture trace;
    std::shared_ptr<ScriptedBootloader> device = std::make_shared<ScriptedBootloader>(&clock);
    fenkflash::testing::ScopedScriptedDevice scripted{device};

    std::unique_ptr<DfuSession> open(const std::string &serial = "SYSFS-SERIAL")
    {
        return openDfuSession(scriptedDevice(serial));
    }
};

// The i / 251 term keeps blocks from being alike. Without it the bytes would repeat every 256, and
// a block written to the wrong place would still compare equal. With it, bytes 2048 apart differ:
// i * 31 changes by 63488, which is 0 modulo 256, while i / 251 grows by 8 or 9.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed = 1)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i * 31 + seed + i / 251);
    return bytes;
}

// Answers GETSTATUS with the next scripted state (poll 0, status 0) and counts requests.
class StatusSequence : public UsbTransport {
public:
    // Must hold at least one state before the first status request, because back() on an empty
    // deque is undefined.
    std::deque<std::uint8_t> states;
    int statusReads = 0;
    int clears = 0;
    int controlTransfer(std::uint8_t, std::uint8_t request, std::uint16_t, std::uint16_t, std::uint8_t *data,
                        std::uint16_t length, int) override
    {
        // Clearing is counted but does not change the scripted state.
        if (request == DfuClrStatus)
            ++clears;
        if (request != DfuGetStatus)
            return 0;
        ++statusReads;
        // The last state is never removed, so it repeats for as long as the caller polls.
        // {DfuDnBusy, DfuManifest} answers busy once and then manifest until the wait gives up.
        const std::uint8_t state = states.size() > 1 ? states.front() : states.back();
        if (states.size() > 1)
            states.pop_front();
        // Byte 0 is the status, bytes 1 to 3 the poll timeout and byte 4 the state. An error
        // carries 0x0E, which is the 14 in the text "DFU status 14 state 10".
        const std::uint8_t reply[6] = {std::uint8_t(state == DfuError ? 0x0E : 0), 0, 0, 0, state, 0};
        std::copy_n(reply, std::min<int>(6, length), data);
        return std::min<int>(6, length);
    }
    void setAltSetting(std::uint8_t, std::uint8_t) override {}
    void claimInterface(std::uint8_t) override {}
};

// Picks commands by their first byte; 0x21 is the DfuSe command that sets the address pointer.
int setAddressCommands(const ScriptedBootloader &device)
{
    return int(std::count_if(device.commands.begin(), device.commands.end(), [](auto &c) { return c[0] == 0x21; }));
}

} // namespace

class TestDfuSession : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void statusDecoding()
    {
        // The poll timeout is little-endian: 0x10, 0x27, 0x00 is 0x002710, or 10000 ms. The
        // seventh byte is surplus and must be ignored, while five bytes are too few.
        const std::uint8_t reply[7] = {0, 0x10, 0x27, 0x00, 5, 0, 0xEE};
        const DfuStatus status = parseDfuStatus(reply, 7);
        QCOMPARE(status.pollTimeoutMs, 10000u);
        QCOMPARE(status.state, std::uint8_t(5));
        QCOMPARE(thrownText([&] { parseDfuStatus(reply, 5); }), QString("DFU_GETSTATUS returned fewer than 6 bytes"));
        QCOMPARE(QString(dfuStateName(8)), QString("unknown"));
        QCOMPARE(QString(dfuStateName(9)), QString("dfuUPLOAD-IDLE"));
    }

    void waitForIdle_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("statusReads");
        QTest::addColumn<double>("slept");
        // An idle state on the first read is not believed until a second read confirms it 0.05 s
        // later. After a busy answer, the first idle one ends the wait: reads at 0, 0.05 and 0.1 s
        // in the next row.
        QTest::newRow("idle at once still polls once more") << QList<int>{DfuIdle} << "" << 2 << 0.05;
        QTest::newRow("busy, then download idle") << QList<int>{DfuDnBusy, DfuDnBusy, DfuDnloadIdle} << "" << 3 << 0.1;
        // Manifest on the very first read fails at once, with nothing slept. Seen after another
        // state it gets no such treatment, and the wait runs to its 40 s limit; there the 0 means
        // that the number of reads is not compared.
        QTest::newRow("manifest first") << QList<int>{DfuManifest} << "erase: device entered dfuMANIFEST (short DNLOAD treated as end-of-download)" << 1 << 0.0;
        QTest::newRow("manifest later is polled to the deadline") << QList<int>{DfuDnBusy, DfuManifest} << "erase: timed out waiting for DFU idle" << 0 << 40.0;
        QTest::newRow("error state is cleared") << QList<int>{DfuDnBusy, DfuError} << "erase: DFU status 14 state 10" << 2 << 0.05;
    }
    void waitForIdle()
    {
        QFETCH(QList<int>, states);
        QFETCH(int, statusReads);
        VirtualClock clock;
        ScopedClock installed(clock);
        TraceCapture trace;
        StatusSequence device;
        for (int state : states)
            device.states.push_back(std::uint8_t(state));
        const double before = monotonicSeconds();
        // The qualifier is needed because the plain name would find this slot. 0.05 and 40 are the
        // poll interval and the limit in seconds that the expected sleep times rest on.
        QCOMPARE(thrownText([&] { detail::waitForIdle(device, 0, "erase", 0.05, 40); }), FETCHED(QString, error));
        if (statusReads > 0)
            QCOMPARE(device.statusReads, statusReads);
        // A lower bound on virtual time; the 1e-9 absorbs rounding when many intervals are added
        // up.
        QVERIFY(monotonicSeconds() - before >= FETCHED(double, slept) - 1e-9);
        QCOMPARE(device.clears, FETCHED(QString, error).contains("DFU status") ? 1 : 0);
    }

    void opensTheInternalFlash()
    {
        Bench bench;
        const auto session = bench.open("");
        QCOMPARE(session->layout().name, std::string("Internal Flash"));
        QCOMPARE(session->transferSize(), std::uint16_t(2048));
        QCOMPARE(session->serial(), std::string("3276384E3034")); // string descriptor 3
        QCOMPARE(session->product(), std::string("STM32  BOOTLOADER"));
        QCOMPARE(bench.device->claims, 1);
        QCOMPARE(bench.device->altSettings, 1);
        const QString selected = bench.trace.events("DFU_DESCRIPTOR", "INTERNAL_FLASH_SELECTED").front();
        QCOMPARE(traceField(selected, "transfer_size_policy"), QString("descriptor"));
        QCOMPARE(bench.trace.events("DFU_DESCRIPTOR", "ALTSETTING").size(), 4);
    }

    void advertised1024IsRaisedOnF4()
    {
        Bench bench;
        // The layout can overrule the descriptor: 1024 is raised to 2048, and the trace names the
        // rule that did it. Set before open(), since the size is settled while the session is
        // opened.
        bench.device->descriptorTransferSize = 1024;
        const auto session = bench.open();
        QCOMPARE(session->transferSize(), std::uint16_t(2048));
        QCOMPARE(traceField(bench.trace.events("DFU_DESCRIPTOR", "INTERNAL_FLASH_SELECTED").front(), "transfer_size_policy"),
                 QString("stm32f4f7-2048-stride"));
    }

    void initialErrorIsCleared()
    {
        Bench bench;
        bench.device->state = DfuError;
        bench.device->status = 0x0E;
        const auto session = bench.open();
        QCOMPARE(bench.device->state, std::uint8_t(DfuIdle));
        QCOMPARE(bench.trace.events("USB_CONTROL", "BEGIN").filter("DFU_CLRSTATUS").size(), 1);
    }

    // 5000 bytes become blocks of 2048, 2048 and 904, the last filled up to 2048 with 0xFF, the
    // value of erased flash. Progress counts image bytes, not padding, so it ends at 5000 and not
    // at 6144. Block numbers start at 2 because DfuSe keeps 0 and 1 for other purposes.
    void writeBlocksArePadded()
    {
        Bench bench;
        const auto session = bench.open();
        session->massErase();
        const auto data = pattern(5000);
        QList<QPair<int, int>> calls;
        session->writeWithProgress(0x08000000, data.data(), data.size(), [&](std::size_t done, std::size_t total) { calls.append({int(done), int(total)}); });
        QCOMPARE(calls, (QList<QPair<int, int>>{{2048, 5000}, {4096, 5000}, {5000, 5000}}));
        const auto &downloads = bench.device->downloads;
        QCOMPARE(downloads.size(), std::size_t(3));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(downloads[i].block, std::uint16_t(2 + i));
            QCOMPARE(downloads[i].address, 0x08000000u + 2048u * i);
            QCOMPARE(downloads[i].data.size(), std::size_t(2048));
        }
        QVERIFY(std::all_of(downloads[2].data.begin() + 904, downloads[2].data.end(), [](auto b) { return b == 0xFF; }));
        QVERIFY(std::equal(data.begin(), data.end(), bench.device->flash.begin()));
        const QStringList begins = bench.trace.events("DFU_BLOCK", "DNLOAD_BEGIN");
        QCOMPARE(traceField(begins[1], "padded"), QString("false"));
        QCOMPARE(traceField(begins[2], "padded"), QString("true"));
        QCOMPARE(traceField(begins[2], "logical_bytes"), QString("904"));
    }

    void longTransfersReaddressEvery128KiB()
    {
        Bench bench;
        const auto session = bench.open();
        session->massErase();
        // Opening and erasing may have set the address already, so only the difference is
        // compared. 300 KiB is 128 + 128 + 44, which takes three addresses; the first is not a
        // re-address, hence two WRITE_READDRESS events.
        const int before = setAddressCommands(*bench.device);
        const auto data = pattern(300 * 1024, 9);
        session->write(0x08000000, data.data(), data.size());
        QCOMPARE(setAddressCommands(*bench.device) - before, 3);
        QCOMPARE(bench.trace.events("DFU_BLOCK", "WRITE_READDRESS").size(), 2);
        // One stretch is 64 blocks, numbered 2 to 65. Index 63 lies at 0x08000000 + 63 * 2048 =
        // 0x0801F800, and the next block starts over at number 2 behind a new address.
        QCOMPARE(bench.device->downloads[63].block, std::uint16_t(65));
        QCOMPARE(bench.device->downloads[63].address, 0x0801F800u);
        QCOMPARE(bench.device->downloads[64].block, std::uint16_t(2));
        QCOMPARE(bench.device->downloads[64].address, 0x08020000u);
        QCOMPARE(session->read(0x08000000, data.size()), data);
        QCOMPARE(bench.trace.events("DFU_BLOCK", "READ_READDRESS").size(), 2);
    }

    // Zero bytes, or a null buffer even with a length of 4, end the call before anything is
    // traced.
    void nothingToMove()
    {
        Bench bench;
        const auto session = bench.open();
        const int lines = bench.trace.lines().size();
        const std::uint8_t byte = 1;
        session->write(0x08000000, &byte, 0);
        session->write(0x08000000, nullptr, 4);
        QVERIFY(session->read(0x08000000, 0).empty());
        QCOMPARE(bench.trace.lines().size(), lines);
    }

    void uploadStalls_data()
    {
        QTest::addColumn<int>("stalls");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("retries");
        QTest::newRow("one stall") << 1 << "" << 1;
        QTest::newRow("three stalls") << 3 << "" << 3;
        // Three retries are the limit, so the fourth stall reaches the caller as the plain
        // transfer error.
        QTest::newRow("four stalls") << 4 << "USB control transfer failed: Broken pipe (errno=32)" << 3;
    }
    void uploadStalls()
    {
        QFETCH(int, retries);
        Bench bench;
        const auto session = bench.open();
        // Armed after open(), so that the stalls hit the read and not the opening.
        bench.device->faults.uploadStalls = FETCHED(int, stalls);
        std::vector<std::uint8_t> data;
        QCOMPARE(thrownText([&] { data = session->read(0x08000000, 4096); }), FETCHED(QString, error));
        const QStringList events = bench.trace.events("DFU_BLOCK", "UPLOAD_STALL_RETRY");
        QCOMPARE(events.size(), retries);
        for (int i = 0; i < retries; ++i)
            QCOMPARE(traceField(events[i], "retry"), QString::number(i + 1));
        if (!data.empty())
            QVERIFY(std::all_of(data.begin(), data.end(), [](auto b) { return b == 0xFF; }));
    }

    // One byte short of 2048 ends the read with an error at once; retries are for stalls.
    void shortUploadIsNotRetried()
    {
        Bench bench;
        const auto session = bench.open();
        bench.device->faults.shortUpload = true;
        QCOMPARE(thrownText([&] { session->read(0x08000000, 4096); }), QString("short DFU upload at 0x08000000 (2047 < 2048)"));
        QVERIFY(bench.trace.events("DFU_BLOCK", "UPLOAD_STALL_RETRY").isEmpty());
    }

    // After the throw the device must be back in dfuIDLE, so the session can still take commands.
    void errorStatusIsClearedBeforeThrowing()
    {
        Bench bench;
        const auto session = bench.open();
        bench.device->faults.writeErrorStatus = true;
        const auto data = pattern(100);
        QCOMPARE(thrownText([&] { session->write(0x08000000, data.data(), data.size()); }), QString("download: DFU status 3 state 10"));
        QCOMPARE(bench.device->state, std::uint8_t(DfuIdle));
    }

    void massEraseFallsBackToSectors()
    {
        Bench bench;
        const auto session = bench.open();
        // Zeros everywhere first, so that 0xFF at the end proves the sector walk reached the whole
        // flash.
        std::fill(bench.device->flash.begin(), bench.device->flash.end(), 0x00);
        bench.device->faults.massEraseRejected = true;
        session->massErase();
        QCOMPARE(bench.device->sectorErases, 12);
        QCOMPARE(traceField(bench.trace.events("ERASE", "MASS_OK").front(), "method"), QString("sector-walk"));
        QCOMPARE(bench.trace.events("ERASE", "MASS_FALLBACK_TO_SECTORS").size(), 1);
        QVERIFY(std::all_of(bench.device->flash.begin(), bench.device->flash.end(), [](auto b) { return b == 0xFF; }));
    }

    void pollTimeoutPacesTheWait_data()
    {
        QTest::addColumn<uint>("pollMs");
        QTest::addColumn<double>("seconds");
        QTest::newRow("10 s poll") << 10000u << 10.0;
        QTest::newRow("40 s poll is cut to 30 s") << 40000u << 30.0;
    }
    void pollTimeoutPacesTheWait()
    {
        Bench bench;
        const auto session = bench.open();
        bench.device->busyPollMs = FETCHED(uint, pollMs);
        const double before = monotonicSeconds();
        session->eraseSector(0x08000000);
        // the command wait sleeps the device's poll timeout, at most 30 s, before asking again
        QVERIFY(monotonicSeconds() - before >= FETCHED(double, seconds));
        // The upper bound shows that the timeout is slept once, and that 40 s really is cut: an
        // uncut wait would pass 31 s.
        QVERIFY(monotonicSeconds() - before < FETCHED(double, seconds) + 1.0);
    }

    void leave_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("manifest");
        QTest::newRow("manifest") << "" << "" << true;
        // Losing the device at this request counts as having left, so no error is raised although
        // no manifest state was seen.
        QTest::newRow("device vanishes at the zero-length download") << "vanish" << "" << false;
        QTest::newRow("stalled zero-length download retried with block 0") << "stall" << "" << true;
        QTest::newRow("stays in dfuDNLOAD-IDLE") << "no-manifest" << "leave DFU: device did not enter dfuMANIFEST" << false;
    }
    void leave()
    {
        QFETCH(QString, fault);
        Bench bench;
        const auto session = bench.open();
        bench.device->faults.vanishOnZeroLength = fault == "vanish";
        bench.device->faults.stallZeroLengthDnload = fault == "stall";
        bench.device->faults.noManifest = fault == "no-manifest";
        const double before = monotonicSeconds();
        QCOMPARE(thrownText([&] { session->leave(0x08000000); }), FETCHED(QString, error));
        QCOMPARE(bench.trace.events("DFU_LEAVE", "MANIFEST_SEEN").size(), FETCHED(bool, manifest) ? 1 : 0);
        QCOMPARE(bench.trace.events("DFU_LEAVE", "ZERO_LENGTH_RETRY").size(), fault == "stall" ? 1 : 0);
        // The address pointer has to hold the start address in each row, the failing one included.
        QCOMPARE(bench.device->pointer, 0x08000000u);
        if (fault == "no-manifest")
            QVERIFY(monotonicSeconds() - before >= 3.0);
    }

    void restoreIdle_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("stuck");
        QTest::addColumn<QString>("error");
        QTest::newRow("from dfuUPLOAD-IDLE by abort") << int(DfuUploadIdle) << false << "";
        QTest::newRow("from dfuERROR by clear status") << int(DfuError) << false << "";
        QTest::newRow("dfuERROR that will not clear") << int(DfuError) << true << "DFU UID probe could not restore dfuIDLE";
    }
    void restoreIdle()
    {
        Bench bench;
        const auto session = bench.open();
        bench.device->state = std::uint8_t(FETCHED(int, state));
        // Keeps status and state consistent: a nonzero status goes with dfuERROR alone.
        bench.device->status = bench.device->state == DfuError ? 0x0F : 0;
        bench.device->faults.stuckInError = FETCHED(bool, stuck);
        QCOMPARE(thrownText([&] { session->restoreIdle(); }), FETCHED(QString, error));
    }

    void uniqueIdOverDfu()
    {
        Bench bench;
        const auto session = bench.open();
        const auto serial = readDfuUid(*session, McuFamily::F4);
        // The serial is the CRC-32 over the twelve raw UID bytes, and the probe must leave the
        // device in dfuIDLE again.
        QCOMPARE(serial, std::optional<std::uint32_t>(crc32(bench.device->uid.data(), 12)));
        QCOMPARE(bench.device->state, std::uint8_t(DfuIdle));
    }

    void programSessionEndToEnd()
    {
        Bench bench;
        QTemporaryDir dir;
        // Old content that is neither image nor erased flash. The backup must hold 0x37
        // throughout, which proves it was read before the erase, and bytes beyond the image must
        // have turned to 0xFF.
        std::fill(bench.device->flash.begin(), bench.device->flash.end(), 0x37);
        auto session = bench.open();
        Image image;
        image.path = "fw.bin";
        image.spans = {{0x08000000, flashtest::applicationBytes(70000)}};
        image.normalize();
        FlashOptions options;
        options.backup = true;
        options.backupPath = dir.filePath("backup.bin").toStdString();
        options.dfuUid = McuFamily::F4;
        FlashReport report;
        programSession(*session, image, options, {}, report);
        QVERIFY(report.verified);
        QVERIFY(bench.device->manifested);
        QCOMPARE(report.dfuSerial, std::optional<std::uint32_t>(crc32(bench.device->uid.data(), 12)));
        QFile backup(dir.filePath("backup.bin"));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), QByteArray(0x100000, 0x37));
        QVERIFY(std::equal(image.spans[0].data.begin(), image.spans[0].data.end(), bench.device->flash.begin()));
        QVERIFY(std::all_of(bench.device->flash.begin() + 70000, bench.device->flash.end(), [](auto b) { return b == 0xFF; }));
    }

    // Images whose blocks the device would refuse, or would have to take
    // twice, after the mass erase: the plan refuses them before anything is
    // erased or written, and the flash keeps every byte.
    void refusedBeforeAnyErase_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("flashBytes");
        QTest::addColumn<int>("transferSize");
        QTest::addColumn<QString>("spans");
        QTest::addColumn<QString>("message");
        // The layout is 4 * 16 KiB + 1 KiB, so flash ends at 0x08010400 and the image fills it
        // exactly. Blocks of 2048 cannot: 32 of them reach 0x08010000, and the 33rd would need
        // 2048 bytes where 1024 are left.
        QTest::newRow("last block past the end of flash") << "@Internal Flash /0x08000000/04*016Kg,01*001Kg" << 0x10400 << 2048
            << "08000000+0x10400"
            << "image block 0x08010000-0x08010800 runs past the end of flash at 0x08010400 (the bootloader takes whole 2048-byte blocks)";
        // Each bank is 512 KiB, so the first ends at 0x08080000 and the second begins at
        // 0x08100000. The middle span falls in the gap between them.
        QTest::newRow("bytes between the banks")
            << "@Internal Flash /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg" << 0x180000 << 2048
            << "08000000+4096 08090000+1024 08100000+256" << "image address 0x08090000 lies between Internal Flash regions";
        // Four 8 KiB sectors end at 0x08008000, where the read-only one starts. The image is
        // refused there because its bytes differ from the ones already in flash.
        QTest::newRow("across a read-only sector that holds other bytes")
            << "@Internal Flash /0x08000000/04*008Kg,01*008Ka,03*008Kg,01*064Kg,07*128Kg" << 0x100000 << 2048 << "08000000+65536"
            << "image address 0x08008000 lies in the sector 0x08008000-0x0800A000, which cannot be erased or written, and the "
               "flash there holds 0x37, not the image's 0x03";
        // 682 blocks of 1536 reach 0x080FFC00. The next holds 1024 bytes of the first bank plus
        // 512 of padding, up to 0x08100200, while the second bank starts its own block at
        // 0x08100000.
        QTest::newRow("padding written twice across the H7 banks")
            << "@Internal Flash /0x08000000/08*128Kg/0x08100000/08*128Kg" << 0x200000 << 1536 << "08000000+1048600"
            << "image writes 0x08100000-0x08100200 twice: the padded DFU block at 0x080FFC00 runs into the block at 0x08100000 (would double-program H7 flash)";
    }
    void refusedBeforeAnyErase()
    {
        Bench bench;
        // The device is set up before open(), which reads the layout and the transfer size.
        bench.device->layoutString = FETCHED(QString, layout).toStdString();
        bench.device->flash.assign(std::size_t(FETCHED(int, flashBytes)), 0x37);
        bench.device->descriptorTransferSize = std::uint16_t(FETCHED(int, transferSize));
        const std::vector<std::uint8_t> before = bench.device->flash;
        auto session = bench.open();
        FlashOptions options;
        FlashReport report;
        QCOMPARE(thrownText([&] { programSession(*session, flashtest::spansImage(FETCHED(QString, spans)), options, {}, report); }),
                 FETCHED(QString, message));
        QCOMPARE(bench.device->massErases, 0);
        QCOMPARE(bench.device->sectorErases, 0);
        QVERIFY(bench.device->downloads.empty());
        QVERIFY(std::none_of(bench.device->commands.begin(), bench.device->commands.end(), [](auto &c) { return c[0] == 0x41; }));
        QVERIFY(bench.device->flash == before);
        QVERIFY(!bench.device->manifested);
        QVERIFY(bench.trace.events("ERASE", "MASS_BEGIN").isEmpty());
        // classifyFailure gets nothing but the stage and the message, so rewording one of these
        // messages can change the resulting code.
        QCOMPARE(classifyFailure("Connect DFU", FETCHED(QString, message).toStdString()).code, std::string("IMAGE_INVALID"));
    }

    // The F4 pattern advertised at 1024 is programmed in 2048-byte blocks,
    // and the device places them 2048 apart.
    void advertised1024SessionSucceeds()
    {
        Bench bench;
        bench.device->descriptorTransferSize = 1024;
        std::fill(bench.device->flash.begin(), bench.device->flash.end(), 0x37);
        auto session = bench.open();
        QCOMPARE(session->transferSize(), std::uint16_t(2048));
        const Image image = flashtest::spansImage("08000000+70000", "fw.bin");
        FlashOptions options;
        FlashReport report;
        programSession(*session, image, options, {}, report);
        QVERIFY(report.verified);
        QVERIFY(bench.device->manifested);
        // 70000 / 2048 is 34.2, so 35 blocks; at 1024 there would be 69.
        QCOMPARE(bench.device->downloads.size(), std::size_t(35));
        QCOMPARE(bench.device->downloads[1].address, 0x08000800u);
        QVERIFY(std::equal(image.spans[0].data.begin(), image.spans[0].data.end(), bench.device->flash.begin()));
        QVERIFY(std::all_of(bench.device->flash.begin() + 70000, bench.device->flash.end(), [](auto b) { return b == 0xFF; }));
    }
};

QTEST_GUILESS_MAIN(TestDfuSession)
#include "tst_dfusession.moc"
