// velmora-fake-flash: a bundle through to the simulated device, and its refusals.

#include "FirmwareFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened reads as empty, so a missing output fails the caller's comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// Runs the fake flasher as a separate process and judges it by exit code, output streams and the
// files it leaves. The temporary directory is shared by the tests, so each run takes its own names
// in it, mostly from the data tag.
class TestFirmwareFakeFlash : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // The error column also selects the expectations: when empty, the run must succeed; otherwise
    // that exact text must appear and the device must stay untouched.
    void runs_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("error");
        QTest::newRow("matching") << fwtest::kSignature << false << "";
        // The refusal comes from choosing the pair inside the bundle, before there is a package to
        // flash.
        QTest::newRow("INI of another build") << "rusEFI master.2024.05.01.testboard.78" << false
                                              << "No matching firmware/INI pair for this board was found in the bundle.";
        // The pair matches and passes inspection, so what stops this run is the hash check before
        // flashing.
        QTest::newRow("edited after inspection") << fwtest::kSignature << true
                                                 << "Firmware or INI changed after inspection. Load the package again before flashing.";
    }
    void runs()
    {
        QFETCH(QString, ini);
        QFETCH(bool, edit);
        QFETCH(QString, error);
        const QString zip = dir.filePath(QString("fw-%1.zip").arg(QTest::currentDataTag()));
        const QByteArray image = fwtest::makeImage();
        QVERIFY(fwtest::writeBytes(zip, fwtest::makeBundle({{"rusefi.bin", image}, {"rusefi_testboard.ini", fwtest::makeIni(ini)}})));
        const QString out = dir.filePath(QString("out-%1").arg(QTest::currentDataTag()));
        QStringList args;
        if (edit)
            args << "--edit-after-inspection";
        args << "--bundle" << zip << "--board" << "TestBoard" << out;
        QProcess process;
        process.start(QStringLiteral(VL_FAKE_FLASH), args);
        QVERIFY(process.waitForFinished(60000));
        // The exit code is 0 for a verified run and 1 for a refusal.
        QCOMPARE(process.exitCode(), error.isEmpty() ? 0 : 1);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), error);
        // The simulated device's content is saved after a refusal too, which lets the test look
        // for stray writes. It is 1 MiB in size.
        const QByteArray device = readAll(out + "/device.bin");
        QCOMPARE(device.size(), 0x100000);
        if (error.isEmpty()) {
            // The image may be shorter than the device, so only the start is compared.
            QVERIFY(device.startsWith(image));
            const QJsonObject result = QJsonDocument::fromJson(readAll(out + "/result.json")).object();
            QVERIFY(result.value("success").toBool());
            QVERIFY(result.value("verified").toBool());
            // The backup holds the 0x37 fill that the device had before, which proves it was read
            // before the erase.
            QCOMPARE(readAll(out + "/internal-flash.bin"), QByteArray(0x100000, 0x37));
        } else {
            // Erased flash would read 0xFF, so an intact 0x37 fill shows that neither an erase nor
            // a write took place.
            QCOMPARE(device, QByteArray(0x100000, 0x37));
            QVERIFY(!QFile::exists(out + "/internal-flash.bin"));
        }
    }

    // The program's own whole-flash backup, written back after a failed
    // write left the application erased, on a layout whose first sector is
    // read-only: that sector, which the erase keeps, holds its bytes already;
    // the rest is written, verified, and the sector named.
    void ownBackupGoesBackOverAReadOnlyBootSector()
    {
        const QString folder = dir.filePath("read-only-boot");
        QVERIFY(QDir().mkpath(folder));
        fwtest::ImageSpec spec;
        // As large as the device, so the image covers the read-only sector as a real whole-flash
        // backup does.
        spec.size = 0x100000;
        const QByteArray backup = fwtest::makeImage(spec);
        QByteArray failed = backup;
        // Keeps the first 0x4000 bytes, the 16 KiB boot sector, and blanks the rest as an erase
        // would.
        failed.replace(0x4000, failed.size() - 0x4000, QByteArray(failed.size() - 0x4000, '\xFF'));
        QVERIFY(fwtest::writeBytes(folder + "/internal-flash.bin", backup));
        QVERIFY(fwtest::writeBytes(folder + "/failed.bin", failed));
        QVERIFY(fwtest::writeBytes(folder + "/fw.ini", fwtest::makeIni()));
        const QString out = folder + "/out";
        QProcess process;
        // The layout adds up to 16 + 48 + 64 + 896 = 1024 KiB. In DfuSe notation the letter a
        // marks a sector that can only be read, g one that can also be erased and written.
        process.start(QStringLiteral(VL_FAKE_FLASH),
                      {"--layout", "@Internal Flash /0x08000000/01*016Ka,03*016Kg,01*064Kg,07*128Kg", "--preload",
                       folder + "/failed.bin", folder + "/internal-flash.bin", folder + "/fw.ini", out});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
        QCOMPARE(process.exitCode(), 0);
        // The range is the first sector: 0x08000000 plus 16 KiB is 0x08004000.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                 QString("left 0x08000000-0x08004000 as the ECU holds it: the sector cannot be erased or written, and "
                         "holds the image's bytes already"));
        QVERIFY(readAll(out + "/device.bin") == backup);
        // A sector that was kept because it already matched does not stop the run from counting as
        // verified.
        QVERIFY(QJsonDocument::fromJson(readAll(out + "/result.json")).object().value("verified").toBool());
    }

    // Images cut short: refused before the backup, the erase or a write.
    void truncatedImagesEraseNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("error");
        const QByteArray hex = fwtest::toIntelHex(fwtest::makeImage());
        const QList<QByteArray> lines = hex.split('\n');
        // The newline put back after the cut leaves the last record whole, so what is wrong with
        // the file is the missing end-of-file record and not a broken line.
        QTest::newRow("HEX cut after a third of its lines")
            << "fw.hex" << lines.mid(0, lines.size() / 3).join('\n') + '\n'
            << "Firmware image is incomplete: no end-of-file record.";
        // A raw image tells its end only through what points into it.
        fwtest::ImageSpec spec;
        spec.size = 256 * 1024;
        // The low bit marks Thumb code, so the handler is at 0x08030000, 192 KiB into the image.
        // Cut to 100 KiB, the image no longer contains it.
        spec.reset = 0x08030001;
        QTest::newRow("raw image cut below its reset handler")
            << "fw.bin" << fwtest::makeImage(spec).left(100 * 1024)
            << "%1 is data that does not begin with an STM32 vector table (stack pointer 0x20020000, reset vector "
               "0x08030001), not a raw firmware image; flash the .hex or .bin build instead";
        // This handler, at offset 0x100, survives the cut, so the vector table passes and the
        // signature check is reached.
        spec.reset = 0x08000101;
        spec.identities = {};
        QByteArray late = fwtest::makeImage(spec);
        const QByteArray identity = QByteArray("rusEFI ") + fwtest::kIdentity;
        // Offset 0x30000 is 192 KiB, beyond the 100 KiB kept. The replaced length counts the
        // closing zero byte, so the image keeps its size.
        late.replace(0x30000, identity.size() + 1, identity + '\0');
        QTest::newRow("raw image cut below its identity")
            << "fw.bin" << late.left(100 * 1024)
            << "Firmware and INI build signatures do not match (or image identity is missing/ambiguous). "
               "Select the INI shipped with this exact firmware.";
    }
    void truncatedImagesEraseNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, image);
        QFETCH(QString, error);
        const QString folder = dir.filePath(QString("cut-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(fwtest::writeBytes(folder + '/' + name, image));
        QVERIFY(fwtest::writeBytes(folder + "/fw.ini", fwtest::makeIni()));
        const QString out = folder + "/out";
        QProcess process;
        process.start(QStringLiteral(VL_FAKE_FLASH), {folder + '/' + name, folder + "/fw.ini", out});
        QVERIFY(process.waitForFinished(60000));
        // The expected text holds %1 where the message names the image, as the path is known only
        // at run time.
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), QString(error).replace("%1", folder + '/' + name));
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(readAll(out + "/device.bin"), QByteArray(0x100000, 0x37));
        QVERIFY(!QFile::exists(out + "/internal-flash.bin"));
        // runSession writes a result record for failed runs too, so a missing one shows that the
        // refusal came before the session was run.
        QVERIFY(!QFile::exists(out + "/result.json"));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareFakeFlash)
#include "tst_firmwarefakeflash.moc"
