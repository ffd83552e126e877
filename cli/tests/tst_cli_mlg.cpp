/*
 * Runs the dump-mlg command of velmora-cli and checks its exit code, its standard error and the
 * CSV it leaves. Small fixture logs are compared with golden files, while the two tests about size
 * build their own logs with logOfEmptyRecords and start the tool under a resource limit. Built
 * logs and outputs go into one temporary folder shared by the test functions, so each function
 * uses file names of its own. Exit code 0 goes with a written dump, even from a cut log, 2 with an
 * input or output that fails, and 1 with a wrong argument count.
 */
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

// A version 1 log whose header names fieldCount one-byte fields while its
// records hold no value bytes, so that every field reads 0, followed by
// that many data blocks of five bytes.
QByteArray logOfEmptyRecords(int fieldCount, int records)
{
    // The explicit length keeps the zero byte after the five letters; without it QByteArray would
    // stop there.
    QByteArray log("MLVLG\0", 6);
    auto u16 = [&log](int value) {
        log.append(char(value >> 8));
        log.append(char(value));
    };
    // The 22 bytes are 6 of magic, 2 of version, 4 of timestamp, 2 for info text, 4 of data
    // offset, 2 of record length and 2 of field count. With 65,535 fields the offset is 3,604,447,
    // too large for 16 bits, so it is written as the halves 0x36 and 0xFFDF.
    const int dataOffset = 22 + 55 * fieldCount;
    u16(1);          // version
    u16(0), u16(1);  // timestamp
    u16(0);          // no info text
    u16(dataOffset >> 16), u16(dataOffset & 0xFFFF);
    u16(0);          // record length
    u16(fieldCount);
    log.append(QByteArray(55 * fieldCount, '\0'));
    for (int i = 0; i < records; ++i) {
        log.append('\0');
        // The counter runs from 0 to 254 and starts again, while the number after it counts from
        // 1. largeOutputInBoundedMemory works out the same two values for every CSV row, so both
        // places must change together.
        log.append(char(i % 255));
        u16(i + 1);
        log.append('\0');
    }
    return log;
}

