// The flash run: device wait and choice, backup, programming, trace and result.

#include "Clock.h"
#include "FirmwareFixtures.h"
#include "FlashFileCases.h"
#include "FixtureMachine.h"
#include "RealDfuSession.h"
#include "ScriptedBootloader.h"

#include "firmware/FirmwareFiles.h"
#include "firmware/FlashRun.h"

#include <fenkflash/DfuSession.h>
#include <fenkflash/Errors.h>
#include <fenkflash/Image.h>
#include <fenkflash/MemoryLayout.h>
#include <fenkflash/ProgramSession.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::firmware;

namespace {

const char *kF4Layout = "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg";

// Records what the run does to the device, and whether the backup file was
// on disk when the first erase came.
class RecordingSession : public fenkflash::FakeDfuSession
{
public:
    RecordingSession(const std::string &layout, QString backupFile)
        : FakeDfuSession(fenkflash::parseDfuSeLayout(layout), std::vector<std::uint8_t>(0x100000, 0x37), 1024),
          m_backupFile(std::move(backupFile))
    {
    }
    void eraseSector(std::uint32_t address) override
    {
        noteErase();
        FakeDfuSession::eraseSector(address);
    }
    void massErase() override
    {
        noteErase();
        FakeDfuSession::massErase();
    }
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length) override
    {
        events << QStringLiteral("read");
        return FakeDfuSession::read(address, length);
    }
    std::vector<std::uint8_t> readWithProgress(std::uint32_t address, std::size_t length,
                                               const fenkflash::TransferProgress &progress) override
    {
        events << QStringLiteral("read %1").arg(address, 0, 16);
        return FakeDfuSession::readWithProgress(address, length, progress);
    }
    void leave(std::uint32_t address) override
    {
        events << QStringLiteral("leave %1").arg(address, 0, 16);
        FakeDfuSession::leave(address);
    }
    QStringList events;
    bool backupOnDiskAtErase = false;

private:
    void noteErase()
    {
        if (!events.contains(QStringLiteral("erase")))
            backupOnDiskAtErase = QFileInfo(m_backupFile).size() == 0x100000;
        events << QStringLiteral("erase");
    }
    QString m_backupFile;
};

struct Progress {
    QStringList stages;
    QList<double> backupFractions;
    FlashProgressFunction function()
    {
        return [this](const QString &stage, double fraction, const QString &) {
            if (stages.isEmpty() || stages.last() != stage)
                stages << stage;
            if (stage == QLatin1String("Backup"))
                backupFractions << fraction;
        };
    }
};

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A clock whose sleeps plug the bootloader in once the time has come.
class PluggingClock : public fenkflash::detail::VirtualClock
{
public:
    std::function<void()> plug;
    double plugAt = 0;
    int sleeps = 0;
    void sleep(double seconds) override
    {
        ++sleeps;
        advance(seconds);
        if (plug && now() >= plugAt) {
            plug();
            plug = nullptr;
        }
    }
};

} // namespace

class TestFirmwareFlash : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    FlashJob job(const QString &run, bool backupFlash, bool backupOnly)
    {
        fwtest::writeBytes(dir.filePath("fw.bin"), fwtest::makeImage());
        fwtest::writeBytes(dir.filePath("fw.ini"), fwtest::makeIni());
        FlashJob j;
        j.package = inspectFirmware(dir.filePath("fw.bin"), dir.filePath("fw.ini"));
        j.outputDir = dir.filePath(run);
        j.backupFlash = backupFlash;
        j.backupOnly = backupOnly;
        return j;
    }

