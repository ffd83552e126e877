// The scripted flash program end to end: the checked-in HEX into the scripted
// bootloader, the flash image it leaves, the trace and the backup.

#include "FlashTestSupport.h"
#include "fenkflash/Image.h"

#include <QProcess>

class TestScriptedFlash : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void run_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outcome"); // the END record's last field
        QTest::newRow("clean run") << "" << 0 << "outcome=\"SUCCESS\"";
        QTest::newRow("read-back corrupted after programming") << "verify" << 1 << "failure_code=\"VERIFY_MISMATCH\"";
        QTest::newRow("every upload stalls") << "stall" << 1 << "failure_code=\"DFU_TRANSFER_STALL\"";
        QTest::newRow("program refused") << "write-error" << 1 << "failure_code=\"DFU_PROTOCOL_STATE\"";
        QTest::newRow("mass erase refused, sectors erased") << "mass-erase" << 0 << "outcome=\"SUCCESS\"";
    }
    void run()
    {
        QFETCH(QString, fault);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString image = QStringLiteral(FENKFLASH_TEST_DATA "/fw.hex");
        const QString trace = dir.filePath("t.log");
        const QString out = dir.filePath("flash.bin");
        QStringList arguments;
        if (!fault.isEmpty())
            arguments << "--fault" << fault;
        arguments << image << trace << out;
        QProcess process;
        process.start(QStringLiteral(FENKFLASH_SCRIPTED_FLASH), arguments);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), exitCode);

        const QStringList lines = flashtest::readTraceLines(trace);
        QCOMPARE(lines.front(), QString("# FENKFLASH_TRACE_V1 -- attach this complete file to the agent"));
        QVERIFY(lines.back().contains(" FENKFLASH_SUMMARY "));
        QVERIFY(lines.back().contains(" category=SESSION event=END "));
        QVERIFY2(lines.back().endsWith(FETCHED(QString, outcome)), qPrintable(lines.back()));
        flashtest::malformedTraceLines() << flashtest::checkTraceGrammar(lines);

        QFile backup(out + ".bak");
        QVERIFY(backup.open(QIODevice::ReadOnly) || fault == "stall");
        if (backup.isOpen())
            QCOMPARE(backup.readAll(), QByteArray(0x100000, '\xFF'));
        if (exitCode != 0) {
            QVERIFY(!process.readAllStandardError().isEmpty());
            return;
        }
        QFile flash(out);
        QVERIFY(flash.open(QIODevice::ReadOnly));
        const QByteArray bytes = flash.readAll();
        QCOMPARE(bytes.size(), 0x100000);
        QByteArray expected(0x100000, '\xFF');
        for (const fenkflash::ImageSpan &span : fenkflash::readIntelHex(image.toStdString()).spans)
            for (std::size_t i = 0; i < span.data.size(); ++i)
                expected[qsizetype(span.address - 0x08000000 + i)] = char(span.data[i]);
        QVERIFY(bytes == expected);
    }
};

QTEST_GUILESS_MAIN(TestScriptedFlash)
#include "tst_scriptedflash.moc"
