// The ZIP writer against the one reader: entries of every shape come back
// byte for byte with their CRC checked, the records say what the import
// relies on (deflated, no data descriptor, a regular file), and a device
// that stops taking bytes ends the archive with an error.

#include "base/ZipReader.h"
#include "base/ZipWriter.h"

#include "FileSizeCap.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fixed seed gives the same bytes for the same size on each call. The round-trip test relies
// on this when it compares an entry with noise() to find out whether it could be compressed.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &byte : bytes)
        byte = char(generator.generate() & 0xFF);
    return bytes;
}

// Repeats a line of 25 bytes and cuts the last one off, so the size is exact and the data deflate
// very well.
QByteArray text(qsizetype size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += "rpm,map,afr;1200,45,14.7\n";
    bytes.truncate(size);
    return bytes;
}

} // namespace

class ZipWriterTest : public QObject
{
    Q_OBJECT

private slots:
    // The large sizes lie a few bytes past a whole number of MiB, such as 3 * 1048576 + 17 =
    // 3145745, so data handled in pieces of a MiB or less end in an uneven piece. The rows from a
    // device take the overload that reads a QIODevice.
    void entriesComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fromDevice");
        QTest::newRow("empty") << "notes.txt" << QByteArray() << false;
        QTest::newRow("one byte") << "a" << QByteArray("x") << false;
        QTest::newRow("text") << "Track car.msq" << text(5000) << false;
        QTest::newRow("several pieces") << "logs/run1.mlg" << text(3 * 1048576 + 17) << false;
        QTest::newRow("incompressible") << "logs/noise.bin" << noise(1048576 + 1) << false;
        QTest::newRow("from a device") << "logs/run2.mlg" << text(2 * 1048576 + 5) << true;
        QTest::newRow("empty device") << "logs/empty.mlg" << QByteArray() << true;
        QTest::newRow("UTF-8 name") << QStringLiteral("Zündung.msq") << text(100) << false;
    }

    void entriesComeBackUnchanged()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fromDevice);
        QByteArray archive;
        {
            // The block ends the writer and its buffer before the archive is read. finish() must
            // come first, as it completes the archive.
            QBuffer out(&archive);
            QVERIFY(out.open(QIODevice::WriteOnly));
            vl::ZipWriter writer(out);
            // An entry ahead of the tested one makes that one start past byte 0, so a wrong offset
            // in the directory would show.
            writer.addFile(QStringLiteral("first.ini"), QByteArray("[MegaTune]\n"));
            if (fromDevice) {
                QBuffer source(&bytes);
                QVERIFY(source.open(QIODevice::ReadOnly));
                writer.addFile(name, source);
            } else {
                writer.addFile(name, bytes);
            }
            writer.finish();
        }
        vl::ZipReader reader(archive);
        QCOMPARE(reader.entries().size(), 2);
        const vl::ZipEntry &first = reader.entries().at(0);
        const vl::ZipEntry &entry = reader.entries().at(1);
        QCOMPARE(reader.read(first), QByteArray("[MegaTune]\n"));
        QCOMPARE(entry.name, name);
        // Deflate is expected for the empty and the incompressible entries too, not a change to
        // stored.
        QCOMPARE(entry.method, quint16(8));
        QVERIFY(!entry.hasDataDescriptor());
        QVERIFY(!entry.isSymbolicLink());
        // The mask 0xF000 keeps the file type of the Unix mode, and 0x8000 is a regular file.
        QCOMPARE(entry.unixMode() & 0xF000, 0x8000);
        QCOMPARE(qint64(entry.uncompressedSize), qint64(bytes.size()));
        QCOMPARE(reader.read(entry), bytes);
        // The 5000 bytes of text, for example, must take less than 1250. Short entries have too
        // little to repeat, and noise does not shrink, so both are left out.
        if (bytes.size() > 1000 && bytes != noise(bytes.size()))
            QVERIFY(entry.compressedSize < entry.uncompressedSize / 4);
    }

    void emptyArchive()
    {
        QByteArray archive;
        QBuffer out(&archive);
        QVERIFY(out.open(QIODevice::WriteOnly));
        vl::ZipWriter writer(out);
        writer.finish();
        // 22 bytes are an end record without a comment: an archive of no entries holds nothing
        // else.
        QCOMPARE(archive.size(), 22);
        QVERIFY(vl::ZipReader(archive).entries().isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("afterFinish");
        QTest::newRow("empty name") << "" << false;
        QTest::newRow("after finish") << "late.txt" << true;
    }

    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(bool, afterFinish);
        QByteArray archive;
        QBuffer out(&archive);
        QVERIFY(out.open(QIODevice::WriteOnly));
        vl::ZipWriter writer(out);
        if (afterFinish)
            writer.finish();
        // Only the start of the message is checked, so its wording is free. A refusal must be a
        // std::runtime_error; another type would not be caught here.
        try {
            writer.addFile(name, QByteArray("x"));
            QFAIL("the entry was taken");
        } catch (const std::runtime_error &error) {
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("ZIP: ")), error.what());
        }
    }

    void deviceThatStopsTakingBytes()
    {
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("package.zip")));
        // Unbuffered, so that a failed write is reported to the writer at once and not when the
        // file is flushed or closed.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Noise hardly shrinks, so about 64 KiB go to the device, well past the cap of 4096. The
        // repeated text would deflate to less than the cap and be written without an error.
        const QByteArray bytes = noise(64 * 1024);
        QString message;
        {
            FileSizeCap limit{4096};
            // Without a working cap the writes would succeed and the test would say nothing about
            // failures.
            QVERIFY(limit.active());
            // Either call may be the one that throws. If neither does, the message stays empty and
            // the check at the end fails.
            try {
                vl::ZipWriter writer(out);
                writer.addFile(QStringLiteral("logs/run.mlg"), bytes);
                writer.finish();
            } catch (const std::runtime_error &error) {
                message = QString::fromUtf8(error.what());
            }
        }
        QVERIFY2(message.startsWith(QStringLiteral("ZIP: cannot write the archive")), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(ZipWriterTest)
#include "tst_zipwriter.moc"
