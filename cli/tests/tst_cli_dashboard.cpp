/*
 * Checks one dump command for repeatable output, for its absence from the usage text and for its
 * failure codes. Two runs must both equal the same golden; a missing output folder gives code 2
 * and a message naming the path, while a surplus argument gives code 1 and the usage text.
 */
#include "CliRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class CliDashboardTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // The command is not in the usage text but runs; its document is the
    // same on every run.
    void matchesGolden()
    {
        // Each run writes to a fresh name, so the second result cannot be a leftover of the first.
        for (const char *name : {"first.json", "second.json"}) {
            const QString out = m_dir.filePath(name);
            const CliRun run = runCli({"dump-dashboard", out});
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.out.isEmpty());
            QVERIFY(run.err.isEmpty());
            QCOMPARE(readAll(out), readGolden("dashboard.json"));
        }
        QVERIFY(!readGolden("usage.txt").contains("dump-dashboard"));
    }

    void unwritableOutput()
    {
        const QString out = m_dir.filePath("missing-folder/dash.json");
        const CliRun run = runCli({"dump-dashboard", out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: cannot write " + out.toUtf8() + ": its folder " + QFileInfo(out).absolutePath().toUtf8() + " does not exist\n");
        QVERIFY(!QFile::exists(out));
    }

    void wrongArgumentCount()
    {
        // One output path too many: the count is refused with the usage text even though both
        // paths lie in an existing folder.
        const CliRun run = runCli({"dump-dashboard", m_dir.filePath("a.json"), m_dir.filePath("b.json")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, readGolden("usage.txt"));
    }
};

QTEST_GUILESS_MAIN(CliDashboardTest)
#include "tst_cli_dashboard.moc"
