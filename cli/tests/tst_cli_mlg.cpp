#include "CliRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
        QCOMPARE(run.err, "ERROR: cannot write " + out.toUtf8() + "\n");
    }

    void wrongArgumentCount()
    {
        const CliRun run = runCli({"dump-mlg", fixture("time-wrap.mlg")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, readGolden("usage.txt"));
    }
};

QTEST_GUILESS_MAIN(CliMlgTest)
#include "tst_cli_mlg.moc"