// Runs velmora-cli with its address space capped.
CliRun runCliCapped(const QStringList &arguments, rlim_t addressSpace)
{
    QProcess process;
    // The modifier runs in the child before the tool is executed, so the cap holds for the tool
    // and not for this test process.
    process.setChildProcessModifier([addressSpace] {
        const rlimit cap{addressSpace, addressSpace};
        setrlimit(RLIMIT_AS, &cap);
    });
    process.start(QStringLiteral(VL_CLI_PATH), arguments);
    process.waitForFinished(120000);
    CliRun run;
    // A tool killed by a signal gets -1, which no expected exit code equals.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString fixture(const QString &name)
{
    return QStringLiteral(VL_SOURCE_DIR "/lib/mlg/tests/fixtures/") + name;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class CliMlgTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void matchesGolden_data()
    {
        QTest::addColumn<QString>("log");
        // Each name serves three times: as the fixture log, as the output file and as the golden
        // CSV.
        for (const char *name : {"all-types-v1", "all-types-v2", "time-field", "time-wrap", "end-block"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void matchesGolden()
    {
        QFETCH(QString, log);
        const QString out = m_dir.filePath(log + ".csv");
        const CliRun run = runCli({"dump-mlg", fixture(log + ".mlg"), out});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.isEmpty());
        const QByteArray csv = readAll(out);
        QCOMPARE(csv, readGolden("mlg/" + log + ".csv"));
        // The output already equals the golden file here, so this also keeps CRLF line ends out of
        // the golden file.
        QVERIFY(!csv.contains("\r\n"));
    }

    // A cut recording is dumped with its complete records; standard error
    // says that the tail was cut.
    void truncatedLog()
    {
        const QString out = m_dir.filePath("truncated.csv");
        const CliRun run = runCli({"dump-mlg", fixture("truncated.mlg"), out});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readAll(out), readGolden("mlg/truncated.csv"));
        QCOMPARE(run.err, QByteArray("WARNING: The MLG file ends inside a block at byte 289: the 6 bytes of that "
                                     "block were left out and the 3 complete records before it were kept.\n"));
    }

    // 65,535 fields past an empty record make a small log a large CSV: 2,000
    // records give 262 MB of text. The dump writes it as it is made, so it
    // runs in far less memory than the text takes.
    void largeOutputInBoundedMemory()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than the cap allows");
#endif
        constexpr int kFields = 65535;
        constexpr int kRecords = 2000;
        const QString in = m_dir.filePath("many-fields.mlg");
        {
            // The inner scope destroys the QFile, which flushes and closes the log before the tool
            // reads it.
            QFile file(in);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(logOfEmptyRecords(kFields, kRecords));
        }
        const QString out = m_dir.filePath("many-fields.csv");
        // The cap is 192 MiB, below the 262 MB of text, so a dump that held its whole output in
        // memory would fail.
        const CliRun run = runCliCapped({"dump-mlg", in, out}, 192u << 20);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);

        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray zeros = QByteArray(",0").repeated(kFields);
        QByteArray line;
        qint64 lines = 0;
        qint64 rows = 0;
        bool inRecords = false;
        while (!(line = csv.readLine()).isEmpty()) {
            ++lines;
            if (line == "[markers]\n")
                inRecords = false;
            if (lines == 6)
                QCOMPARE(line, QByteArray("# records=2000\n"));
            if (lines == 10)
                QCOMPARE(line, QByteArray("0,0,,,0,0,0,0,,0,1\n"));
            // The section state changes around this check: "[markers]" clears it before and
            // "[records]" sets it after, so neither heading is taken for a row. Row 300, for
            // example, must start with "45,301,", since 300 % 255 is 45.
            if (inRecords && !line.startsWith("counter,")) {
                const QByteArray head = QByteArray::number(rows % 255) + ',' + QByteArray::number(rows + 1) + ',';
                QVERIFY2(line.startsWith(head), line.left(40).constData());
                QVERIFY(line.endsWith(zeros + '\n'));
                ++rows;
            }
            if (line == "[records]\n")
                inRecords = true;
        }
        QCOMPARE(rows, qint64(kRecords));
        csv.close();
        QFile::remove(out);
    }

    // A dump whose output cannot be written to its end leaves no file.
    void failedWriteLeavesNoFile()
    {
        const QString in = m_dir.filePath("wide.mlg");
        {
            QFile file(in);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 200 records of 65,535 fields make about 26 MB of CSV, well past the 4 MiB file size
            // limit set below.
            file.write(logOfEmptyRecords(65535, 200));
        }
        const QString out = m_dir.filePath("wide.csv");
        QProcess process;
        process.setChildProcessModifier([] {
            // Passing RLIMIT_FSIZE raises SIGXFSZ, which ends a process by default. Ignored, a
            // setting that survives exec, it lets the write fail with EFBIG, the error the
            // expected message names.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit cap{4u << 20, 4u << 20};
            setrlimit(RLIMIT_FSIZE, &cap);
        });
        process.start(QStringLiteral(VL_CLI_PATH), {"dump-mlg", in, out});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardError(),
                 "ERROR: cannot write " + out.toUtf8() + ": " + QByteArray(std::strerror(EFBIG)) + "\n");
        QVERIFY(!QFile::exists(out));
        // The wildcard also catches a leftover whose name is the output name with a suffix.
        const QStringList left = QDir(m_dir.path()).entryList({"wide.csv*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList());
    }

    void unreadableInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("message");
        const QString missing = fixture("no-such.mlg");
        QTest::newRow("missing file") << missing << "Cannot open MLG file: " + missing.toUtf8();
        QTest::newRow("not a log") << fixture("make_mlg_fixtures.py")
                                   << QByteArray("Invalid MLG file format. Expected 'MLVLG', got '#!/us'");
        QTest::newRow("cut header") << fixture("inflated-field-count.mlg")
                                    << QByteArray("Unexpected end of MLG file");
    }

    void unreadableInput()
    {
        QFETCH(QString, input);
        QFETCH(QByteArray, message);
        const QString out = m_dir.filePath("never.csv");
        const CliRun run = runCli({"dump-mlg", input, out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: " + message + "\n");
        QVERIFY(!QFile::exists(out));
    }

    void unwritableOutput()
    {
        const QString out = m_dir.filePath("missing-folder/x.csv");
        const CliRun run = runCli({"dump-mlg", fixture("time-wrap.mlg"), out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: cannot write " + out.toUtf8() + ": its folder " + QFileInfo(out).absolutePath().toUtf8() + " does not exist\n");
    }

    void wrongArgumentCount()
    {
        // The output path is left out on purpose.
        const CliRun run = runCli({"dump-mlg", fixture("time-wrap.mlg")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, readGolden("usage.txt"));
    }
};

QTEST_GUILESS_MAIN(CliMlgTest)
#include "tst_cli_mlg.moc"
