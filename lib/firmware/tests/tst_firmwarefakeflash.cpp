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

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class TestFirmwareFakeFlash : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void runs_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("error");
        QTest::newRow("matching") << fwtest::kSignature << false << "";
        QTest::newRow("INI of another build") << "rusEFI master.2024.05.01.testboard.78" << false
                                              << "No matching firmware/INI pair for this board was found in the bundle.";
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
        QCOMPARE(process.exitCode(), error.isEmpty() ? 0 : 1);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), error);
        const QByteArray device = readAll(out + "/device.bin");
        QCOMPARE(device.size(), 0x100000);
        if (error.isEmpty()) {
            QVERIFY(device.startsWith(image));
            const QJsonObject result = QJsonDocument::fromJson(readAll(out + "/result.json")).object();
            QVERIFY(result.value("success").toBool());
            QVERIFY(result.value("verified").toBool());
            QCOMPARE(readAll(out + "/internal-flash.bin"), QByteArray(0x100000, 0x37));
        } else {
            QCOMPARE(device, QByteArray(0x100000, 0x37));
            QVERIFY(!QFile::exists(out + "/internal-flash.bin"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFirmwareFakeFlash)
#include "tst_firmwarefakeflash.moc"
