// The scripted flash program end to end: the checked-in HEX into the scripted
// bootloader, the flash image it leaves, the trace and the backup.

#include "FlashFileCases.h"
#include "FlashTestSupport.h"
#include "fenkflash/Image.h"

#include <QProcess>

using namespace fenkflash;

// Each test runs the scripted flash program as a child process and judges it by what it leaves
// behind: exit code, standard error, trace, flash image and backup. A slot ending in _data fills
// the table for the slot of the same name, which then runs once for each row. The flash a
// successful run must leave is worked out here, by laying the image's spans over erased 0xFF bytes
// at their offset from 0x08000000. In tables with a message column, an empty message means the
// file must be flashed. Trace grammar errors go into one shared list, which cleanup() checks after
// each row.
class TestScriptedFlash : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row as well as after each plain test, so a malformed
    // trace line fails the row that produced it, even when the body returned early on an expected
    // refusal.
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void run_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outcome"); // the END record's last field
        // The outcome text is compared with the very end of the last trace line, so it has to be
        // the final field there, closing quote included.
        QTest::newRow("clean run") << "" << 0 << "outcome=\"SUCCESS\"";
        QTest::newRow("read-back corrupted after programming") << "verify" << 1 << "failure_code=\"VERIFY_MISMATCH\"";
        QTest::newRow("every upload stalls") << "stall" << 1 << "failure_code=\"DFU_TRANSFER_STALL\"";
        QTest::newRow("program refused") << "write-error" << 1 << "failure_code=\"DFU_PROTOCOL_STATE\"";
        // A refused mass erase is not a failure: the program has to fall back to erasing sectors,
        // so this row expects exit code 0 and the same flash contents as the clean run.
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
        // The clean row leaves the option out altogether, since an empty fault name would
        // otherwise reach the program as an argument of its own.
        if (!fault.isEmpty())
            arguments << "--fault" << fault;
        arguments << image << trace << out;
        QProcess process;
        process.start(QStringLiteral(FENKFLASH_SCRIPTED_FLASH), arguments);
        // waitForFinished counts in milliseconds, so a hung program fails the row after a minute.
        // The exit code and the output files mean nothing until the process has ended, so this
        // comes before the other checks.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), exitCode);

        const QStringList lines = flashtest::readTraceLines(trace);
        // The first line is compared whole while the last is only searched for its fixed parts,
        // because the summary record also carries text that this test does not pin down.
        QCOMPARE(lines.front(), QString("# FENKFLASH_TRACE_V1 -- attach this complete file to the agent"));
        QVERIFY(lines.back().contains(" FENKFLASH_SUMMARY "));
        QVERIFY(lines.back().contains(" category=SESSION event=END "));
        QVERIFY2(lines.back().endsWith(FETCHED(QString, outcome)), qPrintable(lines.back()));
        flashtest::malformedTraceLines() << flashtest::checkTraceGrammar(lines);

        QFile backup(out + ".bak");
        // The backup is read from the device by upload, so with every upload stalling there may be
        // no file to open. In the other rows, failing ones included, it must exist: the failure
        // comes after the backup was made.
        QVERIFY(backup.open(QIODevice::ReadOnly) || fault == "stall");
        // No flash contents are preloaded here, so the device starts erased and its backup is 1
        // MiB (0x100000 bytes) of 0xFF. If a backup does exist in the stall row, it is held to the
        // same contents.
        if (backup.isOpen())
            QCOMPARE(backup.readAll(), QByteArray(0x100000, '\xFF'));
        // A failing run has to say something on standard error. Its flash image is not compared,
        // since what it holds depends on the step at which the fault struck.
        if (exitCode != 0) {
            QVERIFY(!process.readAllStandardError().isEmpty());
            return;
        }
        QFile flash(out);
        QVERIFY(flash.open(QIODevice::ReadOnly));
        const QByteArray bytes = flash.readAll();
        QCOMPARE(bytes.size(), 0x100000);
        // Starting from 0xFF means that bytes outside the image's spans must read as erased. A
        // span byte at 0x08004000 lands at index 0x4000.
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
        // 1 MiB is not a multiple of 3072: 341 whole blocks reach 0xFFC00, so the next one covers
        // 0x080FFC00 to 0x08100800, 0x800 bytes too far. The image itself fits exactly; only the
        // block size makes it unflashable.
        QTest::newRow("last block past the end of flash") << f4 << 3072 << "fw.hex" << "08000000+0x100000"
            << "image block 0x080FFC00-0x08100800 runs past the end of flash at 0x08100000 (the bootloader takes whole 3072-byte blocks)";
        // Each bank holds 4*16 + 64 + 3*128 = 512 KiB, so bank 1 ends at 0x08080000 and bank 2
        // starts at 0x08100000. The middle span at 0x08090000 falls in the gap, with valid spans
        // on both sides of it.
        QTest::newRow("bytes between the banks")
            << "@Internal Flash /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg" << 2048 << "fw.hex"
            << "08000000+4096 08090000+1024 08100000+256" << "image address 0x08090000 lies between Internal Flash regions";
        // Here the span in the gap is also the last one, so the refusal cannot depend on a later
        // span in bank 2.
        QTest::newRow("last bytes between the banks")
            << "@Internal Flash /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg" << 2048 << "fw.hex"
            << "08000000+4096 08090000+1024" << "image address 0x08090000 lies between Internal Flash regions";
        // The tail starts at 0x08080000, right where bank 1 ends, but holds only 0xFF. Nothing has
        // to be programmed for it, so the image is accepted, and the expected flash reads 0xFF
        // there anyway.
        QTest::newRow("erased tail between the banks")
            << "@Internal Flash /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg" << 2048 << "fw.hex"
            << "08000000+4096 08080000+0x200:ff" << "";
        // In the layout string "g" marks sectors that can be read, erased and written, and "a"
        // marks read-only ones. Four 8 KiB sectors put the read-only one at 0x08008000. The 0x05
        // in the message comes from the preloaded pattern: at index 0x8000, i * 13 + 5 has the low
        // byte 0x05. Changing that pattern changes this message.
        QTest::newRow("across a read-only sector")
            << "@Internal Flash /0x08000000/04*008Kg,01*008Ka,03*008Kg,01*064Kg,07*128Kg" << 2048 << "fw.hex"
            << "08000000+65536"
            << "image address 0x08008000 lies in the sector 0x08008000-0x0800A000, which cannot be erased or written, and the "
               "flash there holds 0x05, not the image's 0x03";
        // With 1536-byte blocks, the last one starting in bank 1 is at 682 * 1536 = 0xFFC00 and
        // would reach 0x08100200. The image is 24 bytes longer than the bank, so a block at
        // 0x08100000 is needed too, and the two would overlap by 0x200 bytes.
        QTest::newRow("padding written twice across the H7 banks")
            << "@Internal Flash /0x08000000/08*128Kg/0x08100000/08*128Kg" << 1536 << "fw.hex" << "08000000+1048600"
            << "image writes 0x08100000-0x08100200 twice: the padded DFU block at 0x080FFC00 runs into the block at 0x08100000 (would double-program H7 flash)";
        QTest::newRow("DfuSe file given by path") << f4 << 2048 << "fw.dfu" << ""
            << "%1 is a DfuSe file (.dfu), not a raw firmware image; flash the .hex or .bin build instead";
        // 70000 bytes make 68 whole blocks of 1024 and a rest of 368, so the last block is a
        // partial one. The bytes after the image must still read 0xFF.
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
        // The DfuSe row leaves its spans empty, which also selects the wrapped file format below;
        // it still needs a payload, so 8192 bytes at the flash start are used.
        const fenkflash::Image wanted = flashtest::spansImage(spans.isEmpty() ? "08000000+8192" : spans);
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the first span goes into the raw bytes, because a .bin file has no addresses. A row
        // that writes a .bin file therefore has to name a single span.
        const QByteArray raw(reinterpret_cast<const char *>(wanted.spans[0].data.data()), qsizetype(wanted.spans[0].data.size()));
        if (spans.isEmpty())
            file.write("DfuSe\x01" + QByteArray(5, '\0') + char(1) + "Target" + raw);
        else if (image.endsWith(".hex"))
            file.write(QByteArray::fromStdString(flashtest::hexText(wanted)));
        else
            file.write(raw);
        file.close();
        // The old firmware covers the first 64 KiB with a pattern that begins 05 12 1F. As 13 is
        // odd, each run of 256 bytes takes every value once, so an erased or shifted stretch
        // cannot pass for the original.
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
        // The program writes its flash image on a refusal too, so the file is opened before the
        // two outcomes part. That is how the test can tell that a refused image left the flash
        // alone.
        QFile flash(out);
        QVERIFY(flash.open(QIODevice::ReadOnly));
        const QByteArray after = flash.readAll();
        if (!message.isEmpty()) {
            QCOMPARE(process.exitCode(), 1);
            // The whole error text is compared, so extra output on standard error fails the row as
            // well. Only the DfuSe message has a %1 to fill in; the others pass through arg()
            // unchanged.
            QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), message.arg(image));
            QVERIFY2(lines.back().endsWith("failure_code=\"IMAGE_INVALID\""), qPrintable(lines.back()));
            // An unchanged flash alone would not prove that nothing was attempted, so the trace
            // must also show no erase and no block write. The missing .bak file places the refusal
            // before the backup.
            QVERIFY(lines.filter(" category=ERASE ").isEmpty());
            QVERIFY(lines.filter(" category=DFU_BLOCK event=WRITE_BEGIN ").isEmpty());
            QVERIFY(!QFile::exists(out + ".bak"));
            // The refused flash must equal the preload in its first 64 KiB and 0xFF above it. The
            // length comes from the file itself, because the layouts differ in size.
            QCOMPARE(after.left(old.size()), old);
            QCOMPARE(after.mid(old.size()), QByteArray(after.size() - old.size(), '\xFF'));
            return;
        }
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(lines.back().endsWith("outcome=\"SUCCESS\""), qPrintable(lines.back()));
        // Old bytes that the image does not cover have to be gone too: with a first span of 4096
        // bytes, the preloaded offsets 0x1000 to 0xFFFF must now read 0xFF.
        QByteArray expected(after.size(), '\xFF');
        for (const fenkflash::ImageSpan &span : wanted.spans)
            for (std::size_t i = 0; i < span.data.size(); ++i)
                expected[qsizetype(span.address - 0x08000000 + i)] = char(span.data[i]);
        QVERIFY(after == expected);
    }

    // Files through the program on an ECU that holds its old firmware. Each
    // one that is not an image, or whose write would leave the ECU without a
    // vector table, is refused before the backup and any erase, the ECU keeping
    // every byte; the others are programmed and verified.
    void filesOnTheDevice_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("transferSize");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // %1 is the file; empty: flashed
        const QString f4 = flashtest::f4Layout;
        const QString h7 = "@Internal Flash /0x08000000/08*128Kg/0x08100000/08*128Kg";
        // This QByteArray constructor copies the bytes, so the result stays valid after the
        // temporary vector passed in is gone.
        const auto bytesOf = [](const std::vector<std::uint8_t> &v) { return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size())); };
        const QByteArray app = bytesOf(flashtest::applicationBytes(0x8000));
        // Goes through the Image type so that hexText() writes the records, and lets a row place
        // the same bytes at any address.
        const auto hexAt = [](const QByteArray &bytes, quint32 address) {
            Image image;
            image.path = "fw.hex";
            image.spans = {{address, std::vector<std::uint8_t>(bytes.begin(), bytes.end())}};
            image.normalize();
            return QByteArray::fromStdString(flashtest::hexText(image));
        };
        // The shared cases bring their own refusal text, empty when the file is to be flashed.
        // They only say whether they need two banks; the layout string is chosen here.
        for (const flashcases::FileCase &shared : flashcases::filesBeforeTheDevice(app, hexAt))
            QTest::newRow(shared.tag) << (shared.twoBanks ? h7 : f4) << 2048 << shared.name << shared.bytes
                                      << shared.refusal;
        // A Cortex-M vector table starts with the initial stack pointer and then, at byte 4, the
        // reset vector. Only the second word is overwritten, so the stack pointer, stored as 00 00
        // 02 20 for 0x20020000, stays valid and the reset vector alone has to cause the refusal.
        QByteArray erasedReset = app;
        erasedReset.replace(4, 4, QByteArray(4, '\xFF'));
        QTest::newRow("HEX image whose reset vector is 0xFFFFFFFF") << f4 << 2048 << "fw.hex"
            << QByteArray::fromStdString(flashtest::hexText([&] {
                   Image image;
                   image.path = "fw.hex";
                   image.spans = {{0x08000000, std::vector<std::uint8_t>(erasedReset.begin(), erasedReset.end())}};
                   image.normalize();
                   return image;
               }()))
            << flashcases::noVectorTable("00 00 02 20 FF FF FF FF");
        // This and the next rows put a format's leading bytes before a valid application and keep
        // the .bin name, so the file has to be recognised by its contents.
        QTest::newRow("bzip2 archive") << f4 << 2048 << "fw.bin" << QByteArray("BZh91AY&SY") + app << flashcases::notRawImage("a bzip2 archive");
        QTest::newRow("zstd archive") << f4 << 2048 << "fw.bin" << QByteArray("\x28\xB5\x2F\xFD\x04\x00") + app << flashcases::notRawImage("a zstd archive");
        QTest::newRow("7z archive") << f4 << 2048 << "fw.bin" << QByteArray("7z\xBC\xAF\x27\x1C\x00\x04") + app << flashcases::notRawImage("a 7z archive");
        // The tar marker "ustar" sits at offset 257, not at the start: the 11-character name plus
        // 246 NUL bytes put it there.
        QTest::newRow("tar archive") << f4 << 2048 << "fw.bin" << QByteArray("dralvex.bin") + QByteArray(246, '\0') + "ustar\x00" "00" + app
                                     << flashcases::notRawImage("a tar archive");
        // The explicit length of 8 keeps the NUL bytes of the header; without it the array would
        // end at the first one.
        QTest::newRow("Windows executable") << f4 << 2048 << "fw.exe" << QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + app
                                            << flashcases::notRawImage("a Windows executable");
        // Appends a 16-byte DFU suffix: 8 bytes of fields, "UFD", the length byte 16 and a 4-byte
        // CRC. The CRC covers everything before it, so it is taken once the other 12 bytes are in
        // place. It is stored low byte first: 0x11223344 would become 44 33 22 11.
        const auto suffixed = [](const QByteArray &payload) {
            QByteArray file = payload + QByteArray::fromHex("ffff11df83041a01") + "UFD" + char(16);
            const std::uint32_t crc = ~crc32(reinterpret_cast<const std::uint8_t *>(file.constData()), std::size_t(file.size()));
            for (int i = 0; i < 4; ++i)
                file += char(crc >> (8 * i));
            return file;
        };
        // Dropping one byte leaves 15 of the 16 suffix bytes, so "UFD" no longer stands 8 bytes
        // before the end. The file must still be named as a cut DFU file instead of being flashed
        // as raw data; the next row shifts the suffix the other way.
        QTest::newRow("DFU file cut by one byte") << f4 << 2048 << "fw.bin" << suffixed(app).chopped(1)
            << flashcases::notRawImage("a DFU file cut short by 1 byte (its DFU suffix is incomplete)");
        QTest::newRow("DFU file padded by one byte") << f4 << 2048 << "fw.bin" << suffixed(app) + '\0'
            << flashcases::notRawImage("a DFU file with 1 byte after its DFU suffix");
        // The text before the suffix is a HEX image that would load by itself, so the suffix has
        // to be noticed whatever the file name says.
        QTest::newRow("HEX text with a DFU suffix") << f4 << 2048 << "fw.hex" << suffixed(hexAt(app, 0x08000000))
            << flashcases::notRawImage("a DFU file (it ends in a DFU suffix)");
        QTest::newRow("HEX text after a byte-order mark") << f4 << 2048 << "fw.hex" << "\xEF\xBB\xBF" + hexAt(app, 0x08000000) << "";
        // The name says raw but the contents are HEX text, and the byte-order mark hides the
        // leading colon. The file must still be read as HEX.
        QTest::newRow("HEX text after a byte-order mark, named .bin") << f4 << 2048 << "fw.bin"
                                                                      << "\xEF\xBB\xBF" + hexAt(app, 0x08000000) << "";
        // These four bytes imitate the "UFD" mark and length byte of a DFU suffix at their exact
        // place, followed by ordinary image bytes where the CRC would be. The file must be
        // flashed, so the mark alone may not decide that a file is DFU.
        QByteArray marked = app;
        marked.replace(app.size() - 8, 4, "UFD\x10");
        QTest::newRow("raw image whose bytes 8 before the end read UFD") << f4 << 2048 << "fw.bin" << marked << "";
        // The part after "@" is the base address, which filesOnTheDevice() splits off. The file
        // fills 0x4000 up to 0x100000, so nothing would write the first 16 KiB, and the message
        // shows the eight erased bytes that would be left as the vector table.
        QTest::newRow("raw image given at 0x08004000 to the flash end") << f4 << 2048 << "fw.bin@08004000"
            << app + QByteArray(0x100000 - 0x4000 - app.size(), '\x5A') << flashcases::noVectorTable("FF FF FF FF FF FF FF FF");
        // 1536 does not divide the bank: the last block of bank 1 is padded
        // only up to the bank's end, and sent once.
        QTest::newRow("H7 image ending unaligned at the bank boundary") << h7 << 1536 << "fw.bin"
            << bytesOf(flashtest::applicationBytes(0x100000 - 16)) << "";
    }
    void filesOnTheDevice()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // For "fw.bin@08004000" the base becomes "08004000" and the file "fw.bin". The base has to
        // be taken first, because the next assignment overwrites the name it is read from.
        QString base;
        if (file.contains('@')) {
            base = file.section('@', 1);
            file = file.section('@', 0, 0);
        }
        const QString image = dir.filePath(file);
        QFile out(image);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();
        QByteArray old(0x10000, '\0');
        for (qsizetype i = 0; i < old.size(); ++i)
            old[i] = char(i * 13 + 5);
        const QString preload = dir.filePath("old.bin");
        QFile oldFile(preload);
        QVERIFY(oldFile.open(QIODevice::WriteOnly) && oldFile.write(old) == old.size());
        oldFile.close();
        const QString trace = dir.filePath("t.log");
        const QString flashPath = dir.filePath("flash.bin");
        QStringList arguments{"--layout", FETCHED(QString, layout), "--transfer-size", QString::number(FETCHED(int, transferSize)),
                              "--preload", preload};
        // Without "@" the option is left out, so these rows also cover the program's own choice of
        // base address.
        if (!base.isEmpty())
            arguments << "--base" << base;
        QProcess process;
        process.start(QStringLiteral(FENKFLASH_SCRIPTED_FLASH), arguments << image << trace << flashPath);
        QVERIFY(process.waitForFinished(60000));
        const QStringList lines = flashtest::readTraceLines(trace);
        flashtest::malformedTraceLines() << flashtest::checkTraceGrammar(lines);
        QFile flash(flashPath);
        QVERIFY(flash.open(QIODevice::ReadOnly));
        const QByteArray after = flash.readAll();
        // Standard error is compared before the exit code, so when a row fails, the report shows
        // the program's own words and not just a number.
        if (!message.isEmpty()) {
            QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), message.arg(image));
            QCOMPARE(process.exitCode(), 1);
            QVERIFY2(lines.back().endsWith("failure_code=\"IMAGE_INVALID\""), qPrintable(lines.back()));
            QVERIFY(lines.filter(" category=ERASE ").isEmpty());
            QVERIFY(lines.filter(" category=DFU_BLOCK event=WRITE_BEGIN ").isEmpty());
            QVERIFY(!QFile::exists(flashPath + ".bak"));
            QCOMPARE(after.left(old.size()), old);
            QCOMPARE(after.mid(old.size()), QByteArray(after.size() - old.size(), '\xFF'));
            return;
        }
        // A successful run must be silent on standard error; a warning would fail the row.
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(lines.back().endsWith("outcome=\"SUCCESS\""), qPrintable(lines.back()));
        QByteArray expected(after.size(), '\xFF');
        // The expected flash comes from loading the file again, so HEX rows are compared as
        // decoded spans. A raw file is taken to start at 0x08000000 here, so a new row with an "@"
        // base that is meant to be flashed needs that base passed on.
        for (const ImageSpan &span : loadImage(image.toStdString(), 0x08000000).spans)
            expected.replace(qsizetype(span.address - 0x08000000), qsizetype(span.data.size()),
                             QByteArray(reinterpret_cast<const char *>(span.data.data()), qsizetype(span.data.size())));
        QVERIFY(after == expected);
    }

    // Through the program as a tuner runs it, on an ECU that holds its
    // firmware: a new image goes in over sectors the erase keeps wherever
    // they lie, with a stack in any RAM region of the family and blocks
    // placed where they fit; and after a write that failed once the erase
    // was done, the program's own backup of the ECU goes back byte for byte.
    void writtenOverKeptSectors_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("transferSize");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("ecu");   // the flash before, from its start
        QTest::addColumn<QByteArray>("image"); // the file
        QTest::addColumn<bool>("failFirst");   // the write of the image fails, then the backup goes back
        QTest::addColumn<QStringList>("kept"); // the sectors left as the ECU holds them
        // "a" marks the read-only sectors, and their place gives the ranges in the kept column: in
        // readOnlyLast, 4*16 + 64 + 6*128 = 896 KiB lie below the last one, so it spans 0x080E0000
        // to 0x08100000.
        const QString readOnlyFirst = "@Internal Flash /0x08000000/01*016Ka,03*016Kg,01*064Kg,07*128Kg";
        const QString readOnlyMiddle = "@Internal Flash /0x08000000/02*016Kg,01*016Ka,01*016Kg,01*064Kg,07*128Kg";
        const QString readOnlyLast = "@Internal Flash /0x08000000/04*016Kg,01*064Kg,06*128Kg,01*128Ka";
        const QString readOnlyEverywhere = "@Internal Flash /0x08000000/01*016Ka,01*016Kg,01*016Ka,01*016Kg,01*064Kg,06*128Kg,01*128Ka";
        // The row using this layout also writes 3808 bytes from 0x080FF120, which end exactly at
        // 0x08100000. Blocks of 2048 laid from that start would run to 0x08100120, so they have to
        // be placed back from the flash end.
        const QString keptFirst32K = "@Internal Flash /0x08000000/01*032Ka,03*032Kg,01*128Kg,03*256Kg";
        const QString h7ReadOnlyMiddle = "@Internal Flash /0x08000000/08*128Kg/0x08100000/03*128Kg,01*128Ka,04*128Kg";
        const auto bytesOf = [](const std::vector<std::uint8_t> &v) { return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size())); };
        const QByteArray ecu = bytesOf(flashtest::applicationBytes(0x100000));
        // Another firmware: the ECU's with every byte but the vector table changed.
        QByteArray other = ecu;
        // The first 8 bytes, stack pointer and reset vector, stay as they are so that the image
        // passes the vector table check. XOR with a value other than zero changes every byte, so a
        // byte the program failed to write cannot match by chance.
        for (qsizetype i = 8; i < other.size(); ++i)
            other[i] = char(other[i] ^ 0x55);
        // The image with the ECU's own bytes in the sectors the erase keeps.
        const auto keptIn = [](const QString &layout, QByteArray image, const QByteArray &device) {
            // An image that differs from the flash in a sector that cannot be erased is refused,
            // so those stretches are copied from the device. Sectors that start past the end of
            // the image are skipped, since replacing there would make it longer.
            for (const MemoryRegion &region : parseDfuSeLayout(layout.toStdString()).regions)
                for (const FlashSector &sector : region.sectors)
                    if (!(sector.flags & SectorErasable) && sector.address - 0x08000000u < std::uint64_t(image.size()))
                        image.replace(qsizetype(sector.address - 0x08000000u), qsizetype(sector.size),
                                      device.mid(qsizetype(sector.address - 0x08000000u), qsizetype(sector.size)));
            return image;
        };
        // The text closes with the HEX end-of-file record, 11 characters and a line feed. To join
        // two of these texts, the first must lose those 12 characters, or the records of the
        // second would follow the end of the file.
        const auto hexOf = [](const QByteArray &bytes, quint32 address) {
            Image image;
            image.path = "fw.hex";
            image.spans = {{address, std::vector<std::uint8_t>(bytes.begin(), bytes.end())}};
            image.normalize();
            return QByteArray::fromStdString(flashtest::hexText(image));
        };
        const QString f4 = flashtest::f4Layout;
        QTest::newRow("backup after a failed write, read-only first sector") << readOnlyFirst << 2048 << "fw.bin" << ecu
            << keptIn(readOnlyFirst, other, ecu) << true << QStringList{"0x08000000-0x08004000"};
        QTest::newRow("backup after a failed write, read-only middle sector") << readOnlyMiddle << 2048 << "fw.bin" << ecu
            << keptIn(readOnlyMiddle, other, ecu) << true << QStringList{"0x08008000-0x0800C000"};
        QTest::newRow("backup after a failed write, read-only last sector") << readOnlyLast << 2048 << "fw.bin" << ecu
            << keptIn(readOnlyLast, other, ecu) << true << QStringList{"0x080E0000-0x08100000"};
        QTest::newRow("backup after a failed write, read-only sectors first, between and last") << readOnlyEverywhere << 2048
            << "fw.bin" << ecu << keptIn(readOnlyEverywhere, other, ecu) << true
            << QStringList{"0x08000000-0x08004000", "0x08008000-0x0800C000", "0x080E0000-0x08100000"};
        // The layout has two banks of 1 MiB, so the firmware is doubled to fill both. The kept
        // sector is the fourth of bank 2: 0x08100000 plus 3 * 128 KiB is 0x08160000.
        QTest::newRow("backup after a failed write, H7 read-only sector in bank 2") << h7ReadOnlyMiddle << 2048 << "fw.bin"
            << ecu + ecu << keptIn(h7ReadOnlyMiddle, other + other, ecu + ecu) << true << QStringList{"0x08160000-0x08180000"};
        // Only the first 128 KiB are in the file, which includes the kept sector with the ECU's
        // own bytes. The rest of the flash has to end up erased.
        QTest::newRow("read-only middle sector left as it is") << readOnlyMiddle << 2048 << "fw.hex" << ecu
            << hexOf(keptIn(readOnlyMiddle, other, ecu).left(0x20000), 0x08000000) << false << QStringList{"0x08008000-0x0800C000"};
        // A kept first 32 KiB, and a span to the flash end that starts off the
        // block grid: its blocks end at the flash end.
        QTest::newRow("kept first 32 KiB, a span off the block grid to the flash end") << keptFirst32K << 2048 << "fw.hex" << ecu
            << hexOf(ecu.left(0x8000), 0x08000000).chopped(12) + hexOf(other.right(3808), 0x080FF120) << false
            << QStringList{"0x08000000-0x08008000"};
        // The stack pointer is stored low byte first, so f0 ff 00 10 reads 0x1000FFF0, near the
        // top of the 64 KiB of CCM RAM at 0x10000000.
        QByteArray ccm = other;
        ccm.replace(0, 4, QByteArray::fromHex("f0ff0010"));
        QTest::newRow("F4 image whose stack lies in CCM RAM") << f4 << 2048 << "ccm.bin" << ecu << ccm.left(0x20000) << false
                                                              << QStringList{};
        QTest::newRow("F4 HEX image whose stack lies in CCM RAM") << f4 << 2048 << "ccm.hex" << ecu
            << hexOf(ccm.left(0x20000), 0x08000000) << false << QStringList{};
        // 00 00 08 24 reads 0x24080000, one past the last byte of the 512 KiB of AXI SRAM at
        // 0x24000000. That is a valid initial stack pointer, because a push lowers it before
        // storing.
        QByteArray axi = other;
        axi.replace(0, 4, QByteArray::fromHex("00000824"));
        QTest::newRow("H7 image whose stack lies in AXI SRAM") << "@Internal Flash /0x08000000/08*128Kg/0x08100000/08*128Kg"
            << 2048 << "axi.bin" << ecu << axi.left(0x20000) << false << QStringList{};
    }
    void writtenOverKeptSectors()
    {
        QFETCH(QString, layout);
        QFETCH(QByteArray, ecu);
        QFETCH(QByteArray, image);
        QFETCH(bool, failFirst);
        QTemporaryDir dir;
        const QString imagePath = dir.filePath(FETCHED(QString, file));
        QVERIFY(fwtestWrite(imagePath, image));
        const QString preload = dir.filePath("ecu.bin");
        QVERIFY(fwtestWrite(preload, ecu));
        const QStringList device{"--layout", layout, "--transfer-size", QString::number(FETCHED(int, transferSize))};
        // Each call starts a new process with the same device options, so the flash contents pass
        // from one run to the next only through the files named in the arguments.
        const auto flash = [&](const QStringList &arguments) {
            QProcess process;
            process.start(QStringLiteral(FENKFLASH_SCRIPTED_FLASH), device + arguments);
            process.waitForFinished(60000);
            return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardError()).trimmed());
        };
        const QString out = dir.filePath("flash.bin");
        const QString trace = dir.filePath("t.log");
        QByteArray wanted;
        if (failFirst) {
            // The write fails once the flash is erased; the ECU keeps only
            // what the erase keeps. Its backup was made before the erase.
            const auto failed = flash({"--fault", "write-error", "--preload", preload, imagePath, dir.filePath("f.log"), out});
            QCOMPARE(failed.first, 1);
            QVERIFY2(QFile::exists(out + ".bak"), qPrintable(failed.second));
            QVERIFY(QFile::exists(out + ".bak"));
            const QString erased = dir.filePath("erased.bin");
            // The flash left by the failed run becomes the preload of the second. Renaming it and
            // the backup also frees both output names, and gives the backup a .bin name like any
            // raw image. The failed run traced to f.log, so the trace read below belongs to the
            // restoring run alone.
            QVERIFY(QFile::rename(out, erased));
            const QString backup = dir.filePath("internal-flash.bin");
            QVERIFY(QFile::rename(out + ".bak", backup));
            const auto restored = flash({"--preload", erased, backup, trace, out});
            QCOMPARE(restored.second, QString());
            QCOMPARE(restored.first, 0);
            wanted = ecu;
        } else {
            const auto written = flash({"--preload", preload, imagePath, trace, out});
            QCOMPARE(written.second, QString());
            QCOMPARE(written.first, 0);
            // Sectors that cannot be erased keep the ECU's bytes, the others become 0xFF, and the
            // image then goes on top. In the H7 row with a 1 MiB ECU file, the sectors of bank 2
            // begin just where this array ends, so each replace lengthens it until it covers the
            // full 2 MiB.
            wanted = ecu;
            const MemoryLayout parsed = parseDfuSeLayout(layout.toStdString());
            for (const MemoryRegion &region : parsed.regions)
                for (const FlashSector &sector : region.sectors)
                    if (sector.flags & SectorErasable)
                        wanted.replace(qsizetype(sector.address - 0x08000000u), qsizetype(sector.size), QByteArray(qsizetype(sector.size), '\xFF'));
            for (const ImageSpan &span : loadImage(imagePath.toStdString(), 0x08000000).spans)
                wanted.replace(qsizetype(span.address - 0x08000000u), qsizetype(span.data.size()),
                               QByteArray(reinterpret_cast<const char *>(span.data.data()), qsizetype(span.data.size())));
        }
        const QStringList lines = flashtest::readTraceLines(trace);
        flashtest::malformedTraceLines() << flashtest::checkTraceGrammar(lines);
        QVERIFY2(lines.back().endsWith("outcome=\"SUCCESS\""), qPrintable(lines.back()));
        // The ranges are joined as "start-end" in trace order and compared as a list, so a sector
        // reported twice, left out or out of order fails the row.
        QStringList kept;
        for (const QString &line : lines.filter(" category=FLASH_PLAN event=SECTOR_KEPT "))
            kept << flashtest::traceField(line, "address") + '-' + flashtest::traceField(line, "end");
        QCOMPARE(kept, FETCHED(QStringList, kept));
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QByteArray after = result.readAll();
        // std::mismatch takes no end for the second range, so the sizes have to be equal before it
        // runs; QCOMPARE leaves the test if they are not. The message then gives the flash address
        // of the first differing byte.
        QCOMPARE(after.size(), wanted.size());
        const auto differ = std::mismatch(after.begin(), after.end(), wanted.begin());
        QVERIFY2(differ.first == after.end(), qPrintable(QString("flash differs at 0x%1").arg(0x08000000 + (differ.first - after.begin()), 8, 16)));
    }

private:
    // A short write counts as a failure. The file closes when the function returns, so the bytes
    // are on disk before the program is started on them.
    static bool fwtestWrite(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
};

QTEST_GUILESS_MAIN(TestScriptedFlash)
#include "tst_scriptedflash.moc"
