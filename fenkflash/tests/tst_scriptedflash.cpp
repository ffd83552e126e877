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

    // Through the program as a tuner would run it, on an ECU that holds its
    // old firmware: an image the bootloader could not take whole is refused
    // before anything is erased, and the ECU keeps every byte; a good one is
    // programmed and verified.
    void imagesOnTheDevice_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("transferSize");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("spans"); // empty: a DfuSe file wrapping an image
        QTest::addColumn<QString>("message"); // %1 is the image path; empty: flashed
        const QString f4 = flashtest::f4Layout;
        QTest::newRow("last block past the end of flash")
            << "@Internal Flash /0x08000000/01*016Ka,03*016Kg,01*064Kg,07*128Kg" << 2048 << "fw.hex" << "080FF100+3840"
            << "image block 0x080FF900-0x08100100 runs past the end of flash at 0x08100000 (the bootloader takes whole 2048-byte blocks)";
        QTest::newRow("bytes between the banks")
            << "@Internal Flash /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg" << 2048 << "fw.hex"
            << "08000000+4096 08090000+1024 08100000+256" << "image address 0x08090000 lies between Internal Flash regions";
        QTest::newRow("across a read-only sector")
            << "@Internal Flash /0x08000000/04*008Kg,01*008Ka,03*008Kg,01*064Kg,07*128Kg" << 2048 << "fw.hex"
            << "08000000+65536" << "image address 0x08008000 is not writable Internal Flash";
        QTest::newRow("padding written twice across the H7 banks")
            << "@Internal Flash /0x08000000/08*128Kg/0x08100000/08*128Kg" << 2048 << "fw.hex" << "08000020+1048576"
            << "image writes 0x08100000-0x08100020 twice: the padded DFU block at 0x080FF820 runs into the block at 0x08100000 (would double-program H7 flash)";
        QTest::newRow("DfuSe file given by path") << f4 << 2048 << "fw.dfu" << ""
            << "%1 is a DfuSe file (.dfu), not a raw firmware image; flash the .hex or .bin build instead";
        QTest::newRow("F4 advertising 1024") << f4 << 1024 << "fw.bin" << "08000000+70000" << "";
        QTest::newRow("two banks, the gap not written")
            << "@Internal Flash /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg" << 2048 << "fw.hex"
            << "08000000+4096 08100000+256" << "";
    }
    void imagesOnTheDevice()
    {
        QFETCH(QString, layout);
        QFETCH(QString, spans);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString image = dir.filePath(FETCHED(QString, file));
        const fenkflash::Image wanted = flashtest::spansImage(spans.isEmpty() ? "08000000+8192" : spans);
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray raw(reinterpret_cast<const char *>(wanted.spans[0].data.data()), qsizetype(wanted.spans[0].data.size()));
        if (spans.isEmpty())
            file.write("DfuSe\x01" + QByteArray(5, '\0') + char(1) + "Target" + raw);
        else if (image.endsWith(".hex"))
            file.write(QByteArray::fromStdString(flashtest::hexText(wanted)));
        else
            file.write(raw);
        file.close();
        QByteArray old(0x10000, '\0');
        for (qsizetype i = 0; i < old.size(); ++i)
            old[i] = char(i * 13 + 5);
        const QString preload = dir.filePath("old.bin");
        QFile oldFile(preload);
        QVERIFY(oldFile.open(QIODevice::WriteOnly) && oldFile.write(old) == old.size());
        oldFile.close();

        const QString trace = dir.filePath("t.log");
        const QString out = dir.filePath("flash.bin");
        QProcess process;
        process.start(QStringLiteral(FENKFLASH_SCRIPTED_FLASH),
                      {"--layout", layout, "--transfer-size", QString::number(FETCHED(int, transferSize)), "--preload", preload,
                       image, trace, out});
        QVERIFY(process.waitForFinished(60000));
        const QStringList lines = flashtest::readTraceLines(trace);
        flashtest::malformedTraceLines() << flashtest::checkTraceGrammar(lines);
        QFile flash(out);
        QVERIFY(flash.open(QIODevice::ReadOnly));
        const QByteArray after = flash.readAll();
        if (!message.isEmpty()) {
            QCOMPARE(process.exitCode(), 1);
            QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), message.arg(image));
            QVERIFY2(lines.back().endsWith("failure_code=\"IMAGE_INVALID\""), qPrintable(lines.back()));
            QVERIFY(lines.filter(" category=ERASE ").isEmpty());
            QVERIFY(lines.filter(" category=DFU_BLOCK event=WRITE_BEGIN ").isEmpty());
            QVERIFY(!QFile::exists(out + ".bak"));
            QCOMPARE(after.left(old.size()), old);
            QCOMPARE(after.mid(old.size()), QByteArray(after.size() - old.size(), '\xFF'));
            return;
        }
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(lines.back().endsWith("outcome=\"SUCCESS\""), qPrintable(lines.back()));
        QByteArray expected(after.size(), '\xFF');
        for (const fenkflash::ImageSpan &span : wanted.spans)
            for (std::size_t i = 0; i < span.data.size(); ++i)
                expected[qsizetype(span.address - 0x08000000 + i)] = char(span.data[i]);
        QVERIFY(after == expected);
    }
};

QTEST_GUILESS_MAIN(TestScriptedFlash)
#include "tst_scriptedflash.moc"
