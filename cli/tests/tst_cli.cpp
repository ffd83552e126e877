/*
 * Runs the command-line program through runCli and compares exit codes, output streams and written
 * files with goldens or exact messages. A rejected argument list gives code 1 and the usage text,
 * an unwritable output gives code 2 and one error line, and a vector dump gives code 0 with both
 * streams silent. The slots share one temporary folder, so those that write use different file
 * names in it.
 */
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class CliTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString outPath(const QString &name) const { return m_dir.filePath(name); }

    // A file that cannot be opened reads as empty, so an output that was never written surfaces as
    // a mismatch with its golden.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("unknown word") << QStringList{"frobnicate", "x"};
        QTest::newRow("dump-crc32 without output") << QStringList{"dump-crc32"};
        QTest::newRow("dump-crc32 with two outputs") << QStringList{"dump-crc32", "a", "b"};
        QTest::newRow("wrong case") << QStringList{"DUMP-CRC32", "out.json"};
    }

    void usage()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err, readGolden("usage.txt"));
    }

    void vectorDumpsMatchGoldens_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("golden");
        QTest::newRow("crc32") << "dump-crc32" << "crc32.json";
        QTest::newRow("jsonfmt") << "dump-jsonfmt" << "jsonfmt.json";
        QTest::newRow("ecucmd") << "dump-ecucmd" << "ecucmd.json";
        QTest::newRow("tunecomms") << "dump-tunecomms" << "tunecomms.json";
    }

    void vectorDumpsMatchGoldens()
    {
        QFETCH(QString, command);
        QFETCH(QString, golden);
        const QString out = outPath(golden);
        const CliRun run = runCli({command, out});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.isEmpty());
        const QByteArray text = readAll(out);
        QCOMPARE(text, readGolden(golden));
        // The check holds whether char is signed or not: byte 0xC3 is -61 or 195, and either value
        // is out of range. A carriage return (13) fails too.
        for (const char c : text)
            QVERIFY2((c >= 32 && c < 127) || c == '\n', "only printable ASCII and line feeds");
        QVERIFY(text.endsWith("}\n") || text.endsWith("]\n"));
    }

    void unwritableOutput()
    {
        const QString out = outPath("missing-folder/crc.json");
        const CliRun run = runCli({"dump-crc32", out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QByteArray("ERROR: cannot write ") + out.toUtf8() + ": its folder "
                              + QFileInfo(out).absolutePath().toUtf8() + " does not exist\n");
        QVERIFY(!QFile::exists(out));
    }

    void outputReplacedWhole()
    {
        const QString out = outPath("replace.json");
        {
            // The enclosing block closes the file, which flushes the filler to disk before the
            // command runs.
            QFile file(out);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // If the command overwrote in place without truncating, filler beyond the end of the
            // new document would survive and break the comparison.
            file.write(QByteArray(100000, 'x'));
        }
        QCOMPARE(runCli({"dump-crc32", out}).exitCode, 0);
        QCOMPARE(readAll(out), readGolden("crc32.json"));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
