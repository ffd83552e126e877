// ecu-smoke refuses definitions it cannot run safely before it opens a port,
// and runs its whole sequence against the simulated ECU served on a
// pseudo-terminal by the test-only velmora-sim-ecu program.

#include "CliRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// Each slot runs the ecu-smoke command as a whole and judges it by exit code and text. Only the
// passing case needs a live peer, which it starts and stops itself.
class CliEcuSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesShortLastPageWithoutSending()
    {
        // The port named here does not exist; the refusal comes before any open.
        const CliRun run = runCli({QStringLiteral("ecu-smoke"), QStringLiteral(VL_FIXTURE_DIR "/smoke-short-last-page.ini"),
                                   QStringLiteral("/nonexistent/ttyVL0")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.contains("signature 'velmora smoke 1.0', 2 pages"));
        QVERIFY(run.out.contains("FAIL: the last page of the INI is too short for the 8-byte scratch area"));
        // Exit code 1 is also what a missing definition gives, so the absent port heading is what
        // shows that the run stopped before the port stage.
        QVERIFY(!run.out.contains("=== Port"));
    }

    void passesAgainstTheSimulatedEcuOnATerminal()
    {
        const QString definition = QStringLiteral(VL_SOURCE_DIR "/cli/tests/fixtures/agent/agent-ecu.ini");
        QProcess ecu;
        // The simulator is looked up in the folder of the CLI binary, so both programs have to be
        // placed together.
        ecu.start(QFileInfo(QStringLiteral(VL_CLI_PATH)).dir().filePath(QStringLiteral("velmora-sim-ecu")),
                  {definition, QStringLiteral("--pty")});
        // The first line the simulator prints is the path of its terminal, which is unknown until
        // then. A simulator that fails to start or stays silent for 10 seconds fails here.
        QVERIFY(ecu.waitForReadyRead(10000));
        const QString terminal = QString::fromLocal8Bit(ecu.readLine().trimmed());
        QVERIFY(terminal.startsWith(QStringLiteral("/dev/")));

        const CliRun run = runCli({QStringLiteral("ecu-smoke"), definition, terminal});
        // The simulator has to serve the terminal until runCli returns. Waiting after the kill
        // lets the process end before its QProcess is destroyed.
        ecu.kill();
        ecu.waitForFinished(5000);
        QVERIFY2(run.exitCode == 0, run.out.constData());
        // Entries without a closing line feed match only the start of a line, leaving the hash or
        // duration that follows free to vary.
        const QList<QByteArray> expected = {
            "  ECU signature: 'agent 1.0'\n",
            "  PASS  signature matches INI\n",
            "  page 1: 64 bytes, sha256 ",
            "  page 2: 64 bytes, sha256 ",
            "  PASS  full tune read (2 pages in ",
            // Nine fields on page 1, two on page 2; the zero-filled pages
            // rebuild exactly, gap bytes included.
            "  extracted 11 fields\n",
            "  page 1 field-rebuild delta: 0 byte(s) (gap bytes not covered by fields; informational)\n",
            "  page 2 field-rebuild delta: 0 byte(s) (gap bytes not covered by fields; informational)\n",
            "  PASS  chunk write of test pattern @ page 2 offset 48\n",
            "  PASS  read-back shows the pattern (rest of page untouched)\n",
            "  PASS  chunk write restoring original bytes\n",
            "  PASS  read-back matches original page\n",
            "  wrote + burned 2 pages in ",
            "  PASS  post-burn read-back byte-identical to the original tune\n",
            "\nSMOKE PASS on " + terminal.toLocal8Bit() + " (0 failure(s))\n",
        };
        qsizetype from = 0;
        for (const QByteArray &line : expected) {
            // Each search starts behind the previous match, which enforces order but allows other
            // output in between. If the 29-byte signature line is found at 100, the next search
            // begins at 129.
            const qsizetype at = run.out.indexOf(line, from);
            QVERIFY2(at >= 0, (line + "\nnot found in order in:\n" + run.out).constData());
            from = at + line.size();
        }
    }

    void missingDefinitionIsAnError()
    {
        const CliRun run = runCli({QStringLiteral("ecu-smoke"), QStringLiteral("/nonexistent/file.ini"),
                                   QStringLiteral("/nonexistent/ttyVL0")});
        QCOMPARE(run.exitCode, 1);
        // Neither the definition nor the port exists, so the INI prefix shows which of the two was
        // reported.
        QVERIFY(run.err.startsWith("ERROR: INI: cannot open file"));
    }
};

QTEST_GUILESS_MAIN(CliEcuSmokeTest)
#include "tst_cli_ecusmoke.moc"