private slots:
    void flashWithBackup()
    {
        const FlashJob j = job("run1", true, false);
        RecordingSession session(kF4Layout, j.outputDir + "/internal-flash.bin");
        Progress progress;
        const FlashResult result = runSession(session, j, progress.function());
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY(result.verified);
        QVERIFY(session.backupOnDiskAtErase);
        QCOMPARE(QFileInfo(result.backupPath).size(), 0x100000);
        QCOMPARE(progress.stages.first(), QStringLiteral("Backup"));
        QCOMPARE(progress.stages.count("Backup"), 1); // the library's own Backup stage is left out
        QCOMPARE(progress.backupFractions.first(), 0.0);
        QCOMPARE(progress.backupFractions.last(), 1.0);
        QVERIFY(progress.backupFractions.size() >= 3); // also reported from inside the region read
        QVERIFY(progress.stages.contains("Program"));
        QVERIFY(progress.stages.contains("Verify"));
        const QByteArray image = fwtest::makeImage();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(session.memory.data()), image.size()), image);
        const QJsonObject record = readJson(j.outputDir + "/result.json");
        QCOMPARE(record.keys(), (QStringList{"backup", "error", "imageSha256", "iniSha256", "signature", "success",
                                             "trace", "utc", "verified"}));
        QVERIFY(record.value("success").toBool());
        QVERIFY(record.value("verified").toBool());
        QCOMPARE(record.value("backup").toString(), result.backupPath);
        QCOMPARE(record.value("signature").toString(), QString::fromLatin1(fwtest::kSignature));
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(record.value("utc").toString()).hasMatch());
        // The trace was closed before result.json was written.
        QFile trace(result.tracePath);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        QVERIFY(trace.readAll().contains("SUCCESS"));
    }

    void backupOnlyLeavesAtTheFirstRegion()
    {
        FlashJob j = job("run2", false, true);
        fwtest::writeBytes(dir.filePath("fw.bin"), "changed after inspection");
        RecordingSession session(kF4Layout, {});
        const FlashResult result = runSession(session, j, {});
        QVERIFY2(result.success, qPrintable(result.error));
        QVERIFY(!result.verified);
        QCOMPARE(session.events.last(), QStringLiteral("leave 8000000"));
        QVERIFY(!session.events.contains("erase"));
        QFile backup(result.backupPath);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), QByteArray(0x100000, 0x37));
    }

    void noBackup()
    {
        const FlashJob j = job("run3", false, false);
        RecordingSession session(kF4Layout, {});
        const FlashResult result = runSession(session, j, {});
        QVERIFY(result.success);
        QVERIFY(!QFile::exists(j.outputDir + "/internal-flash.bin"));
        QCOMPARE(readJson(j.outputDir + "/result.json").value("backup").toString(), QString());
    }

    void unorderedLayoutBacksUpFromTheLowestRegion()
    {
        // The second region lies below the first one.
        const FlashJob j = job("run4", false, true);
        fenkflash::MemoryLayout layout = fenkflash::parseDfuSeLayout("@Internal Flash  /0x08010000/01*064Kg");
        layout.regions.push_back(fenkflash::parseDfuSeLayout("@Internal Flash  /0x08000000/04*016Kg").regions.front());
        std::vector<std::uint8_t> memory(0x20000);
        for (std::size_t i = 0; i < memory.size(); ++i)
            memory[i] = std::uint8_t(i < 0x10000 ? 0x11 : 0x22);
        fenkflash::FakeDfuSession session(layout, memory, 1024);
        const FlashResult result = runSession(session, j, {});
        QVERIFY2(result.success, qPrintable(result.error));
        QFile backup(result.backupPath);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        const QByteArray bytes = backup.readAll();
        QCOMPARE(bytes.size(), 0x20000);
        QCOMPARE(bytes.left(0x10000), QByteArray(0x10000, 0x11));
        QCOMPARE(bytes.mid(0x10000), QByteArray(0x10000, 0x22));
        QCOMPARE(session.leaveAddress, 0x08010000u); // the first region of the layout
    }

    void failuresBeforeTheDevice_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("editImage");
        QTest::addColumn<QString>("error");
        QTest::newRow("not internal flash") << "@Option Bytes  /0x1FFFC000/01*016Kg" << false
                                            << "No Internal Flash layout on selected device.";
        QTest::newRow("image changed") << kF4Layout << true
                                       << "Firmware or INI changed after inspection. Load the package again before flashing.";
        QTest::newRow("span over 16 MiB") << "@Internal Flash  /0x08000000/04*016Kg,/0x09000000/01*016Kg" << false
                                          << "Unsupported Internal Flash backup size.";
    }
    void failuresBeforeTheDevice()
    {
        QFETCH(QString, layout);
        QFETCH(bool, editImage);
        QFETCH(QString, error);
        const FlashJob j = job("fail-" + QString::fromLatin1(QTest::currentDataTag()), true, false);
        if (editImage)
            fwtest::writeBytes(dir.filePath("fw.bin"), fwtest::makeImage({.size = 4100}));
        RecordingSession session(layout.toStdString(), {});
        const FlashResult result = runSession(session, j, {});
        QVERIFY(!result.success);
        QCOMPARE(result.error, error);
        QVERIFY(!session.events.contains("erase"));
        if (error != QLatin1String("Unsupported Internal Flash backup size."))
            QVERIFY(session.events.isEmpty());
        const QJsonObject record = readJson(j.outputDir + "/result.json");
        QCOMPARE(record.value("error").toString(), error);
        QVERIFY(!record.value("success").toBool());
    }

    void resultFileUnwritable()
    {
        // A folder in the way of result.json: the run itself succeeded.
        const FlashJob j = job("run5", false, false);
        QDir().mkpath(j.outputDir + "/result.json");
        RecordingSession session(kF4Layout, {});
        const FlashResult result = runSession(session, j, {});
        QVERIFY(result.success);
        QVERIFY(result.verified);
        QVERIFY2(result.error.startsWith("Cannot save " + j.outputDir + "/result.json: "), qPrintable(result.error));
    }

    void deviceChoice_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("reboot");
        QTest::addColumn<QString>("devicePath");
        QTest::addColumn<double>("plugAfter");
        QTest::addColumn<QString>("error");
        const QString none = "No STM32 DFU device appeared. Use BOOT/reset, then rescan. On Linux the bootloader also needs the udev rule that the firmware window sets up.";
        QTest::newRow("none, no reboot") << 0 << false << "" << -1.0 << none;
        QTest::newRow("none within 20 s") << 0 << true << "" << -1.0 << none;
        QTest::newRow("appears after 5 s") << 0 << true << "" << 5.0 << "";
        QTest::newRow("two devices") << 2 << false << "/dev/bus/usb/001/009" << -1.0
                                     << "Multiple STM32 DFU devices are connected. Leave only the target ECU connected.";
        QTest::newRow("two while waiting") << 2 << true << "" << -1.0
                                           << "Multiple STM32 DFU devices are connected. Leave only the target ECU connected.";
        QTest::newRow("moved path") << 1 << false << "/dev/bus/usb/001/004" << -1.0
                                    << "Selected DFU device changed. Rescan before continuing.";
        QTest::newRow("moved path after a reboot") << 1 << true << "/dev/bus/usb/001/004" << -1.0 << "";
        QTest::newRow("the scanned device") << 1 << false << "/dev/bus/usb/001/009" << -1.0 << "";
    }
    void deviceChoice()
    {
        QFETCH(int, devices);
        QFETCH(bool, reboot);
        QFETCH(QString, devicePath);
        QFETCH(double, plugAfter);
        QFETCH(QString, error);
        PluggingClock clock;
        fenkflash::detail::ScopedClock installed(clock);
        flashtest::FixtureMachine machine;
        auto device = std::make_shared<fenkflash::testing::ScriptedBootloader>(&clock);
        device->flash.assign(0x100000, 0x37);
        fenkflash::testing::ScopedScriptedDevice scripted(device);
        for (int i = 0; i < devices; ++i)
            machine.plugDfuDevice(QStringLiteral("1-%1").arg(i + 2), i == 0 ? "9" : "10");
        const double start = clock.now();
        if (plugAfter >= 0) {
            clock.plugAt = start + plugAfter;
            clock.plug = [&] { machine.plugDfuDevice(); };
        }
        FlashJob j = job("dev-" + QString::fromLatin1(QTest::currentDataTag()), false, false);
        j.rebootConnected = reboot;
        j.devicePath = devicePath;
        QList<double> waits;
        const FlashResult result = runOnDfuDevice(j, [&](const QString &stage, double fraction, const QString &) {
            if (stage == QLatin1String("Waiting for DFU"))
                waits << fraction;
        });
        QCOMPARE(result.error, error);
        QCOMPARE(result.success, error.isEmpty());
        if (!error.isEmpty()) {
            // Nothing ran: no trace and no result.json.
            QVERIFY(!QFile::exists(j.outputDir + "/result.json"));
            QVERIFY(result.tracePath.isEmpty());
        }
        if (QTest::currentDataTag() == QByteArray("none within 20 s")) {
            QCOMPARE(waits.size(), 80);
            QCOMPARE(waits.first(), 0.0);
            QVERIFY(waits.last() > 0.98 && waits.last() < 1.0);
            QVERIFY(std::is_sorted(waits.begin(), waits.end()));
        } else if (plugAfter > 0) {
            QCOMPARE(waits.size(), 20);
            QCOMPARE(device->programmed, true);
        } else {
            QVERIFY(waits.isEmpty());
        }
    }

    // The run as the firmware window starts it, on an ECU in its bootloader
    // that holds its old firmware: a package the bootloader could not take
    // whole is refused before the backup and the erase, naming the address,
    // and the ECU keeps every byte.
    void imagesTheBootloaderCannotTake_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("flashBytes");
        QTest::addColumn<QList<quint32>>("extraSpans"); // 1 KiB HEX spans beside the 64 KiB image
        QTest::addColumn<QString>("error");
        const QString twoBanks = "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg";
        QTest::newRow("good image") << kF4Layout << 0x100000 << QList<quint32>{} << "";
        QTest::newRow("both banks, nothing in the gap") << twoBanks << 0x180000 << QList<quint32>{0x08100000} << "";
        QTest::newRow("bytes between the banks") << twoBanks << 0x180000 << QList<quint32>{0x08090000, 0x08100000}
                                                 << "image address 0x08090000 lies between Internal Flash regions";
        QTest::newRow("across a read-only sector")
            << "@Internal Flash  /0x08000000/04*008Kg,01*008Ka,03*008Kg,01*064Kg,07*128Kg" << 0x100000 << QList<quint32>{}
            << "image address 0x08008000 lies in the sector 0x08008000-0x0800A000, which cannot be erased or written, and "
               "the flash there holds 0x37, not the image's 0x5A";
    }
    void imagesTheBootloaderCannotTake()
    {
        QFETCH(QString, layout);
        QFETCH(int, flashBytes);
        QFETCH(QList<quint32>, extraSpans);
        QFETCH(QString, error);
        fenkflash::detail::VirtualClock clock;
        fenkflash::detail::ScopedClock installed(clock);
        flashtest::FixtureMachine machine;
        machine.plugDfuDevice();
        auto device = std::make_shared<fenkflash::testing::ScriptedBootloader>(&clock);
        device->layoutString = layout.toStdString();
        device->flash.assign(std::size_t(flashBytes), 0x37);
        const std::vector<std::uint8_t> before = device->flash;
        fenkflash::testing::ScopedScriptedDevice scripted(device);

        const QByteArray app = fwtest::makeImage({.size = 0x10000});
        QByteArray hex = fwtest::toIntelHex(app);
        for (const quint32 address : extraSpans)
            hex.insert(hex.lastIndexOf(":00000001FF"), fwtest::toIntelHex(QByteArray(1024, char(0xB8)), address).chopped(12));
        const QString run = "bootloader-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(fwtest::writeBytes(dir.filePath(run + ".hex"), hex));
        QVERIFY(fwtest::writeBytes(dir.filePath("fw.ini"), fwtest::makeIni()));
        FlashJob j;
        j.package = inspectFirmware(dir.filePath(run + ".hex"), dir.filePath("fw.ini"));
        j.outputDir = dir.filePath(run);
        j.devicePath = QStringLiteral("/dev/bus/usb/001/009");
        j.backupFlash = true;
        const FlashResult result = runOnDfuDevice(j, {});
        QCOMPARE(result.error, error);
        if (error.isEmpty()) {
            QVERIFY(result.verified);
            QVERIFY(std::equal(app.begin(), app.end(), device->flash.begin(), [](char a, std::uint8_t b) { return std::uint8_t(a) == b; }));
            return;
        }
        QVERIFY(!result.success);
        QCOMPARE(device->massErases, 0);
        QCOMPARE(device->sectorErases, 0);
        QVERIFY(device->downloads.empty());
        QVERIFY(device->flash == before);
        QVERIFY(result.backupPath.isEmpty());
        QCOMPARE(readJson(j.outputDir + "/result.json").value("error").toString(), error);
        QFile trace(result.tracePath);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        QVERIFY(trace.readAll().contains("failure_code=\"IMAGE_INVALID\""));
    }

    // Files that reach the window's flash run, whatever their names, on an
    // ECU in its bootloader that holds its old firmware: those that are not
    // images, or whose write would leave no vector table, are refused before
    // the backup and the erase, the ECU keeping every byte; the others are
    // written and verified. The run's own check, not the window's inspection,
    // is what holds here: the package is the file's, as inspection would hand
    // it on.
    void filesAtTheFlashRun_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("device"); // empty: 0x37 throughout
        QTest::addColumn<QString>("error");     // %1 is the image path
        const QString h7 = "@Internal Flash  /0x08000000/08*128Kg/0x08100000/08*128Kg";
        const QString readOnlyBoot = "@Internal Flash  /0x08000000/01*016Ka,03*016Kg,01*064Kg,07*128Kg";
        const QByteArray app = fwtest::makeImage({.size = 0x10000});
        QTest::newRow("good image") << kF4Layout << "fw.hex" << fwtest::toIntelHex(app) << QByteArray() << "";
        for (const flashcases::FileCase &shared : flashcases::filesBeforeTheDevice(app, fwtest::toIntelHex))
            QTest::newRow(shared.tag) << (shared.twoBanks ? h7 : QString(kF4Layout)) << shared.name << shared.bytes
                                      << QByteArray() << shared.refusal;
        // The program's own backup of an ECU whose boot sector is read-only,
        // after a failed write erased the rest.
        QByteArray failed = app + QByteArray(0x100000 - app.size(), '\x5A');
        const QByteArray backup = failed;
        failed.replace(0x4000, failed.size() - 0x4000, QByteArray(failed.size() - 0x4000, '\xFF'));
        QTest::newRow("own backup over a read-only boot sector") << readOnlyBoot << "internal-flash.bin" << backup << failed << "";
        // A stack in any RAM region of the family the layout describes.
        QByteArray ccm = app;
        ccm.replace(0, 4, QByteArray::fromHex("f0ff0010"));
        QTest::newRow("stack in CCM RAM") << kF4Layout << "ccm.bin" << ccm << QByteArray() << "";
        QTest::newRow("stack in CCM RAM, HEX") << kF4Layout << "ccm.hex" << fwtest::toIntelHex(ccm) << QByteArray() << "";
        QByteArray axi = app;
        axi.replace(0, 4, QByteArray::fromHex("f0ff0724"));
        QTest::newRow("H7 stack in AXI SRAM") << h7 << "axi.bin" << axi << QByteArray() << "";
        QTest::newRow("F4 layout, H7 AXI SRAM") << kF4Layout << "axi.bin" << axi << QByteArray()
            << "image leaves no vector table at 0x08000000: after the erase and the write the flash there would read F0 FF "
               "07 24 01 01 00 08, which is not a stack pointer in the RAM of an STM32F4 or F7 followed by an odd reset "
               "vector into the flash, and the ECU would not start";
        // A kept first 32 KiB that holds the image's bytes, and a span to the
        // flash end off the block grid.
        const QString keptFirst32K = "@Internal Flash  /0x08000000/01*032Ka,03*032Kg,01*128Kg,03*256Kg";
        const QByteArray boot = fwtest::makeImage({.size = 0x8000});
        QTest::newRow("kept first 32 KiB, a span off the block grid to the flash end") << keptFirst32K << "fw.hex"
            << fwtest::toIntelHex(boot).chopped(12) + fwtest::toIntelHex(QByteArray(3808, char(0xC3)), 0x080FF120) << boot << "";
    }
    void filesAtTheFlashRun()
    {
        QFETCH(QString, layout);
        QFETCH(QString, name);
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, device);
        QFETCH(QString, error);
        fenkflash::detail::VirtualClock clock;
        fenkflash::detail::ScopedClock installed(clock);
        flashtest::FixtureMachine machine;
        machine.plugDfuDevice();
        auto bootloader = std::make_shared<fenkflash::testing::ScriptedBootloader>(&clock);
        bootloader->layoutString = layout.toStdString();
        const auto flashEnd = fenkflash::parseDfuSeLayout(bootloader->layoutString).regions.back().end();
        bootloader->flash.assign(flashEnd - 0x08000000u, 0x37);
        std::copy(device.begin(), device.end(), bootloader->flash.begin());
        const std::vector<std::uint8_t> before = bootloader->flash;
        fenkflash::testing::ScopedScriptedDevice scripted(bootloader);

        const QString run = "files-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(QDir().mkpath(dir.filePath(run + "-in")));
        const QString imagePath = dir.filePath(run + "-in/" + name);
        QVERIFY(fwtest::writeBytes(imagePath, image));
        const QString iniPath = dir.filePath(run + "-in/fw.ini");
        QVERIFY(fwtest::writeBytes(iniPath, fwtest::makeIni()));
        FlashJob j;
        j.package.imagePath = imagePath;
        j.package.iniPath = iniPath;
        j.package.imageSha256 = sha256Hex(image);
        j.package.iniSha256 = sha256Hex(fwtest::makeIni());
        j.outputDir = dir.filePath(run);
        j.devicePath = QStringLiteral("/dev/bus/usb/001/009");
        j.backupFlash = true;
        const FlashResult result = runOnDfuDevice(j, {});
        QCOMPARE(result.error, QString(error).replace("%1", imagePath));
        if (error.isEmpty()) {
            QVERIFY(result.verified);
            // Every byte of the image is in the flash; the sectors the erase
            // keeps that it reaches are named.
            const fenkflash::MemoryLayout parsed = fenkflash::parseDfuSeLayout(layout.toStdString());
            QStringList notes;
            for (const fenkflash::ImageSpan &span : fenkflash::loadImage(imagePath.toStdString(), 0x08000000).spans) {
                QVERIFY(std::equal(span.data.begin(), span.data.end(), bootloader->flash.begin() + (span.address - 0x08000000)));
                for (const fenkflash::MemoryRegion &region : parsed.regions)
                    for (const fenkflash::FlashSector &sector : region.sectors)
                        if (!(sector.flags & fenkflash::SectorErasable) && sector.address < span.address + span.data.size()
                            && sector.address + sector.size > span.address)
                            notes << QString::fromStdString(fenkflash::keptSectorText(sector));
            }
            QCOMPARE(result.notes, notes);
            return;
        }
        QVERIFY(!result.success);
        QCOMPARE(bootloader->massErases, 0);
        QCOMPARE(bootloader->sectorErases, 0);
        QVERIFY(bootloader->downloads.empty());
        QVERIFY(bootloader->flash == before);
        QVERIFY(result.backupPath.isEmpty());
        QVERIFY(!QFile::exists(j.outputDir + "/internal-flash.bin"));
    }

    // After a write that failed once the flash was erased, the run's own
    // backup of the ECU goes back byte for byte, over sectors the erase
    // keeps wherever they lie, each named.
    void ownBackupAfterAFailedWrite_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("kept");
        const auto left = [](const char *range) {
            return QStringLiteral("left %1 as the ECU holds it: the sector cannot be erased or written, and holds the "
                                  "image's bytes already").arg(QLatin1String(range));
        };
        QTest::newRow("read-only first sector") << "@Internal Flash  /0x08000000/01*016Ka,03*016Kg,01*064Kg,07*128Kg"
                                                << QStringList{left("0x08000000-0x08004000")};
        QTest::newRow("read-only middle sector") << "@Internal Flash  /0x08000000/02*016Kg,01*016Ka,01*016Kg,01*064Kg,07*128Kg"
                                                 << QStringList{left("0x08008000-0x0800C000")};
        QTest::newRow("read-only last sector") << "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,06*128Kg,01*128Ka"
                                               << QStringList{left("0x080E0000-0x08100000")};
        QTest::newRow("read-only sectors first, between and last")
            << "@Internal Flash  /0x08000000/01*016Ka,01*016Kg,01*016Ka,01*016Kg,01*064Kg,06*128Kg,01*128Ka"
            << QStringList{left("0x08000000-0x08004000"), left("0x08008000-0x0800C000"), left("0x080E0000-0x08100000")};
        QTest::newRow("H7, a read-only sector in bank 2") << "@Internal Flash  /0x08000000/08*128Kg/0x08100000/03*128Kg,01*128Ka,04*128Kg"
                                                          << QStringList{left("0x08160000-0x08180000")};
    }
    void ownBackupAfterAFailedWrite()
    {
        QFETCH(QString, layout);
        fenkflash::detail::VirtualClock clock;
        fenkflash::detail::ScopedClock installed(clock);
        flashtest::FixtureMachine machine;
        machine.plugDfuDevice();
        auto bootloader = std::make_shared<fenkflash::testing::ScriptedBootloader>(&clock);
        bootloader->layoutString = layout.toStdString();
        const fenkflash::MemoryLayout parsed = fenkflash::parseDfuSeLayout(bootloader->layoutString);
        const QByteArray ecu = fwtest::makeImage({.size = qsizetype(parsed.regions.back().end() - 0x08000000u)});
        bootloader->flash.assign(ecu.begin(), ecu.end());
        fenkflash::testing::ScopedScriptedDevice scripted(bootloader);
        // Another firmware, with the ECU's bytes where the erase keeps them.
        QByteArray other = ecu;
        for (qsizetype i = 8; i < other.size(); ++i)
            if (const auto sector = parsed.findSector(0x08000000u + quint32(i)); sector && (sector->flags & fenkflash::SectorErasable))
                other[i] = char(other[i] ^ 0x55);
        const QString run = "failed-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(QDir().mkpath(dir.filePath(run + "-in")));
        const auto flash = [&](const QString &name, const QByteArray &image, const QString &outputDir) {
            const QString imagePath = dir.filePath(run + "-in/" + name);
            fwtest::writeBytes(imagePath, image);
            fwtest::writeBytes(dir.filePath(run + "-in/fw.ini"), fwtest::makeIni());
            FlashJob j;
            j.package.imagePath = imagePath;
            j.package.iniPath = dir.filePath(run + "-in/fw.ini");
            j.package.imageSha256 = sha256Hex(image);
            j.package.iniSha256 = sha256Hex(fwtest::makeIni());
            j.outputDir = outputDir;
            j.devicePath = QStringLiteral("/dev/bus/usb/001/009");
            j.backupFlash = true;
            return runOnDfuDevice(j, {});
        };
        bootloader->faults.writeErrorStatus = true;
        const FlashResult failed = flash("other.bin", other, dir.filePath(run + "-1"));
        QVERIFY(!failed.success);
        QVERIFY(!failed.error.isEmpty());
        QVERIFY(bootloader->massErases > 0);
        QFile saved(failed.backupPath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray backup = saved.readAll();
        QVERIFY(backup == ecu);
        QVERIFY(!std::equal(ecu.begin(), ecu.end(), bootloader->flash.begin(), [](char a, std::uint8_t b) { return std::uint8_t(a) == b; }));

        bootloader->faults.writeErrorStatus = false;
        const FlashResult restored = flash("internal-flash.bin", backup, dir.filePath(run + "-2"));
        QCOMPARE(restored.error, QString());
        QVERIFY(restored.verified);
        QFETCH(QStringList, kept);
        QCOMPARE(restored.notes, kept);
        QVERIFY(std::equal(ecu.begin(), ecu.end(), bootloader->flash.begin(), [](char a, std::uint8_t b) { return std::uint8_t(a) == b; }));
    }

    void openRefusedByTheSystem()
    {
        flashtest::FixtureMachine machine;
        machine.plugDfuDevice();
        fenkflash::detail::setUsbTransportFactory([](const std::string &path) -> std::unique_ptr<fenkflash::detail::UsbTransport> {
            throw fenkflash::IoError("cannot open " + path + ": Permission denied (errno=13)");
        });
        FlashJob j = job("denied", true, false);
        j.devicePath = "/dev/bus/usb/001/009";
        const FlashResult result = runOnDfuDevice(j, {});
        fenkflash::detail::setUsbTransportFactory({});
        QVERIFY(!result.success);
        QVERIFY2(result.error.contains("errno=13"), qPrintable(result.error));
        QVERIFY(!QFile::exists(j.outputDir + "/result.json"));
        // The probe of the device list swallows it and leaves the chip empty.
        fenkflash::detail::setUsbTransportFactory([](const std::string &) -> std::unique_ptr<fenkflash::detail::UsbTransport> {
            throw fenkflash::IoError("Permission denied (errno=13)");
        });
        const QVariantList entries = dfuDeviceEntries();
        fenkflash::detail::setUsbTransportFactory({});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().toMap().value("chip").toString(), QString());
        QVERIFY(!entries.first().toMap().value("label").toString().contains("STM32F"));
    }

    void deviceEntries_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("chip");
        QTest::newRow("16 KiB") << kF4Layout << "F4";
        QTest::newRow("32 KiB") << "@Internal Flash  /0x08000000/04*032Kg,01*128Kg,03*256Kg" << "F7";
        QTest::newRow("128 KiB") << "@Internal Flash  /0x08000000/08*128Kg" << "H7";
        QTest::newRow("64 KiB") << "@Internal Flash  /0x08000000/04*064Kg" << "";
    }
    void deviceEntries()
    {
        QFETCH(QString, layout);
        QFETCH(QString, chip);
        fenkflash::detail::VirtualClock clock;
        fenkflash::detail::ScopedClock installed(clock);
        flashtest::FixtureMachine machine;
        machine.plugDfuDevice();
        auto device = std::make_shared<fenkflash::testing::ScriptedBootloader>(&clock);
        device->layoutString = layout.toStdString();
        fenkflash::testing::ScopedScriptedDevice scripted(device);
        const QVariantList entries = dfuDeviceEntries();
        QCOMPARE(entries.size(), 1);
        const QVariantMap entry = entries.first().toMap();
        QCOMPARE(entry.keys(), (QStringList{"chip", "label", "path", "serial"}));
        QCOMPARE(entry.value("chip").toString(), chip);
        QCOMPARE(entry.value("path").toString(), QStringLiteral("/dev/bus/usb/001/009"));
        const QString base = entry.value("label").toString().section(QStringLiteral(" \u00B7 "), 0, 0);
        QVERIFY(!base.isEmpty());
        QCOMPARE(entry.value("label").toString(),
                 base + " \u00B7 " + entry.value("serial").toString() + (chip.isEmpty() ? "" : "  \u00B7  STM32" + chip));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareFlash)
#include "tst_firmwareflash.moc"
